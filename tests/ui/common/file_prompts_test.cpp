/*
 * Tests the file prompts from the text rules up to the real dialog. The first tests cover the
 * conversion of pipe-separated filters and the choice of an extension; the next run
 * AskSaveFileName and AskOpenFileName against queued answers; the last lets TxxQtPrompts open a
 * QFileDialog. In the scripted tests an answer is queued before the call that uses it, and the
 * requests made are then read back from files() and tasks(). The name and extension are in/out
 * arguments and the records build up from call to call, so the order of the steps matters.
 */
#include "ui/common/file_prompts.h"

#include "ui/common/qt_prompts.h"
#include "ui/common/scripted_prompts.h"

#include "ui/common/modal_helper.h"

#include <QFileDialog>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(FileFilter, PipeConventionToDialogEntries)
{
    // The description already ends with the pair's pattern, so it is not added a second time.
    EXPECT_EQ(ConvertFileFilter(QStringLiteral("Documents PDF (*.PDF)|*.PDF|")),
        QStringList { QStringLiteral("Documents PDF (*.PDF)") });
    // "Images" has no pattern of its own and gets one, with the semicolons turned into the spaces
    // Qt expects between patterns. The parentheses round the list keep the macro from splitting it
    // at its commas.
    EXPECT_EQ(ConvertFileFilter(QStringLiteral("Fichier PDF (*.PDF)|*.PDF|Images|*.JPG;*.JPEG|Tous (*.*)|*.*|")),
        (QStringList { QStringLiteral("Fichier PDF (*.PDF)"), QStringLiteral("Images (*.JPG *.JPEG)"),
            QStringLiteral("Tous (*.*)") }));
    // A description whose own pattern list disagrees with the pair's pattern gets the real one.
    EXPECT_EQ(ConvertFileFilter(QStringLiteral("Images (*.JPG)|*.JPG;*.JPEG|")),
        QStringList { QStringLiteral("Images (*.JPG *.JPEG)") });
    // A trailing description without pattern, and an empty text, give nothing.
    EXPECT_EQ(ConvertFileFilter(QStringLiteral("Fichier PDF (*.PDF)|*.PDF|Orphelin|")),
        QStringList { QStringLiteral("Fichier PDF (*.PDF)") });
    EXPECT_TRUE(ConvertFileFilter(QString()).isEmpty());
}

TEST(FileFilter, ExtensionOfChosenEntry)
{
    const QString f = QStringLiteral("Fichier PDF (*.PDF)|*.PDF|Images|*.jpg;*.jpeg|Tous|*.*|");
    // Entries count from 1, as in the dialog's filter index; 0 and 4 fall outside the three pairs
    // and give an empty extension.
    EXPECT_EQ(FilterExtension(f, 1), QStringLiteral(".PDF"));
    // Of several patterns the first one counts, in capitals: "*.jpg;*.jpeg" gives ".JPG".
    EXPECT_EQ(FilterExtension(f, 2), QStringLiteral(".JPG"));
    EXPECT_EQ(FilterExtension(f, 3), QStringLiteral(".*"));
    EXPECT_EQ(FilterExtension(f, 4), QString());
    EXPECT_EQ(FilterExtension(f, 0), QString());
}

TEST(FileFilter, SaveExtensionRule)
{
    // Only the last suffix of the file name is replaced: "scan.tar.gz" becomes "scan.tar.PDF", and
    // the dot in the folder "mon.dossier" does not count. A suffix that matches apart from case
    // stays as typed, so "scan.pdf" is not turned into "scan.PDF". ".*" and an empty extension
    // leave the path as it is.
    struct Case {
        const char *path;
        const char *ext;
        const char *out;
    } cases[] = {
        { "/d/scan.jpg", ".PDF", "/d/scan.PDF" },
        { "/d/scan", ".PDF", "/d/scan.PDF" },
        { "/d/scan.pdf", ".PDF", "/d/scan.pdf" },
        { "/d/scan.PDF", ".PDF", "/d/scan.PDF" },
        { "/d/mon.dossier/scan", ".PNG", "/d/mon.dossier/scan.PNG" },
        { "/d/scan.tar.gz", ".PDF", "/d/scan.tar.PDF" },
        { "/d/scan.jpg", ".*", "/d/scan.jpg" },
        { "/d/scan.jpg", "", "/d/scan.jpg" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ApplySaveExtension(QString::fromUtf8(c.path), QString::fromUtf8(c.ext)), QString::fromUtf8(c.out))
            << c.path << " " << c.ext;
}

TEST(FileDialogs, SaveAppliesChosenFilterExtension)
{
    QTemporaryDir dir;
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed(&prompts);
    const QString filter = QStringLiteral("Fichier JPG (*.JPG)|*.JPG|Fichier PDF (*.PDF)|*.PDF|");

    prompts.saveAs(dir.filePath(QStringLiteral("scan.jpg")), 2);
    QString ext = QStringLiteral(".JPG");
    QString name = QStringLiteral("Mon document.JPG");
    int index = 1;
    // The answer is "scan.jpg" with entry 2. Entry 2 is the PDF pair, so the path becomes
    // "scan.PDF", ext goes from ".JPG" to ".PDF" and index from 1 to 2.
    EXPECT_EQ(AskSaveFileName(
                  nullptr, ext, filter, dir.path(), QStringLiteral("Exporter le document"), name, true, true, &index),
        xxresOK);
    EXPECT_EQ(name, dir.filePath(QStringLiteral("scan.PDF")));
    EXPECT_EQ(ext, QStringLiteral(".PDF"));
    EXPECT_EQ(index, 2);
    // Stops the test here if no request was recorded, since the next line takes the first one by
    // index.
    ASSERT_EQ(prompts.files().size(), 1);
    const TxxFileRequest &r = prompts.files()[0];
    EXPECT_TRUE(r.save);
    EXPECT_TRUE(r.overwritePrompt);
    EXPECT_EQ(r.title, QStringLiteral("Exporter le document"));
    // The request holds the name proposed before the call, although name itself has been
    // overwritten since.
    EXPECT_EQ(r.fileName, QStringLiteral("Mon document.JPG"));
    EXPECT_EQ(
        r.nameFilters, (QStringList { QStringLiteral("Fichier JPG (*.JPG)"), QStringLiteral("Fichier PDF (*.PDF)") }));

    // "*.*": path and default extension are handed back unchanged.
    prompts.saveAs(dir.filePath(QStringLiteral("notes.txt")), 1);
    ext = QStringLiteral(".PDF");
    EXPECT_EQ(
        AskSaveFileName(nullptr, ext, QStringLiteral("Tous|*.*|"), QString(), QString(), name, false, true), xxresOK);
    EXPECT_EQ(name, dir.filePath(QStringLiteral("notes.txt")));
    EXPECT_EQ(ext, QStringLiteral(".PDF"));

    // Cancel and dialog failure leave the in/out arguments alone.
    prompts.cancelFile().failFile(QStringLiteral("boom"));
    // A marker value: a write to name by either of the two calls below would show.
    name = QStringLiteral("x");
    // The two queued outcomes are used up in order, one for each call: the cancel gives xxresKO,
    // the failure xxresERROR.
    EXPECT_EQ(AskSaveFileName(nullptr, ext, filter, QString(), QString(), name, true, true), xxresKO);
    EXPECT_EQ(AskSaveFileName(nullptr, ext, filter, QString(), QString(), name, true, true), xxresERROR);
    EXPECT_EQ(name, QStringLiteral("x"));
    // Zero means that each prompt raised in this test met a queued answer.
    EXPECT_EQ(prompts.unscripted(), 0);
}

TEST(FileDialogs, CorrectedNameOverAnExistingFileIsConfirmed)
{
    QTemporaryDir dir;
    // The file on disk bears the corrected name, not the "scan.jpg" that is chosen below. A check
    // on the chosen path would find nothing to overwrite, so the question has to come after the
    // extension is changed.
    QFile existing(dir.filePath(QStringLiteral("scan.PDF")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("%PDF-1.3");
    existing.close();

    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed(&prompts);
    const QString filter = QStringLiteral("Fichier PDF (*.PDF)|*.PDF|");
    QString ext = QStringLiteral(".PDF");
    QString name;

    // Refused: the dialog comes back with the corrected name; then cancelled.
    prompts.saveAs(dir.filePath(QStringLiteral("scan.jpg"))).no().cancelFile();
    // One call goes through three prompts: "scan.jpg" is corrected to "scan.PDF", the question
    // about replacing it gets No, and the second dialog is cancelled, which ends the call with
    // xxresKO.
    EXPECT_EQ(AskSaveFileName(nullptr, ext, filter, dir.path(), QString(), name, true, true), xxresKO);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(
        prompts.tasks()[0].content, QStringLiteral("Le fichier \"scan.PDF\" existe déjà.\nVoulez-vous le remplacer ?"));
    // With No as the default, a hasty Enter keeps the existing file.
    EXPECT_EQ(prompts.tasks()[0].defaultButton, TxxButton::No);
    ASSERT_EQ(prompts.files().size(), 2);
    EXPECT_EQ(prompts.files()[1].fileName, dir.filePath(QStringLiteral("scan.PDF")));

    // Accepted.
    prompts.saveAs(dir.filePath(QStringLiteral("scan.jpg"))).yes();
    EXPECT_EQ(AskSaveFileName(nullptr, ext, filter, dir.path(), QString(), name, true, true), xxresOK);
    EXPECT_EQ(name, dir.filePath(QStringLiteral("scan.PDF")));

    // Without the overwrite confirmation, nothing is asked.
    prompts.clear();
    // The clear just before also empties the record of the two earlier questions; without it the
    // check for no tasks would fail whatever this call does.
    prompts.saveAs(dir.filePath(QStringLiteral("scan.jpg")));
    EXPECT_EQ(AskSaveFileName(nullptr, ext, filter, dir.path(), QString(), name, false, true), xxresOK);
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST(FileDialogs, OpenHandsBackThePath)
{
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed(&prompts);
    QString name;
    prompts.open(QStringLiteral("/data/a.pdf"), 1);
    EXPECT_EQ(AskOpenFileName(nullptr, QStringLiteral(".PDF"), QStringLiteral("Documents PDF (*.PDF)|*.PDF|"),
                  QString(), QStringLiteral("Ouvrir"), name, true, true),
        xxresOK);
    EXPECT_EQ(name, QStringLiteral("/data/a.pdf"));
    EXPECT_TRUE(prompts.files()[0].mustExist);
    EXPECT_FALSE(prompts.files()[0].save);
    // No answer is left in the queue: the call ends like a cancel, with xxresKO, and the prompt is
    // counted as unscripted.
    EXPECT_EQ(AskOpenFileName(nullptr, QString(), QString(), QString(), QString(), name, true, true), xxresKO);
    EXPECT_EQ(prompts.unscripted(), 1);
}

// The real dialog: converted filters, the initial entry, the default suffix, and the chosen
// entry handed back counted from 1.
TEST(QtFileDialog, SaveHandsBackPathAndChosenFilter)
{
    QTemporaryDir dir;
    TxxFileRequest r;
    r.save = true;
    r.filter = QStringLiteral("Fichier JPG (*.JPG)|*.JPG|Fichier PDF (*.PDF)|*.PDF|");
    r.nameFilters = ConvertFileFilter(r.filter);
    r.filterIndex = 2;
    r.initialFolder = dir.path();
    r.title = QStringLiteral("Exporter le document");
    r.fileName = QStringLiteral("scan");
    r.defaultExtension = QStringLiteral(".PDF");
    r.overwritePrompt = true;
    r.keepCurrentFolder = true;

    QString shownFilter, shownTitle;
    // Set up before askFile, which does not return until the dialog is closed. The lambda writes
    // to locals by reference, so they must outlive that call. A failed ASSERT inside leaves the
    // lambda only, not the test.
    whenModalShown([&](QWidget *w) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        shownFilter = dialog->selectedNameFilter();
        shownTitle = dialog->windowTitle();
        // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
    TxxQtPrompts qt;
    const TxxFileAnswer a = qt.askFile(r);
    EXPECT_EQ(shownFilter, QStringLiteral("Fichier PDF (*.PDF)"));
    EXPECT_EQ(shownTitle, QStringLiteral("Exporter le document"));
    EXPECT_TRUE(a.accepted);
    EXPECT_EQ(a.filterIndex, 2);
    // "scan" was proposed without a suffix; the default extension ".PDF" completes it.
    EXPECT_EQ(a.path, dir.filePath(QStringLiteral("scan.PDF")));

    // The same request again, this time dismissed: only the accepted flag tells the two outcomes
    // apart.
    whenModalShown([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    EXPECT_FALSE(qt.askFile(r).accepted);
}
