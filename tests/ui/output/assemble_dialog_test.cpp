/*
 * Drives the dialog that joins open document windows into one PDF, pressing its real buttons while
 * scripted prompts answer the file and message boxes. A typical test opens windows, calls Prepare
 * to fill the list, ticks rows, queues the file answer and only then presses the validate button,
 * because the run may ask for a name at once. Results are read back from the runEnded signal, the
 * recorded prompts and gauge values, concat.log and the written PDF. The workspace, settings and
 * prompts come from the shared fixture, so the order of opening windows decides the expected
 * lists.
 */
#include "ui/output/assemble_dialog.h"

#include "core/common/desktop_shell.h"
#include "output_test_support.h"
#include "ui/documents/image_view.h"

#include <QAccessible>
#include <QCheckBox>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include <optional>

using namespace outputtest;

namespace {

// Each colour has a different dominant channel, so a page can be recognised in the finished PDF by
// its colour alone.
const QRgb kRed = qRgb(210, 30, 30), kGreen = qRgb(30, 200, 40), kBlue = qRgb(30, 40, 210);

struct AssembleDialogTest : OutputFixture {
    // The windows in the order they were opened, which is not the order the workspace lists them
    // in. Empty until a test fills it.
    QList<DocumentWindow *> docs;

    void openThree()
    {
        // A braced list is evaluated left to right, so Rouge is opened first and Bleu last. Bleu
        // is therefore the most recently active window, which the preparation test relies on.
        docs = { open(colourPage(kRed, 150), QStringLiteral("Rouge")),
            open(colourPage(kGreen, 160), QStringLiteral("Vert")),
            open(colourPage(kBlue, 170), QStringLiteral("Bleu")) };
    }
    static QToolButton *button(AssembleDialog &d, const char *name)
    {
        // Gives null when no child has that object name. Most callers click the result straight
        // away, so renaming a button in the dialog breaks these tests.
        return d.findChild<QToolButton *>(QString::fromLatin1(name));
    }
    // The row is a position in the list as it stands now, not an index into docs: once items have
    // moved, the two no longer agree.
    static void check(AssembleDialog &d, int row, bool on = true)
    {
        d.pages()->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    static QStringList texts(AssembleDialog &d)
    {
        QStringList out;
        // A ticked item gets a star after its text, so one comparison covers order and tick state:
        // "Bleu*" is Bleu, checked.
        for (int i = 0; i < d.pages()->count(); ++i)
            out << d.pages()->item(i)->text() + (d.pages()->item(i)->checkState() == Qt::Checked ? "*" : "");
        return out;
    }
    // Presses PB_VALIDER and waits for the end of the run it starts (if any).
    static std::optional<TxxResult> validate(AssembleDialog &d)
    {
        // Stays empty when no run ended, which is how a refusal differs from a cancelled run,
        // whose result is xxresKO.
        std::optional<TxxResult> result;
        // Connected before the click, so that a run which ends inside the click itself is caught
        // as well.
        const auto c = QObject::connect(&d, &AssembleDialog::runEnded, [&](TxxResult r) { result = r; });
        d.validateButton()->click();
        if (d.isRunning()) {
            // The wait keeps the event loop turning, which lets the run progress and its signal
            // arrive. EXPECT is used because a fatal ASSERT cannot stand in a function that
            // returns a value.
            EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
        }
        // The lambda holds a reference to the local result, while the dialog lives on after this
        // function; a later signal would write to a variable that is gone.
        QObject::disconnect(c);
        return result;
    }
};

TEST_F(AssembleDialogTest, OneWindowGivesOnlyTheErrorBox)
{
    open(colourPage(kRed), QStringLiteral("Seul"));
    AssembleDocumentsCommand(workspace, &main); // returns at once: no dialog is shown
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].kind, 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Impossible d'assembler les documents !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Il n'y a pas suffisament de documents à assembler."));
}

TEST_F(AssembleDialogTest, PreparationListsTheWindowsUncheckedWithTheStoredBoxes)
{
    openThree();
    // Stored before the dialog is built, so that the box can start from this value.
    settings->SetConcatAutoClose(true);
    AssembleDialog d(workspace, &main);
    // Takes the workspace's own order, unlike the other tests, which pass documentsOf(docs) to
    // start from the opening order.
    ASSERT_EQ(d.Prepare(workspace.documents()), 1);
    // The most recently active window first.
    EXPECT_EQ(texts(d), QStringList({ "Bleu", "Vert", "Rouge" }));
    EXPECT_TRUE(d.closeAfterBox()->isChecked());
    EXPECT_FALSE(d.openInViewerBox()->isChecked());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Assembler les documents [Création]"));
    // isVisibleTo asks whether the button would show if the dialog did. The dialog is never shown
    // here, so isVisible would be false for every button and prove nothing.
    EXPECT_FALSE(d.findChild<QPushButton *>(QStringLiteral("PB_SUPPRIMER"))->isVisibleTo(&d));
    EXPECT_TRUE(d.validateButton()->isVisibleTo(&d));
    EXPECT_EQ(d.size(), QSize(562, 359));
}

TEST_F(AssembleDialogTest, ListButtonsMoveFlipAndReverse)
{
    openThree();
    AssembleDialog d(workspace, &main);
    // The list starts in opening order: Rouge, Vert, Bleu.
    ASSERT_EQ(d.Prepare(documentsOf(docs)), 1);
    d.show();
    // Row 2 is Bleu. Its tick has to travel with it when it moves, and the current row has to
    // follow, or the next press would move another document.
    check(d, 2);
    d.pages()->setCurrentRow(2);
    button(d, "PB_UP")->click();
    EXPECT_EQ(texts(d), QStringList({ "Rouge", "Bleu*", "Vert" }));
    EXPECT_EQ(d.pages()->currentRow(), 1);
    EXPECT_TRUE(d.isModified());
    // From row 1 this press brings Bleu to row 0; the one after it finds nothing above and must
    // leave the list alone.
    button(d, "PB_UP")->click();
    button(d, "PB_UP")->click(); // already first: no move
    EXPECT_EQ(texts(d), QStringList({ "Bleu*", "Rouge", "Vert" }));
    d.pages()->setCurrentRow(2);
    button(d, "PB_DOWN")->click(); // already last
    EXPECT_EQ(texts(d), QStringList({ "Bleu*", "Rouge", "Vert" }));

    button(d, "PB_CHECKALL")->click(); // mixed list: flipped item by item
    EXPECT_EQ(texts(d), QStringList({ "Bleu", "Rouge*", "Vert*" }));
    // Reversing also leaves every item unticked: Bleu, Rouge*, Vert* becomes Vert, Rouge, Bleu
    // without a star.
    button(d, "PB_INVERT")->click();
    EXPECT_EQ(texts(d), QStringList({ "Vert", "Rouge", "Bleu" }));

    d.pages()->setCurrentRow(0);
    // Row 0 now holds Vert, which is docs[1]. The button must therefore find the window through
    // the list item; going by row number would activate Rouge.
    button(d, "PB_FOCUS")->click();
    EXPECT_EQ(area->activeSubWindow(), docs[1]);
    d.close();
}

TEST_F(AssembleDialogTest, TheSideButtonsAreNamedAndPressedThroughAccessibility)
{
    openThree();
    AssembleDialog d(workspace, &main);
    ASSERT_EQ(d.Prepare(documentsOf(docs)), 1);
    d.show();
    const struct {
        const char *button;
        const char *name;
    } cases[] = {
        { "PB_CHECKALL", "Sélectionner / dé-sélectionner tous les documents" },
        { "PB_INVERT", "Inverser l'ordre des documents" },
        { "PB_UP", "Assembler le document sélectionné avant" },
        { "PB_DOWN", "Assembler le document sélectionné après" },
        { "PB_FOCUS", "Afficher le document sélectionné au premier plan" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        QToolButton *b = button(d, c.button);
        ASSERT_NE(b, nullptr);
        // With no text on the button, a screen reader depends on the accessible name checked
        // below.
        EXPECT_TRUE(b->text().isEmpty()); // a picture only
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(iface, nullptr);
        // The names contain accented letters, so they are decoded as UTF-8, whereas the object
        // names are plain ASCII and go through fromLatin1.
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
        ASSERT_NE(iface->actionInterface(), nullptr);
        EXPECT_TRUE(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    // Pressed by its accessible action, "select all" checks every document.
    QAccessible::queryAccessibleInterface(button(d, "PB_CHECKALL"))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The list started with no ticks, so flipping item by item ticks all three. This matches the
    // mixed-list behaviour of the same button in the test above.
    EXPECT_EQ(texts(d), QStringList({ "Rouge*", "Vert*", "Bleu*" }));
    d.close();
}

TEST_F(AssembleDialogTest, OneCheckedItemIsRefusedAndNothingIsWritten)
{
    openThree();
    AssembleDialog d(workspace, &main);
    ASSERT_EQ(d.Prepare(documentsOf(docs)), 1);
    d.show();
    check(d, 0);
    // An empty optional means that runEnded was not emitted, so the check on the number of ticks
    // comes before the run starts.
    EXPECT_FALSE(validate(d).has_value()); // refused before any run
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Impossible d'assembler les documents !"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Vous devez cocher au moins 2 documents à assembler avant de lancer le traitement."));
    EXPECT_TRUE(prompts.files().isEmpty());
    // A missing log shows that the refusal happens before any logging; a run that fails while
    // writing does leave one.
    EXPECT_FALSE(QFile::exists(logPath(QStringLiteral("concat.log"))));
    EXPECT_TRUE(d.isVisible());
    d.close();
}

TEST_F(AssembleDialogTest, CancellingTheFileDialogKeepsTheDialogAndWritesNoLog)
{
    openThree();
    AssembleDialog d(workspace, &main);
    ASSERT_EQ(d.Prepare(documentsOf(docs)), 1);
    d.show();
    check(d, 0);
    check(d, 1);
    // Queued before the press, since the file dialog is asked for during the run.
    prompts.cancelFile();
    // An empty optional never equals a value, so this also proves that a run started and ended,
    // unlike the refusal with a single ticked item.
    EXPECT_EQ(validate(d), xxresKO);
    ASSERT_EQ(prompts.files().size(), 1);
    const TxxFileRequest &asked = prompts.files()[0];
    EXPECT_EQ(asked.title, QStringLiteral("Exporter le document"));
    // Descriptions and patterns alternate between the bars, giving two entries with the same
    // pattern. The extension cannot tell them apart; only the index of the chosen entry can.
    EXPECT_EQ(asked.filter, QStringLiteral("Documents PDF (*.PDF)|*.PDF|Documents PDF avec texte (*.PDF)|*.PDF|"));
    EXPECT_EQ(asked.fileName, QStringLiteral("Mon document assemblé.PDF"));
    EXPECT_TRUE(asked.overwritePrompt);
    EXPECT_FALSE(QFile::exists(logPath(QStringLiteral("concat.log"))));
    EXPECT_TRUE(d.isVisible());
    // The gauge has to be closed on the cancelled path too, or it would stay on screen over the
    // dialog.
    EXPECT_EQ(gaugeRecord().closes, 1);
    EXPECT_TRUE(prompts.tasks().isEmpty());
    d.close();
}

TEST_F(AssembleDialogTest, ThreeDocumentsBecomeOneFileInListOrderAndCloseWithoutAQuestion)
{
    openThree();
    AssembleDialog d(workspace, &main);
    ASSERT_EQ(d.Prepare(documentsOf(docs)), 1);
    d.show();
    for (int i = 0; i < 3; ++i)
        check(d, i);
    // Green first: the order of the list, not of the windows.
    d.pages()->setCurrentRow(1);
    // Moves Vert from row 1 to row 0, making the list Vert, Rouge, Bleu, while docs still begins
    // with Rouge.
    button(d, "PB_UP")->click();
    d.closeAfterBox()->setChecked(true);
    // Given without an extension on purpose: the run must add ".PDF" itself, as the next name
    // expects.
    const QString file = path(QStringLiteral("assemble"));
    prompts.saveAs(file);

    EXPECT_EQ(validate(d), xxresOK);
    const QString written = file + QStringLiteral(".PDF");
    // After 10, each of the three pages adds 30: 10 + 30 = 40, then 70, then 100. The end of the
    // run sets 100 once more.
    EXPECT_EQ(gaugeRecord().values, QList<int>({ 0, 10, 40, 70, 100, 100 }));
    // The first two texts precede the pages, so they are skipped and the next three are compared.
    EXPECT_EQ(gaugeRecord().texts2.mid(2, 3), QStringList({ "Page n° 1", "Page n° 2", "Page n° 3" }));
    const auto pages = pdfPages(written);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(nearColour(pages[0].second, kGreen));
    EXPECT_TRUE(nearColour(pages[1].second, kRed));
    EXPECT_TRUE(nearColour(pages[2].second, kBlue));

    // Only the success box: the windows closed without asking about saving them.
    ASSERT_EQ(prompts.tasks().size(), 1) << TxxScriptedPrompts::describe(prompts.tasks().last()).toStdString();
    EXPECT_EQ(prompts.tasks()[0].kind, 0);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Assemblage réussi !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Traitement réussi."));
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("Fichier généré : \"%1\".").arg(written));
    // The windows may finish closing only once the event loop runs, hence a wait and not a direct
    // check.
    EXPECT_TRUE(QTest::qWaitFor([this] { return workspace.OpenDocuments().isEmpty(); }, 5000));
    EXPECT_FALSE(d.isVisible());

    // The names are logged in list order, Vert first, and the numbering of the added documents
    // follows that same order.
    EXPECT_EQ(logLines(QStringLiteral("concat.log")),
        QStringList({ "Contrôle des documents", "Rajout de Vert", "Rajout de Rouge", "Rajout de Bleu",
            "3 documents à concaténer", QStringLiteral("Nom du document concaténé : %1").arg(written),
            "Ajout du 1° document", "Ajout du 2° document", "Ajout du 3° document" }));

    // The box state was stored and persisted: the next dialog starts with it checked.
    settings.reset();
    // The old object is destroyed first: assigning directly would build the new one while the old
    // still lived. The new one can then only know what was stored.
    settings = std::make_unique<AppSettings>();
    EXPECT_TRUE(settings->ConcatAutoClose());
}

// "Ouvrir le fichier" checked on a desktop that cannot show a PDF file: the user is told.
TEST_F(AssembleDialogTest, OpeningTheFileWithoutAViewerSaysSo)
{
    // Stands in for a desktop where nothing can be opened: it records each URL it is asked for and
    // reports failure from all three calls.
    struct UnableShell : DesktopShell {
        QList<QUrl> opened;
        bool openUrl(const QUrl &url) override
        {
            opened << url;
            return false;
        }
        bool startDetached(const QString &, const QStringList &) override { return false; }
        int execute(const QString &, const QStringList &, int) override { return -2; }
    };
    auto shell = std::make_shared<UnableShell>();
    setDesktopShell(shell);
    openThree();
    AssembleDialog d(workspace, &main);
    ASSERT_EQ(d.Prepare(documentsOf(docs)), 1);
    d.show();
    check(d, 0);
    check(d, 1);
    d.openInViewerBox()->setChecked(true);
    const QString file = path(QStringLiteral("vue.PDF"));
    prompts.saveAs(file);
    EXPECT_EQ(validate(d), xxresOK);
    // Taken out again so that later code does not use the stub. The local shared pointer keeps it
    // alive, so its recorded URLs can still be read.
    setDesktopShell(nullptr);
    // The chosen name already ends in ".PDF", and the URL equals it exactly, so the extension is
    // not added twice.
    EXPECT_EQ(shell->opened, QList<QUrl> { QUrl::fromLocalFile(file) });
    // A failed opening does not undo the success: the result stays xxresOK and the second box
    // follows the first.
    EXPECT_EQ(instructions(), QStringList({ "Assemblage réussi !", "Ouverture impossible !" }));
    EXPECT_TRUE(prompts.tasks().last().detail.contains(file)) << prompts.tasks().last().detail.toStdString();
}

TEST_F(AssembleDialogTest, WriteErrorKeepsTheDialogTheWindowsAndTheEarlierFile)
{
    openThree();
    AssembleDialog d(workspace, &main);
    ASSERT_EQ(d.Prepare(documentsOf(docs)), 1);
    d.show();
    check(d, 0);
    check(d, 2);
    // Ticked to show that a failed run ignores it: the dialog and the three windows must all
    // remain.
    d.closeAfterBox()->setChecked(true);
    // Nothing here creates the folder "absent", so the file cannot be written and the run ends in
    // an error.
    prompts.saveAs(path(QStringLiteral("absent/assemble.PDF")));
    EXPECT_EQ(validate(d), xxresERROR);
    // Two boxes appear: first the reason for the failure, then the closing message of the run.
    ASSERT_EQ(prompts.tasks().size(), 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Impossible d'assembler les documents !"));
    EXPECT_FALSE(prompts.tasks()[0].content.isEmpty());
    EXPECT_EQ(prompts.tasks()[1].instruction, QStringLiteral("Erreur durant l'assemblage !"));
    EXPECT_EQ(prompts.tasks()[1].content, QStringLiteral("Echec du traitement."));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(workspace.OpenDocuments().size(), 3);
    EXPECT_FALSE(docs[0]->document()->wasSaved());
    const QStringList log = logLines(QStringLiteral("concat.log"));
    ASSERT_FALSE(log.isEmpty());
    // The reason shown is also the last log line. Only the start is compared, because the message
    // box adds a full stop.
    EXPECT_TRUE(prompts.tasks()[0].content.startsWith(log.last()));
    d.close();
}

TEST_F(AssembleDialogTest, ClosingDuringTheRunStopsItAndLeavesTheFileAsItWas)
{
    QList<DocumentWindow *> many;
    // Twelve A4 pages at 300 dpi (2480 / 300 is about 8.27 inches) make the run long enough to
    // still be going when the close button is pressed.
    for (int i = 0; i < 12; ++i)
        many << open(TDibGraphic(2480, 3508, ifTrueColor, 300, 300), QStringLiteral("Page %1").arg(i));
    AssembleDialog d(workspace, &main);
    ASSERT_EQ(d.Prepare(documentsOf(many)), 1);
    d.show();
    d.findChild<QToolButton *>(QStringLiteral("PB_CHECKALL"))->click();
    const QString file = path(QStringLiteral("existing.PDF"));
    {
        // The inner scope destroys the QFile, which flushes and closes it before the run targets
        // the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    prompts.saveAs(file);
    std::optional<TxxResult> result;
    // The validate helper is not used because it waits for the end, and this test has to act while
    // the run is under way.
    QObject::connect(&d, &AssembleDialog::runEnded, [&](TxxResult r) { result = r; });
    d.validateButton()->click();
    ASSERT_TRUE(d.isRunning());
    EXPECT_FALSE(d.pages()->isEnabled());
    d.closeButton()->click(); // refused while running: asks the run to stop
    EXPECT_TRUE(d.isVisible());
    // The close press only asks for a stop; the result arrives later through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
    EXPECT_EQ(*result, xxresKO);
    // The old bytes survive, so a stopped run must not have put partial output in place of the
    // existing file.
    EXPECT_EQ(readFile(file), QByteArray("earlier"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(prompts.tasks().isEmpty());
    d.close();
}

} // namespace

// The second entry of the file dialog writes a searchable document: words kept from an OCR run on
// a page are its text layer (no recognition needed), page by page in list order.
TEST_F(AssembleDialogTest, SearchableEntryWritesTheWordsOfEachPage)
{
    docs = { open(colourPage(kRed, 150), QStringLiteral("Rouge")),
        open(colourPage(kGreen, 160), QStringLiteral("Vert")) };
    const QStringList texts { QStringLiteral("Première"), QStringLiteral("Deuxième") };
    for (int i = 0; i < 2; ++i) {
        Document *document = docs[i]->document();
        // The words are stored together with the page they belong to, so the export can use them
        // as they are.
        document->setRecognizedWords(document->page(), { { texts[i], 10, 10, 120, 40 } });
    }
    AssembleDialog d(workspace, &main);
    ASSERT_EQ(d.Prepare(documentsOf(docs)), 1);
    d.show();
    check(d, 0);
    check(d, 1);
    const QString file = path(QStringLiteral("avec-texte.PDF"));
    // The 2 picks the second filter entry, the one with text; it is counted from one.
    prompts.saveAs(file, 2);
    EXPECT_EQ(validate(d), xxresOK);
    ASSERT_FALSE(prompts.files().isEmpty());
    EXPECT_EQ(prompts.files()[0].filter,
        QStringLiteral("Documents PDF (*.PDF)|*.PDF|Documents PDF avec texte (*.PDF)|*.PDF|"));
    EXPECT_EQ(pdfPages(file).size(), 2);
    QProcess p;
    // The dash sends the text to standard output. The test needs the pdftotext program to be
    // installed.
    p.start(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList pageTexts = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so splitting two pages can leave an empty third
    // piece. At least two is therefore the right check.
    ASSERT_GE(pageTexts.size(), 2);
    EXPECT_EQ(pageTexts[0].trimmed(), texts[0]);
    EXPECT_EQ(pageTexts[1].trimmed(), texts[1]);
    EXPECT_EQ(gaugeRecord().values.last(), 100);
}
