/*
 * Runs the dialog that saves several open documents in one go and checks the files, boxes, gauge
 * values, log and settings it leaves. A test opens documents, builds the dialog on the workspace,
 * calls Prepare() to fill the list, checks items, sets the fields and then clicks the validate
 * button through validate(). The fields start from the application settings, and a successful run
 * writes them back, so tests look at the settings object before and after. Prepare() must come
 * before the items are checked, since it makes them.
 */
#include "ui/output/save_documents_dialog.h"

#include "output_test_support.h"
#include "support/scoped_env.h"
#include "ui/documents/image_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <optional>

using namespace outputtest;

namespace {

struct SaveDocumentsDialogTest : OutputFixture {
    // Document i is 100 + i pixels wide and titled i + 1, so a saved file can be traced to its
    // document by width alone: "Doc 3" is 102 wide. Numbering starts again at "Doc 1" on a further
    // call.
    QList<DocumentWindow *> openDocs(int n)
    {
        QList<DocumentWindow *> docs;
        for (int i = 0; i < n; ++i)
            docs << open(colourPage(qRgb(20 * i, 100, 200), 100 + i), QStringLiteral("Doc %1").arg(i + 1));
        return docs;
    }
    // Clicks the button and gives the result of the run, or no value when the click was refused
    // and no run took place. The slot is connected before the click because a run may end inside
    // it; only one still running is waited for, up to 30 seconds.
    static std::optional<TxxResult> validate(SaveDocumentsDialog &d)
    {
        std::optional<TxxResult> result;
        const auto c = QObject::connect(&d, &SaveDocumentsDialog::runEnded, [&](TxxResult r) { result = r; });
        d.validateButton()->click();
        if (d.isRunning()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
        }
        // The slot holds a reference to the local result, so it must go before this function
        // returns, or a later run of the same dialog would write to a dead variable.
        QObject::disconnect(c);
        return result;
    }
    static void checkAll(SaveDocumentsDialog &d)
    {
        for (int i = 0; i < d.pages()->count(); ++i)
            d.pages()->item(i)->setCheckState(Qt::Checked);
    }
};

TEST_F(SaveDocumentsDialogTest, OneWindowGivesOnlyTheErrorBox)
{
    // Two documents are the minimum. The command is called directly here, so it has to come back
    // by itself after the box, without a dialog waiting for input.
    openDocs(1);
    SaveDocumentsCommand(workspace, &main);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Impossible de sauvegarder les documents !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Il n'y a pas suffisament de documents à sauvegarder."));
}

TEST_F(SaveDocumentsDialogTest, PreparationTakesTheSettingsAndPutsTheActiveDocumentLast)
{
    openDocs(3);
    // The settings are filled before the dialog is built, with values unlike one another, so a
    // field that was fed from the wrong setting shows up.
    settings->SetSaveBlocDirectory(folder + QStringLiteral("/"));
    settings->SetSaveBlocName(QStringLiteral("Scan"));
    settings->SetDefaultSaveFormat(QStringLiteral(".PNG"));
    settings->SetSaveBlocCompteur(12);
    settings->SetSaveAutoClose(true);
    SaveDocumentsDialog d(workspace, &main);
    ASSERT_TRUE(d.Prepare(workspace.documents()));
    ASSERT_EQ(d.pages()->count(), 3);
    EXPECT_EQ(d.pages()->item(0)->text(), QStringLiteral("Doc 1"));
    EXPECT_EQ(d.pages()->item(2)->text(), QStringLiteral("Doc 3"));
    EXPECT_EQ(d.folderEdit()->text(), folder + QStringLiteral("/"));
    EXPECT_EQ(d.nameEdit()->text(), QStringLiteral("Scan"));
    EXPECT_EQ(d.formatBox()->currentText(), QStringLiteral("Images PNG (*.PNG)"));
    EXPECT_EQ(d.startEdit()->value(), 12);
    EXPECT_EQ(d.startEdit()->maximum(), 99999);
    EXPECT_TRUE(d.closeAfterBox()->isChecked());
    EXPECT_EQ(d.nameEdit()->maxLength(), 60);
    EXPECT_EQ(d.findChild<QToolButton *>(QStringLiteral("PB_INVERT")), nullptr);
    EXPECT_EQ(d.findChild<QToolButton *>(QStringLiteral("PB_CHECKALL")), nullptr);
    EXPECT_EQ(d.size(), QSize(565, 390));

    // A stored format that matches no entry leaves the box without a selection instead of falling
    // back to the first one. The NoFormat test shows what validating in that state does.
    settings->SetDefaultSaveFormat(QStringLiteral(".XYZ"));
    SaveDocumentsDialog none(workspace, &main);
    ASSERT_TRUE(none.Prepare(workspace.documents()));
    EXPECT_EQ(none.formatBox()->currentIndex(), -1);
}

// A first use in a home folder without a documents folder: the one proposed is made, and
// "Valider" writes the files there.
TEST_F(SaveDocumentsDialogTest, DocumentsFolderMissingFromTheHomeIsMadeAndTheFilesGoThere)
{
    // Declared outside the block, so the folder is still there when the settings and the dialog
    // made inside are destroyed.
    QTemporaryDir home;
    const QString documents = home.filePath(QStringLiteral("Documents"));
    {
        testenv::ScopedEnv homeVar("HOME", QFile::encodeName(home.path()));
        testenv::ScopedEnv configVar("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        // Settings are built again only once both variables point to the temporary home, because
        // the object from the fixture was made with the real one.
        settings.reset();
        settings = std::make_unique<AppSettings>();
        EXPECT_EQ(settings->SaveBlocDirectory(), documents + QStringLiteral("/"));
        EXPECT_TRUE(QFileInfo(documents).isDir());

        openDocs(2);
        SaveDocumentsDialog d(workspace, &main);
        ASSERT_TRUE(d.Prepare(workspace.documents()));
        d.show();
        checkAll(d);
        // Entry 3 is JPEG. Folder, name and counter are left as proposed, so the expected file
        // names also pin the defaults: a counter of 1 gives 00001 and 00002.
        d.formatBox()->setCurrentIndex(3);
        EXPECT_EQ(validate(d), xxresOK);
        EXPECT_EQ(instructions(), QStringList { QStringLiteral("Sauvegarde réussie !") });
        EXPECT_EQ(QDir(documents).entryList(QDir::Files),
            QStringList({ "Vellumio_Save_00001.JPG", "Vellumio_Save_00002.JPG" }));
        // Destroyed while the variables still point to the temporary home, so that whatever it
        // writes on its way out stays there. The object made after the block sees the real home
        // again.
        settings.reset();
    }
    settings = std::make_unique<AppSettings>();
}

TEST_F(SaveDocumentsDialogTest, FolderButtonAsksForAFolderAndKeepsTheOldOneWhenCancelled)
{
    openDocs(2);
    settings->SetSaveBlocDirectory(folder + QStringLiteral("/"));
    SaveDocumentsDialog d(workspace, &main);
    ASSERT_TRUE(d.Prepare(workspace.documents()));
    auto *browse = d.findChild<QToolButton *>(QStringLiteral("PB_SAVEFOLDER"));
    ASSERT_NE(browse, nullptr);
    const QString other = folder + QStringLiteral("/autre");
    // Answers are used in order: the first click gets the new folder, the second a cancel, which
    // must leave the new folder and not bring back the one from the settings.
    prompts.open(other).cancelFile();
    browse->click();
    ASSERT_EQ(prompts.files().size(), 1);
    EXPECT_TRUE(prompts.files()[0].folder);
    EXPECT_EQ(prompts.files()[0].initialFolder, folder + QStringLiteral("/"));
    EXPECT_EQ(d.folderEdit()->text(), other);
    browse->click();
    EXPECT_EQ(d.folderEdit()->text(), other);
}

TEST_F(SaveDocumentsDialogTest, FacturesFromSevenInJpegAndTheSettingsWrittenBack)
{
    QList<DocumentWindow *> docs = openDocs(3);
    SaveDocumentsDialog d(workspace, &main);
    ASSERT_TRUE(d.Prepare(workspace.documents()));
    d.show();
    checkAll(d);
    // The missing delimiter matters twice: the files must land inside the folder and not beside
    // it, and the stored setting must come back with the slash added.
    d.folderEdit()->setText(folder); // no trailing delimiter
    d.nameEdit()->setText(QStringLiteral("Facture"));
    d.formatBox()->setCurrentIndex(3);
    d.startEdit()->setValue(7);
    d.closeAfterBox()->setChecked(true);
    // A file already there is replaced without a question.
    QFile old(path(QStringLiteral("Facture00008.JPG")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    EXPECT_EQ(validate(d), xxresOK);
    const QStringList names = { "Facture00007.JPG", "Facture00008.JPG", "Facture00009.JPG" };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        QImageReader reader(path(names[i]));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        // Widths 100, 101 and 102 under numbers 7, 8 and 9 show that the counter follows the list.
        // Reading 101 from number 8 also proves that the old content was replaced.
        EXPECT_EQ(image.width(), 100 + i); // list order
    }
    // Step 32 from 5: the last page asks for 101, shown as 100.
    EXPECT_EQ(gaugeRecord().values, QList<int>({ 0, 5, 37, 69, 100, 100 }));
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Sauvegarde réussie !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Traitement réussi."));
    // The windows may go only when events run after the box, so their closing is waited for
    // instead of checked at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return workspace.OpenDocuments().isEmpty(); }, 5000));
    EXPECT_FALSE(d.isVisible());

    EXPECT_EQ(logLines(QStringLiteral("save.log")),
        QStringList({ "Contrôle des documents", "Rajout de Doc 1", "Rajout de Doc 2", "Rajout de Doc 3",
            "3 documents à sauvegarder", QStringLiteral("Sauvegarde du 1° document : %1").arg(path(names[0])),
            QStringLiteral("Sauvegarde du 2° document : %1").arg(path(names[1])),
            QStringLiteral("Sauvegarde du 3° document : %1").arg(path(names[2])) }));

    // The old object must be gone before the new one is made. A plain assignment would build the
    // new one first, and it could load before the old one had finished writing.
    settings.reset();
    settings = std::make_unique<AppSettings>();
    // The stored counter is the next free number: 7 plus 3 saved documents gives 10, so a
    // following run doesn't overwrite these files.
    EXPECT_EQ(settings->SaveBlocCompteur(), 10);
    EXPECT_EQ(settings->SaveBlocDirectory(), folder + QStringLiteral("/"));
    EXPECT_EQ(settings->SaveBlocName(), QStringLiteral("Facture"));
    EXPECT_EQ(settings->DefaultSaveFormat(), QStringLiteral(".JPG"));
    EXPECT_TRUE(settings->SaveAutoClose());
}

TEST_F(SaveDocumentsDialogTest, CounterBeyondFiveDigitsAndEmptyName)
{
    // Five digits are a minimum width: 99999 is followed by 100000, uncut. The gauge runs from 5
    // in steps of 95 divided by the count, rounded up: 2 documents give 48, so 53 and then 101,
    // capped at 100; 10 give 10, so 15 to 95 and then 105, capped. A last 100 closes the run.
    const struct {
        const char *name;
        int start, count;
        QStringList files;
        QList<int> gauge;
    } cases[] = {
        { "Facture", 99999, 2, { "Facture99999.PDF", "Facture100000.PDF" }, { 0, 5, 53, 100, 100 } },
        { "", 1, 2, { "00001.PDF", "00002.PDF" }, { 0, 5, 53, 100, 100 } },
        { "p", 1, 10, { "p00001.PDF", "p00010.PDF" }, { 0, 5, 15, 25, 35, 45, 55, 65, 75, 85, 95, 100, 100 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        // The record is shared by the whole process, so without this the values of the previous
        // case would stand in front.
        gaugeRecord() = {};
        QList<DocumentWindow *> docs = openDocs(c.count);
        SaveDocumentsDialog d(workspace, &main);
        ASSERT_TRUE(d.Prepare(workspace.documents()));
        d.show();
        checkAll(d);
        d.folderEdit()->setText(folder);
        d.nameEdit()->setText(QString::fromUtf8(c.name));
        d.formatBox()->setCurrentIndex(0);
        d.startEdit()->setValue(c.start);
        EXPECT_EQ(validate(d), xxresOK);
        for (const QString &f : c.files)
            EXPECT_EQ(pdfPages(path(f)).size(), 1) << f.toStdString();
        EXPECT_EQ(gaugeRecord().values, c.gauge);
        // Prepare() is given the documents of the whole workspace, so windows left from one case
        // would be saved again in the next and change both counter and gauge.
        for (DocumentWindow *w : workspace.OpenDocuments()) {
            w->setCloseConfirmed(true);
            w->close();
        }
    }
}

TEST_F(SaveDocumentsDialogTest, NoFormatFailsAtTheFirstDocumentAndKeepsTheDialog)
{
    QList<DocumentWindow *> docs = openDocs(2);
    SaveDocumentsDialog d(workspace, &main);
    ASSERT_TRUE(d.Prepare(workspace.documents()));
    d.show();
    checkAll(d);
    d.folderEdit()->setText(folder);
    d.nameEdit()->setText(QStringLiteral("x"));
    d.formatBox()->setCurrentIndex(-1);
    EXPECT_EQ(validate(d), xxresERROR);
    // Two boxes for two documents: one error for the first document and one closing report. Had
    // the run gone on, the second document would have added another error.
    ASSERT_EQ(prompts.tasks().size(), 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Erreur durant la sauvegarde !"));
    EXPECT_FALSE(prompts.tasks()[0].content.isEmpty());
    EXPECT_EQ(prompts.tasks()[1].content, QStringLiteral("Echec du traitement."));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(workspace.OpenDocuments().size(), 2);
    // The error box and the last log line carry the same text, and that log line is the failure
    // itself, so nothing is logged after it.
    EXPECT_TRUE(prompts.tasks()[0].content.startsWith(logLines(QStringLiteral("save.log")).last()));

    // One checked item is refused before anything runs.
    prompts.clear();
    // The format is made valid at the same time, so the count of checked items is the only reason
    // left for the refusal.
    d.pages()->item(1)->setCheckState(Qt::Unchecked);
    d.formatBox()->setCurrentIndex(0);
    EXPECT_FALSE(validate(d).has_value());
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Vous devez cocher au moins 2 documents à sauvegarder avant de lancer le traitement."));
    d.SetModified(false);
    d.close();
}

} // namespace

// "Documents PDF avec texte": one PDF a document, each with the words its page holds from an OCR
// run; the setting keeps that format, and the next dialog starts with it.
TEST_F(SaveDocumentsDialogTest, SearchablePdfFilesCarryTheWordsOfTheirPage)
{
    QList<DocumentWindow *> docs = openDocs(2);
    for (int i = 0; i < 2; ++i) {
        Document *document = docs[i]->document();
        // The words are tied to the page they were read from, and each document gets a different
        // one, so a mix-up between files would show in the extracted text.
        document->setRecognizedWords(document->page(), { { QStringLiteral("Mot%1").arg(i + 1), 5, 5, 60, 25 } });
    }
    SaveDocumentsDialog d(workspace, &main);
    ASSERT_TRUE(d.Prepare(workspace.documents()));
    d.show();
    checkAll(d);
    d.folderEdit()->setText(folder);
    d.nameEdit()->setText(QStringLiteral("Texte"));
    d.formatBox()->setCurrentIndex(1);
    ASSERT_EQ(d.formatBox()->currentText(), QStringLiteral("Documents PDF avec texte (*.PDF)"));
    d.startEdit()->setValue(1);
    EXPECT_EQ(validate(d), xxresOK);
    for (int i = 0; i < 2; ++i) {
        // The number is padded to five places with zeros, as the dialog does: i = 0 gives
        // Texte00001.PDF.
        const QString file = path(QStringLiteral("Texte%1.PDF").arg(i + 1, 5, 10, QLatin1Char('0')));
        QProcess p;
        // Needs the pdftotext program on the path; without it the wait fails and the test stops.
        // The "-" sends the text to standard output, and trimmed() drops the line and page breaks
        // that follow the word.
        p.start(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("Mot%1").arg(i + 1));
    }
    // The plain PDF entry writes the same .PDF extension, so the setting needs a value of its own.
    // An extension alone could not lead the next dialog to entry 1 instead of entry 0.
    EXPECT_EQ(settings->DefaultSaveFormat(), kSearchablePdfSaveFormat);

    openDocs(2);
    SaveDocumentsDialog next(workspace, &main);
    ASSERT_TRUE(next.Prepare(workspace.documents()));
    EXPECT_EQ(next.formatBox()->currentIndex(), 1);
}
