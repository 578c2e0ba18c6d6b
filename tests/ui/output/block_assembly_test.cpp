/*
 * Scans pages from SANE's test device with the block command and checks that they become one PDF,
 * or open as separate windows when there is a single page or the write is cancelled or fails. The
 * fixture joins the parts: the scripted scanner interface chooses the settings, then trims and
 * marks the pages, and callbacks in ScanTargets lead to the workspace and record files that would
 * be opened. Settings and the scanner number must be in place before the service is initialised.
 * The last test calls ConcatenerBloc directly, without a scanner.
 */
#include "ui/output/block_assembly.h"

#include "core/scanning/acquisition_service.h"
#include "core/scanning/sane_twain_component.h"
#include "core/scanning/scanning_test_support.h"
#include "core/settings/registry.h"
#include "output_test_support.h"
#include "ui/scanning/scan_documents.h"
#include "ui/scanning/scanner_startup.h"

#include <QPainter>

using namespace outputtest;
using namespace scantest;

namespace {

const QString TwainKey = QStringLiteral("Software\\KYP\\kydwtwain");

// SANE's test device feeds ten sheets; this feeder holds `sheets` of them. Each page gets a
// grey square in its corner telling its place in the feeder.
class ShortFeeder : public ScriptedTwainUi
{
public:
    // An upper limit, read at each acquisition, so a test can change it between two scans. It can
    // shorten a batch but not lengthen it.
    int sheets = 5;
    Result<TwainPageList> runAcquisition(
        TwainComponent &component, const ScanSource &source, TwainTransferMode mode, bool debug) override
    {
        // The base class does the real acquisition. A failed result is passed on untouched, as it
        // has no pages to trim or mark.
        Result<TwainPageList> r = ScriptedTwainUi::runAcquisition(component, source, mode, debug);
        if (!r)
            return r;
        TwainPageList &pages = *r;
        // Sheets are dropped from the end, so the remaining ones keep their feeder order. A single
        // flatbed page is unaffected by the default limit.
        while (pages.size() > sheets)
            pages.removeLast();
        for (int i = 0; i < pages.size(); ++i) {
            QPainter p(&pages[i].second.mutableImage());
            // Page 0 is black and page 4 is grey 160. The scheme holds for seven pages at most,
            // since 6 x 40 = 240 but 7 x 40 = 280 is beyond the 255 a colour channel allows.
            p.fillRect(0, 0, 24, 24, QColor(40 * i, 40 * i, 40 * i));
        }
        return r;
    }
};

struct BlockScan : OutputFixture {
    SaneTestConfig config;
    // Declared before the service, which is built on it, so it also outlives the service when the
    // members are destroyed.
    ShortFeeder ui;
    std::unique_ptr<AcquisitionService> service;
    QStringList shellOpened;
    ScanTargets targets;

    BlockScan()
    {
        // Written before the settings are rebuilt and the service starts, so anything they load at
        // start already finds it.
        EXPECT_TRUE(RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0).ok());
        settings.reset();
        settings = std::make_unique<AppSettings>();
        sharedLook().DVAskForConfirmation = false;
        // Answers in place of the scanner settings window. It reads the feeder flag at scan time,
        // so a test may change the flag after construction. A low resolution and grey pages keep
        // the scans small.
        ui.onSettings = [this](ScanSettings &s) {
            s.resolution = 50;
            s.colorMode = ScanColorMode::Gray;
            s.paperSource = feeder ? ScanPaperSource::Feeder : ScanPaperSource::Flatbed;
            return true;
        };
        service = std::make_unique<AcquisitionService>(std::make_unique<SaneTwainComponent>(), ui);
        EXPECT_TRUE(InitScanningService(*service, QStringLiteral("1.0.0.1")));
        ScanTargets &scan = targets;
        scan.openBitmapDocument = [this](const QString &title, const TDibGraphic &bitmap, bool startHintTimer,
                                      bool printMode, bool showSaveHint) {
            return int(workspace.OpenBitmapDocument(title, bitmap, startHintTimer, printMode, showSaveHint));
        };
        // The workspace is added here because the command itself knows only this callback: the
        // pages go either into a file or into windows of this workspace.
        scan.concatenerBloc = [this](BlockPageList &pages, QString &fileName, QString &message) {
            return ConcatenerBlocOrOpenPages(pages, fileName, message, workspace);
        };
        // Records the path, so no viewer is started during the test.
        scan.openFileWithShell = [this](const QString &file) { shellOpened << file; };
        scan.refreshScanner = [] {};
    }
    ~BlockScan() override
    {
        for (DocumentWindow *w : workspace.OpenDocuments()) {
            // Confirmed beforehand, so closing an unsaved scan does not stop to ask a question.
            w->setCloseConfirmed(true);
            w->close();
        }
        settings.reset();
        service.reset();
    }
    QStringList documentTitles() const
    {
        QStringList out;
        // Prepending reverses the workspace's order, which has the newest window first, so titles
        // come out numbered 1, 2, 3 as they were opened.
        for (DocumentWindow *w : workspace.OpenDocuments())
            out.prepend(w->document()->caption());
        return out;
    }
    // True scans from the feeder, false takes a single page from the flatbed.
    bool feeder = true;
    // The last line of log `name`, empty when it has none.
    QString lastLogLine(const QString &name) const
    {
        const QStringList lines = logLines(name);
        return lines.isEmpty() ? QString() : lines.last();
    }
};

TEST_F(BlockScan, FiveFeederPagesBecomeOneFivePagePdfInFeederOrder)
{
    settings->SetConcatAutoOpen(true);
    prompts.saveAs(path(QStringLiteral("bloc")));
    // The checks below follow without any wait, so the command must have finished scanning,
    // writing and reporting when it returns.
    ScanBlockToPdfCommand(*service, targets);

    const QString file = path(QStringLiteral("bloc.PDF"));
    ASSERT_EQ(prompts.files().size(), 1);
    EXPECT_EQ(prompts.files()[0].title, QStringLiteral("Sauvegarder le document"));
    EXPECT_EQ(prompts.files()[0].filter, QStringLiteral("Documents PDF (*.PDF)|*.PDF|"));
    EXPECT_TRUE(prompts.files()[0].fileName.isEmpty());
    const auto pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pages[i].first, a4Width(50));
        // Page 3 must be near grey 120, for example, so a swapped or repeated sheet is noticed.
        EXPECT_TRUE(nearColour(pages[i].second, qRgb(40 * i, 40 * i, 40 * i))) << i;
    }
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Numérisation réussie !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("La numérisation par bloc a été réalisée avec succès."));
    EXPECT_EQ(prompts.tasks()[0].detail, file);
    EXPECT_EQ(shellOpened, QStringList({ file }));
    // Pages that reached the file must not be opened as windows as well.
    EXPECT_TRUE(workspace.OpenDocuments().isEmpty());
    EXPECT_EQ(logLines(QStringLiteral("concat_bloc.log")),
        QStringList({ "5 documents à assembler", QStringLiteral("Nom du document assemblé : %1").arg(file) }));
    // The gauge followed the pages.
    EXPECT_EQ(
        gaugeRecord().texts2.mid(1), QStringList({ "Page n° 1", "Page n° 2", "Page n° 3", "Page n° 4", "Page n° 5" }));
}

TEST_F(BlockScan, OnePageWritesNoFileAndOpensThePage)
{
    // The flatbed gives one page, which is too few to join: no file name is asked for, no box
    // appears, and the page opens as an unsaved document.
    feeder = false;
    ScanBlockToPdfCommand(*service, targets);
    EXPECT_TRUE(prompts.files().isEmpty());
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(documentTitles(), QStringList({ "(Document non enregistré n° 1)" }));
    EXPECT_EQ(logLines(QStringLiteral("concat_bloc.log")), QStringList({ "Aucun document à assembler" }));
}

TEST_F(BlockScan, CancelledOrFailedWriteOpensEveryPage)
{
    ui.sheets = 3;
    // Cancelling the file name must not lose the scan, so each of the three pages gets its own
    // window, without an error box.
    prompts.cancelFile();
    ScanBlockToPdfCommand(*service, targets);
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_EQ(documentTitles(),
        QStringList(
            { "(Document non enregistré n° 1)", "(Document non enregistré n° 2)", "(Document non enregistré n° 3)" }));
    EXPECT_EQ(lastLogLine(QStringLiteral("concat_bloc.log")), QStringLiteral("Traitement abandonné par l'utilisateur"));

    // The windows of the first scan stay open, so the total expected below is 3 + 2 = 5.
    ui.sheets = 2;
    prompts.saveAs(path(QStringLiteral("absent/bloc.PDF")));
    ScanBlockToPdfCommand(*service, targets);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].kind, 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Erreur durant la numérisation par bloc !"));
    // The box shows the same reason as the last line of the log, so the two can be matched.
    EXPECT_EQ(prompts.tasks()[0].detail, lastLogLine(QStringLiteral("concat_bloc.log")));
    EXPECT_EQ(workspace.OpenDocuments().size(), 5);
}

TEST(ConcatenerBloc, SinglePageReturnsTwoWithItsMessage)
{
    TxxScriptedPrompts prompts;
    // Declared after the prompts it installs, so it is destroyed first and no dead object stays
    // installed.
    TxxScopedPrompts installed { &prompts };
    TConcatPageList pages { { QStringLiteral("Page 1"), colourPage(qRgb(1, 2, 3)) } };
    QString fileName, message;
    // The code 2 comes with the message and leaves the list untouched, which lets the caller open
    // the page by itself.
    EXPECT_EQ(ConcatenerBloc(pages, fileName, message), 2);
    EXPECT_EQ(message, QStringLiteral("Aucun document à assembler"));
    EXPECT_EQ(pages.size(), 1); // still there for the caller
    EXPECT_TRUE(prompts.files().isEmpty());
}

} // namespace
