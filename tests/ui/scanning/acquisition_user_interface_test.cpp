/*
 * Drives scanning from stored settings to opened, printed or joined pages and checks the boxes
 * shown on the way. A test starts an AcquisitionService on a component, either a fake that plays a
 * list of events or the real SANE one on its test backend, and then calls the service or a scan
 * command, whose pages go to the callbacks in ScanTargets. Scripted prompts and source dialogs
 * answer for the user. Settings live in a temporary registry file: values must be written before
 * start(), which builds the settings object, and those written back are read after stop().
 */
#include "ui/scanning/acquisition_user_interface.h"
#include "ui/scanning/scripted_source_dialogs.h"

#include "core/scanning/acquisition_service.h"
#include "core/scanning/fake_twain_component.h"
#include "core/scanning/sane_twain_component.h"
#include "core/scanning/scanning_test_support.h"
#include "core/settings/app_settings.h"
#include "core/settings/registry.h"
#include "support/result_assert.h"
#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/print_document.h"
#include "ui/scanning/acquisition_dialog.h"
#include "ui/scanning/scan_documents.h"
#include "ui/scanning/scanner_startup.h"
#include "ui/scanning/twain_waiting_bar.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace scantest;

namespace {

const QString TwainKey = QStringLiteral("Software\\KYP\\kydwtwain");

// The default is a text no scanner would have as a name, so a value that was never written can be
// told from an empty one.
QString regString(const QString &name)
{
    const Result<QString> v = RegReadString(TwainKey, name, QStringLiteral("<absent>"));
    EXPECT_TRUE(v.ok());
    return v.ok() ? v.value() : QString();
}

// The default is -99 because -1 is a real value here: it means that no scanner is chosen.
int regInt(const QString &name)
{
    const Result<int> v = RegReadInteger(TwainKey, name, -99);
    EXPECT_TRUE(v.ok());
    return v.ok() ? v.value() : 0;
}
class TwainService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before start(), since the settings object built there would otherwise read and
        // write the real user's values.
        RegSetBackend(
            xxrkCurrentUser, SettingsRegistryBackend::iniFile(m_dir.filePath(QStringLiteral("registry.ini"))));
        // The answer to the source settings is made from the members when the question comes, not
        // now. A test may therefore change dpi, paper or acceptSettings after start() and the next
        // scan follows.
        ui.onSettings = [this](ScanSettings &s) {
            s.resolution = dpi;
            s.colorMode = ScanColorMode::Gray;
            s.paperSource = paper;
            return acceptSettings;
        };
    }
    void TearDown() override
    {
        // The service writes back when it is destroyed, so this has to happen while the temporary
        // backend is still in place. A second stop() after one in the test does nothing, as both
        // pointers are null by then.
        stop();
        RegSetBackend(xxrkCurrentUser, nullptr);
    }

    // Takes over the component. When a test has already started one, call stop() first: the
    // assignment builds the new service before it destroys the old, so two would be alive together
    // and the old one would write back late.
    void start(std::unique_ptr<TwainComponent> component, bool init = true)
    {
        service = std::make_unique<AcquisitionService>(std::move(component), dialogs);
        general = std::make_unique<AppSettings>();
        if (init) {
            // A failed assertion here leaves only start(), and the test itself goes on. Tests in
            // which initialisation must fail pass false and call it themselves.
            ASSERT_TRUE(InitScanningService(*service, QStringLiteral("1.0.0.1")));
        }
    }
    // Program end: the settings object goes first, then the service writes back.
    void stop()
    {
        general.reset();
        service.reset();
    }
    // What the main window does at start-up with the service's stored-scanner check.
    void checkStoredScanner()
    {
        const Result<ScanSource> found
            = service->checkStoredScanner(ScanSource { general->NumScanner(), general->LibScanner() });
        // A failed check falls back to an empty ScanSource, index -1 and no name, which the
        // settings then hold for the run as "no scanner".
        const ScanSource source = found ? *found : ScanSource {};
        general->SetNumScanner(source.index);
        general->SetLibScanner(source.name);
    }
    FakeTwainComponent *startFake()
    {
        auto fake = std::make_unique<FakeTwainComponent>();
        // The service owns the fake. This pointer lets a test change its script or failure flags
        // after initialisation and is dead after stop().
        FakeTwainComponent *raw = fake.get();
        // Tests rely on these positions: stored numbers and selections are indexes into this list,
        // and a source added later gets index 3.
        raw->sources = { FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Perfection 4490")),
            FakeTwainComponent::identity(QStringLiteral("HP "), QStringLiteral("ScanJet 4850 TWAIN")),
            FakeTwainComponent::identity(QStringLiteral("HP"), QStringLiteral("OfficeJet 6000")) };
        start(std::move(fake));
        return raw;
    }
    QStringList instructions() const
    {
        QStringList out;
        for (const TxxTaskRequest &t : prompts.tasks())
            out << t.instruction;
        return out;
    }

    // The order of the members matters: the installed prompts point to the prompts and the dialogs
    // refer to ui, so each holder is declared after what it uses and is destroyed before it.
    QTemporaryDir m_dir;
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installedPrompts { &prompts };
    ScriptedTwainUi ui;
    ScriptedSourceDialogs dialogs { ui };
    std::unique_ptr<AcquisitionService> service;
    std::unique_ptr<AppSettings> general;
    // A low resolution keeps the pages of the test backend small and the scans quick.
    double dpi = 50;
    ScanPaperSource paper = ScanPaperSource::Flatbed;
    bool acceptSettings = true;
};

} // namespace

TEST_F(TwainService, MissingLibraryFailsInitWithItsMessage)
{
    // The library name can't be resolved, so loading fails before a source manager is reached. The
    // box names the first check position, where a manager failure gives the second.
    start(std::make_unique<SaneTwainComponent>(QStringLiteral("libsane-absent.so.9")), false);
    EXPECT_FALSE(InitScanningService(*service, QStringLiteral("1.0.0.1")));
    ASSERT_EQ(prompts.tasks().size(), 1);
    const TxxTaskRequest &t = prompts.tasks()[0];
    EXPECT_EQ(t.kind, tmkError);
    EXPECT_EQ(t.instruction, QStringLiteral("Initialisation TWAIN"));
    EXPECT_EQ(t.content, QStringLiteral("Échec du chargement de la librairie TWAIN."));
    EXPECT_EQ(t.detail, QStringLiteral("Position KYXXNTWAIN_Check.1"));
    // With no library there is no source list, and asking for a name still gives a text that can
    // be shown.
    EXPECT_EQ(service->sourceName(0), QStringLiteral("(Inconnu)"));
}

TEST_F(TwainService, SourceManagerFailureAndAccessErrors)
{
    auto fake = std::make_unique<FakeTwainComponent>();
    fake->managerFails = true;
    // Initialisation is left out so that checkReady() is the first to need the source manager and
    // the single box can only come from it.
    start(std::move(fake), false);
    EXPECT_FALSE(service->checkReady().ok());
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Échec du chargement du gestionnaire de sources TWAIN."));
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("Position KYXXNTWAIN_Check.2"));
    stop();
    prompts.clear();

    FakeTwainComponent *f = startFake();
    // Set only after startFake(), whose own initialisation has to succeed. The failure then comes
    // from reading a source, and the box has another content and detail.
    f->sourceThrows = true;
    EXPECT_FALSE(service->resolveSource({ 1, QStringLiteral("ScanJet 4850 TWAIN") }, false).ok());
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Initialisation TWAIN"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Erreur d'accès aux informations des scanneurs."));
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("source illisible"));
}

TEST_F(TwainService, MissingStoredScannerAskedAtStartUp)
{
    // Index 0 exists in the fake's list but under another name. The stored name decides, so the
    // scanner counts as missing instead of being replaced by whatever now stands at 0.
    ASSERT_TRUE(RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0).ok());
    ASSERT_TRUE(RegWriteString(TwainKey, QStringLiteral("LibScanner"), QStringLiteral("Coolscan")).ok());
    // Answered No: no scanner for this run, the stored one is kept for the next.
    startFake();
    prompts.no();
    checkStoredScanner();
    ASSERT_EQ(prompts.tasks().size(), 1);
    const TxxTaskRequest &q = prompts.tasks()[0];
    EXPECT_EQ(q.instruction, QStringLiteral("Scanneur non branché ?"));
    EXPECT_EQ(q.content,
        QStringLiteral("Le scanneur \"Coolscan\" n'a pas été trouvé.\nSouhaitez-vous le conserver comme "
                       "scanneur par défaut ?\n\nSi vous choisissez Oui, vous devrez le reconnecter avant de "
                       "cliquer sur le bouton Oui.\nSinon, vous devrez sélectionner un autre scanneur avant de "
                       "pouvoir numériser depuis Vellumio."));
    EXPECT_EQ(q.defaultButton, TxxButton::No);
    EXPECT_EQ(general->NumScanner(), -1);
    EXPECT_EQ(general->LibScanner(), QString());
    // For this run the settings hold -1 and no name, yet the registry still has the old name after
    // the write-back. Saving the run's values would have lost the user's choice.
    stop();
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("Coolscan"));

    // Answered Yes after plugging it in: the list is read again and the scanner is found.
    FakeTwainComponent *f = startFake();
    prompts.clear();
    // Runs when the box is shown and before its answer is used, which is the moment a user would
    // plug the device in. The list therefore grows between the failed search and the new one.
    prompts.setOnTask([f](const TxxTaskRequest &) {
        f->sources << FakeTwainComponent::identity(QStringLiteral("Nikon"), QStringLiteral("Coolscan"));
    });
    prompts.yes();
    checkStoredScanner();
    // The callback holds a pointer to the fake, so it is taken out before stop() destroys it.
    prompts.setOnTask(nullptr);
    EXPECT_EQ(prompts.tasks().size(), 1);
    EXPECT_GE(f->enumerateCalls, 1);
    // Three sources stood at 0 to 2, so the added one is found at 3. The stored index was 0: it is
    // corrected from the name and later written back.
    EXPECT_EQ(general->NumScanner(), 3);
    EXPECT_EQ(general->LibScanner(), QStringLiteral("Coolscan"));
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 3);
}

TEST_F(TwainService, FirstRunSelectsTheSourceThenScansAndWritesItBack)
{
    // Made before the component so that the SANE library finds the test configuration when it
    // loads; the same order is kept in the other tests that use the backend.
    SaneTestConfig config;
    start(std::make_unique<SaneTwainComponent>());
    checkStoredScanner();
    ASSERT_EQ(general->NumScanner(), -1);
    QStringList titles;
    QList<TDibGraphic> opened;
    int refreshes = 0;
    ScanTargets targets;
    // Stands for the main window: it keeps what it is given and answers 0, which is success. The
    // scan code reaches windows only through these callbacks.
    targets.openBitmapDocument = [&](const QString &title, const TDibGraphic &bmp, bool, bool, bool) {
        titles << title;
        opened << bmp;
        return 0;
    };
    targets.refreshScanner = [&] { ++refreshes; };
    // Nothing is stored, so the scan has to ask for a source first. The scripted answer takes the
    // second of the two listed.
    ui.selections = { 1 };
    EXPECT_EQ(ScanDocuments(*service, targets, vlscanNewDocuments), 0);
    EXPECT_EQ(ui.selectCalls, 1);
    EXPECT_EQ(ui.lastSources.size(), 2);
    EXPECT_EQ(titles, QStringList({ "(Document non enregistré n° 1)" }));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].ImageFormat(), ifGray256);
    EXPECT_EQ(opened[0].XDotsPerInch(), 50);
    EXPECT_EQ(general->NumScanner(), 1);
    EXPECT_EQ(refreshes, 1);
    // The maker is part of the name shown but not of the one stored. The backend's source 0 shows
    // this same name, so only the index tells the two apart.
    EXPECT_EQ(service->sourceName(general->NumScanner()), QStringLiteral("Noname frontend-tester"));
    // The values are read from the registry only after this, since the write-back is part of
    // stop().
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 1);
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("frontend-tester"));
}

TEST_F(TwainService, FeederPagesBecomeNumberedDocumentsInOrder)
{
    SaneTestConfig config;
    // A stored source lets the scan start without the selection list.
    ASSERT_TRUE(RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0).ok());
    start(std::make_unique<SaneTwainComponent>());
    QStringList titles;
    QList<bool> hints;
    ScanTargets targets;
    targets.openBitmapDocument
        = [&](const QString &title, const TDibGraphic &bmp, bool startHint, bool printMode, bool showSaveHint) {
              EXPECT_TRUE(startHint);
              EXPECT_FALSE(printMode);
              EXPECT_FALSE(bmp.isNull());
              titles << title;
              hints << showSaveHint;
              // The third page reports 2 and the rest 0. The scan must neither stop there nor keep
              // the 2, so all ten titles arrive and the overall result is 0.
              return titles.size() == 3 ? 2 : 0; // one window fails: the others still open
          };
    targets.refreshScanner = [] {};
    paper = ScanPaperSource::Feeder;
    EXPECT_EQ(ScanDocuments(*service, targets, vlscanNewDocuments), 0); // the result of the last page
    ASSERT_EQ(titles.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(titles[i], QStringLiteral("(Document non enregistré n° %1)").arg(i + 1));
        // Only the first page of a scan asks for the save hint, so ten pages don't bring ten
        // hints.
        EXPECT_EQ(hints[i], i == 0);
    }
    // The next scan of the run goes on counting.
    paper = ScanPaperSource::Flatbed;
    EXPECT_EQ(ScanDocuments(*service, targets, vlscanNewDocuments), 0);
    // The number runs on across scans while the hint starts afresh: this page is number 11 and yet
    // the first of its own scan.
    EXPECT_EQ(titles.last(), QStringLiteral("(Document non enregistré n° 11)"));
    EXPECT_TRUE(hints.last());
}

TEST_F(TwainService, BlockScanHandsItsPagesOnAndReports)
{
    SaneTestConfig config;
    ASSERT_TRUE(RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0).ok());
    start(std::make_unique<SaneTwainComponent>());
    // Without this setting the finished file would only be reported; with it the file also goes to
    // openFileWithShell.
    general->SetConcatAutoOpen(true);
    QStringList names;
    QStringList openedFiles;
    ScanTargets targets;
    // Gets the pages together after the scan and gives the file name back through its reference.
    // That name must then turn up in the box's detail and in the opened file.
    targets.concatenerBloc = [&](BlockPageList &pages, QString &fileName, QString &) {
        for (const auto &p : pages) {
            names << p.first;
            EXPECT_EQ(p.second.Height(), a4Height(50));
        }
        fileName = QStringLiteral("/docs/bloc.pdf");
        return 0;
    };
    targets.openFileWithShell = [&](const QString &file) { openedFiles << file; };
    // A block scan must not open windows, so a call here fails the test at once.
    targets.openBitmapDocument = [](const QString &, const TDibGraphic &, bool, bool, bool) {
        ADD_FAILURE() << "a block page opened as a document";
        return 0;
    };
    targets.refreshScanner = [] {};
    paper = ScanPaperSource::Feeder;
    ScanBlockToPdfCommand(*service, targets);
    ASSERT_EQ(names.size(), 10);
    EXPECT_EQ(names.first(), QStringLiteral("Page 1"));
    EXPECT_EQ(names.last(), QStringLiteral("Page 10"));
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Numérisation réussie !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("La numérisation par bloc a été réalisée avec succès."));
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("/docs/bloc.pdf"));
    EXPECT_EQ(openedFiles, QStringList({ "/docs/bloc.pdf" }));
}

// The photocopy through the program's own print command: each page in its own print-mode window
// and its own job; the first printer set-up cancelled, the second page printed: no message.
TEST_F(TwainService, PhotocopyPrintsThroughTheDocumentWindows)
{
    FakeTwainComponent *f = startFake();
    general->SetNumScanner(0);
    // The first page is upright and the second lies across, so the orientation of the printed file
    // tells which of the two was printed. The disable event ends the run.
    f->script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(200, 300, 150) },
        { FakeTwainComponent::Event::Image, FakeTwainComponent::page(300, 200, 150) },
        { FakeTwainComponent::Event::Disable } };
    DocumentWorkspace workspace;
    // Printing goes through the workspace's own commands, so they have to be registered before the
    // callback can print.
    AddPrintCommands(workspace.commands());
    QMdiArea area;
    workspace.setArea(&area);
    ScanTargets targets;
    targets.printBitmapDocument = [&](const TDibGraphic &bmp) { return int(workspace.PrintBitmapDocument(bmp)); };
    targets.refreshScanner = [] {};
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("copie.pdf"));
    // Answers for the two printer set-ups in page order: the first is cancelled and the second
    // prints to a PDF, which can be examined afterwards.
    prompts.cancelPrinter().printToPdf(pdf);

    PhotocopyCommand(*service, targets);
    EXPECT_TRUE(prompts.tasks().isEmpty()) << instructions().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompts.printerSetups(), 2);
    // Printing goes on after the command has returned. The PDF is complete only when no job is
    // pending, and the windows close after that, so both are waited for before the file is read.
    ASSERT_TRUE(QTest::qWaitFor([] { return PendingPrintJobs() == 0; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&workspace] { return workspace.OpenDocuments().isEmpty(); }, 60000));
    QProcess info;
    // Needs the pdfinfo program. If it can't run, the text stays empty and the checks below fail.
    info.start(QStringLiteral("pdfinfo"), { pdf });
    info.waitForFinished();
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // One page only: the cancelled page left nothing in the file.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << text.toStdString();
    // The second page is wider than high: it prints landscape.
    const QRegularExpressionMatch size
        = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(text);
    ASSERT_TRUE(size.hasMatch());
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble());
}

TEST_F(TwainService, PhotocopyResultIsThatOfTheLastPage)
{
    FakeTwainComponent *f = startFake();
    general->SetNumScanner(0);
    f->script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(20, 30, 150) },
        { FakeTwainComponent::Event::Image, FakeTwainComponent::page(20, 30, 150) },
        { FakeTwainComponent::Event::Disable } };
    QList<int> answers;
    ScanTargets targets;
    targets.printBitmapDocument = [&](const TDibGraphic &bmp) {
        EXPECT_EQ(bmp.XDotsPerInch(), 150);
        // One answer is used up for each printed page, so the list must hold as many as the script
        // has images; an empty list here would be an error in Qt.
        return answers.takeFirst();
    };
    targets.refreshScanner = [] {};

    answers = { 1, 0 }; // first printer dialog cancelled, second page printed
    PhotocopyCommand(*service, targets);
    EXPECT_TRUE(prompts.tasks().isEmpty()) << instructions().join(QLatin1Char('|')).toStdString();

    // The same two answers turned round now give the cancel message, while the order above gave
    // none. Only the last page's result is reported.
    answers = { 0, 1 };
    PhotocopyCommand(*service, targets);
    EXPECT_EQ(instructions(), QStringList({ "Photocopie annulée !" }));

    // No source chosen: the selection is cancelled and the photocopy reports its error.
    prompts.clear();
    // No page is scanned here, so the empty answer list isn't touched. A selection of -1 means the
    // list was closed without a choice.
    general->SetNumScanner(-1);
    ui.selections = { -1 };
    PhotocopyCommand(*service, targets);
    EXPECT_EQ(ui.selectCalls, 1);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Erreur durant la photocopie !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Une erreur inattendue est survenue."));
}

TEST_F(TwainService, MissingSourceOffersTheChoiceBox)
{
    FakeTwainComponent *f = startFake();
    f->script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(10, 10, 200) },
        { FakeTwainComponent::Event::Disable } };
    // Index 0 is valid in the fake, but the name given with it matches no source, and that makes
    // the scanner missing. Other tests pass an empty name, and then the index alone counts.
    const ScanSource coolscan { 0, QStringLiteral("Coolscan") };

    // Give up.
    prompts.choice(2);
    EXPECT_FALSE(service->acquire(coolscan, ttmMemory, false).firstPage.ok());
    ASSERT_EQ(prompts.tasks().size(), 1);
    const TxxTaskRequest &box = prompts.tasks()[0];
    EXPECT_EQ(box.instruction, QStringLiteral("Sélectionner un autre scanner ?"));
    EXPECT_EQ(box.content,
        QStringLiteral("Le scanner Coolscan est introuvable.\nSélectionnez dans la liste ci-dessous "
                       "l'action que vous souhaitez réaliser :"));
    EXPECT_EQ(box.choices,
        QStringList({ "Ré-essayer de connecter le scanner", "Sélectionner un autre scanner", "Abandonner" }));
    EXPECT_FALSE(box.radioChoices);
    EXPECT_EQ(box.defaultChoice, 0);

    // Retry: the list is read again, still nothing.
    prompts.clear();
    prompts.choice(0);
    // Earlier calls have already read the list, so only the difference counts: a retry must read
    // it exactly once more.
    const int enumerations = f->enumerateCalls;
    EXPECT_FALSE(service->acquire(coolscan, ttmMemory, false).firstPage.ok());
    EXPECT_EQ(f->enumerateCalls, enumerations + 1);
    EXPECT_EQ(instructions(),
        QStringList({ "Sélectionner un autre scanner ?", "Reconnecter le scanner !", "Scanner introuvable !" }));
    EXPECT_EQ(prompts.tasks()[1].content,
        QStringLiteral("Branchez le scanner, attendez quelques secondes puis validez.\n"
                       "La procédure de reconnexion va être lancée."));

    // Another scanner: chosen in the selection list, then scanned from.
    prompts.clear();
    prompts.choice(1);
    ui.selections = { 2 };
    const AcquisitionRun run = service->acquire(coolscan, ttmMemory, false);
    ASSERT_TRUE(run.firstPage.ok());
    // The run tells which source was really used, not the one asked for, so that the caller can go
    // on with the user's new choice.
    EXPECT_EQ(run.source, ScanSource({ 2, QStringLiteral("OfficeJet 6000") }));
    EXPECT_EQ(run.firstPage->page.Width(), 10);
    EXPECT_EQ(run.firstPage->page.XDotsPerInch(), 200);
    EXPECT_FALSE(run.firstPage->morePages);
    EXPECT_TRUE(service->sourceSelected());
}

TEST_F(TwainService, FailuresInTheDialogEndWithTheirMessage)
{
    // Each case breaks a fresh fake at another stage: connecting, enabling, in the middle of a
    // transfer, and a cancel by the user. A single box must come out of each.
    const struct {
        std::function<void(FakeTwainComponent &)> set;
        const char *instruction;
        const char *content;
        const char *detail;
    } cases[] = {
        { [](FakeTwainComponent &f) { f.loadSourceFails = true; }, "Scanneur non trouvé !",
            "La connexion au scanneur est impossible.", "" },
        { [](FakeTwainComponent &f) { f.enableThrows = true; }, "Échec de l'accès au scanneur !",
            "L'accès au scanneur est impossible.", "activation refusée" },
        { [](FakeTwainComponent &f) {
             // A good page comes in before the error. The page count must still be 0 at the end,
             // so pages from a failed run are thrown away. The two numbers of the event return in
             // the detail as 1-20.
             f.script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(5, 5, 100) },
                 { FakeTwainComponent::Event::Error, QImage(), 1, 20 }, { FakeTwainComponent::Event::Disable } };
         },
            "Erreur durant l'acquisition !", "Une erreur inattendue est survenue durant l'acquisition.",
            "Erreur TWAIN 1-20" },
        { [](FakeTwainComponent &f) {
             f.script = { { FakeTwainComponent::Event::Cancel }, { FakeTwainComponent::Event::Disable } };
         },
            "Acquisition interrompue !", "L'acquisition a été stoppée par l'utilisateur.", "" },
    };
    for (const auto &c : cases) {
        FakeTwainComponent *f = startFake();
        c.set(*f);
        prompts.clear();
        EXPECT_FALSE(service->acquire({ 0, QString() }, ttmMemory, false).firstPage.ok()) << c.instruction;
        EXPECT_EQ(service->pageCount(), 0) << c.instruction;
        ASSERT_EQ(prompts.tasks().size(), 1) << c.instruction;
        EXPECT_EQ(prompts.tasks()[0].instruction, QString::fromUtf8(c.instruction));
        EXPECT_EQ(prompts.tasks()[0].content, QString::fromUtf8(c.content));
        EXPECT_EQ(prompts.tasks()[0].detail, QString::fromUtf8(c.detail));
        // The source is disabled even when it could not be loaded or enabled, so no way out leaves
        // it active.
        EXPECT_GE(f->disableCalls, 1) << c.instruction;
        // Ends this case's service so that the next one doesn't start beside it. The pointer to
        // the fake must not be used after this.
        stop();
    }
}

TEST_F(TwainService, NoCancelUserKeepsThePagesOfAFeederThatReportsACancel)
{
    FakeTwainComponent *f = startFake();
    // The option is kept per scanner, in a subkey with the source's name. It is written after the
    // start here and still counts, so it is read when the scan runs.
    ASSERT_TRUE(RegWriteBool(TwainKey + QStringLiteral("\\OfficeJet 6000"), QStringLiteral("NoCancelUser"), true).ok());
    // The cancel comes after two pages. With the option on it counts as the end of the feeder,
    // where the same event otherwise throws the pages away and shows a box.
    f->script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(8, 8, 300) },
        { FakeTwainComponent::Event::Image, FakeTwainComponent::page(9, 9, 300) },
        { FakeTwainComponent::Event::Cancel }, { FakeTwainComponent::Event::Disable } };
    const AcquisitionRun run = service->acquire({ 2, QString() }, ttmMemory, false);
    ASSERT_TRUE(run.firstPage.ok());
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_EQ(service->pageCount(), 2);
    // The flag looks ahead: it is true on page 0 because page 1 follows, and false on page 1.
    // Indexes start at 0, so with two pages getPage(2) is past the end and fails.
    EXPECT_TRUE(run.firstPage->morePages);
    EXPECT_EQ(run.firstPage->page.Width(), 8);
    const Result<AcquiredPage> second = service->getPage(1);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->page.Width(), 9);
    EXPECT_FALSE(second->morePages);
    EXPECT_FALSE(service->getPage(2).ok());
}

TEST_F(TwainService, DeviceErrorsAndCancelsFromTheTestBackend)
{
    // The third case is a cancel with the option on but before a page has arrived. There is
    // nothing to keep, so the scan still fails, only without a box.
    const struct {
        const char *status;
        bool noCancelUser;
        QStringList instructions;
        const char *detail;
    } cases[] = {
        { "SANE_STATUS_JAMMED", false, { "Erreur durant l'acquisition !" }, "Erreur TWAIN 1-6" },
        { "SANE_STATUS_CANCELLED", false, { "Acquisition interrompue !" }, "" },
        { "SANE_STATUS_CANCELLED", true, {}, "" },
    };
    for (const auto &c : cases) {
        // The option makes the backend's reads end with the given status, so the real component
        // has to translate a SANE status into the right message.
        SaneTestConfig config({ QStringLiteral("read-status-code \"%1\"").arg(QLatin1String(c.status)) });
        ASSERT_TRUE(
            RegWriteBool(TwainKey + QStringLiteral("\\frontend-tester"), QStringLiteral("NoCancelUser"), c.noCancelUser)
                .ok());
        start(std::make_unique<SaneTwainComponent>());
        prompts.clear();
        EXPECT_FALSE(service->acquire({ 0, QString() }, ttmMemory, false).firstPage.ok()) << c.status;
        EXPECT_EQ(instructions(), c.instructions) << c.status;
        // A quiet case has no box, and taking the first one from an empty list would crash.
        if (!c.instructions.isEmpty()) {
            EXPECT_EQ(prompts.tasks()[0].detail, QString::fromUtf8(c.detail));
        }
        EXPECT_EQ(service->pageCount(), 0) << c.status;
        stop();
    }
}

TEST_F(TwainService, ClosingTheSourceSettingsEndsQuietlyWithoutPage)
{
    SaneTestConfig config;
    start(std::make_unique<SaneTwainComponent>());
    // Makes the scripted settings dialog answer false, as when the user closes it without
    // scanning.
    acceptSettings = false;
    const AcquisitionRun run = service->acquire({ 0, QString() }, ttmMemory, false);
    ASSERT_FALSE(run.firstPage.ok());
    // Refused is kept apart from Cancelled, the kind a stopped transfer gives, so a caller can
    // tell that scanning never began.
    EXPECT_EQ(run.firstPage.kind(), FailureKind::Refused);
    EXPECT_EQ(ui.shownSettings.size(), 1);
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_EQ(service->pageCount(), 0);
}

TEST_F(TwainService, CancelButtonStopsASlowPage)
{
    // About 40 ms per 4 KiB: the grey A4 page at 200 dpi would take some 40 s.
    SaneTestConfig config({ QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 4096"),
        QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 40000") });
    start(std::make_unique<SaneTwainComponent>());
    dpi = 200;
    int progress = 0;
    QObject::connect(service->Component(), &TwainComponent::acquireProgress, [&progress] { ++progress; });
    bool clicked = false;
    bool sourceLine = false;
    QColor gauge;
    QTimer poll;
    poll.setInterval(20);
    // acquire() doesn't return until the scan ends, so the click has to come from a timer that
    // fires while its modal dialog is open.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<AcquisitionDialog *>(QApplication::activeModalWidget());
        if (!dialog || clicked || progress == 0) // cancelled once the page is being read
            return;
        // Label and colour are read before the click, since the dialog may be gone after it.
        sourceLine = dialog->TE_SOURCE->text() == QStringLiteral("Numérisation depuis frontend-tester...");
        gauge = dialog->OBJ_GAUGE->endColor();
        // Set before the click: the button brings up a question, and a timer tick during it must
        // not click again.
        clicked = true;
        dialog->PB_CANCEL->click();
    });
    poll.start();
    // Confirms the question that the button brings up. Its default is No, so a stray Enter would
    // let the scan go on.
    prompts.yes();
    const AcquisitionRun run = service->acquire({ 0, QString() }, ttmMemory, false);
    ASSERT_FALSE(run.firstPage.ok());
    EXPECT_EQ(run.firstPage.kind(), FailureKind::Cancelled);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(sourceLine);
    EXPECT_EQ(gauge, QColor(0x00, 0x66, 0xCC)); // the program's hot-light colour
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Annuler l'acquisition ?"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Souhaitez-vous vraiment annuler l'acquisition en cours ?"));
    EXPECT_EQ(prompts.tasks()[0].defaultButton, TxxButton::No);
    EXPECT_EQ(service->pageCount(), 0);
    // The page stopped within the component's own deadline: a read it had to abandon would leave
    // the scanner refused until the program restarts.
    EXPECT_TRUE(succeeded(service->Component()->loadSource(0)));
}

TEST_F(TwainService, WaitingBarTakesTheColourItsUserInterfaceWasGiven)
{
    // A second set of dialogs with its own colour, declared before the service that refers to it.
    // The fixture's own service isn't started in this test.
    ScriptedSourceDialogs red(ui, clRed);
    auto fake = std::make_unique<FakeTwainComponent>();
    fake->sources = { FakeTwainComponent::identity(QStringLiteral("HP"), QStringLiteral("OfficeJet 6000")) };
    fake->script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(10, 10, 100) },
        { FakeTwainComponent::Event::Disable } };
    AcquisitionService scanning(std::move(fake), red);
    ASSERT_TRUE(InitScanningService(scanning, QStringLiteral("1.0.0.1")));
    QColor gauge;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The bar can only be seen while acquire() is running. If no tick catches it, the colour
        // stays invalid and the comparison fails.
        if (auto *dialog = qobject_cast<AcquisitionDialog *>(QApplication::activeModalWidget()))
            gauge = dialog->OBJ_GAUGE->endColor();
    });
    poll.start();
    EXPECT_TRUE(scanning.acquire({ 0, QString() }, ttmMemory, false).firstPage.ok());
    EXPECT_EQ(gauge, QColor(Qt::red));
}

TEST_F(TwainService, DebugLogTracesTheAcquisition)
{
    SaneTestConfig config;
    start(std::make_unique<SaneTwainComponent>());
    // The last argument turns the log on, and the page is transferred through a file instead of
    // memory. The width checked at the end shows that it arrives at full size that way too.
    const AcquisitionRun run = service->acquire({ 0, QString() }, ttmFile, true);
    ASSERT_TRUE(run.firstPage.ok());
    QFile log(general->TempDir() + QStringLiteral("VL20_TWAIN.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    const QStringList expected = { QStringLiteral("Ouverture de l'application"), QStringLiteral("1.5"),
        QStringLiteral("Numérisation sur \"Noname frontend-tester\" (#0)"), QStringLiteral("PROGRESS : 0 ("),
        QStringLiteral("ACQUIRE : 0"), QStringLiteral("DISABLE : 0"), QStringLiteral("Fermeture de l'application") };
    // Each search starts where the last hit was, so the entries must be there in this order. A
    // missing one leaves the position alone, and the later ones are still checked.
    qsizetype at = 0;
    for (const QString &line : expected) {
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString() << "\n" << text.toStdString();
        if (found >= 0)
            at = found;
    }
    // A source-disable is recorded as "not done".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ ! .*DISABLE : 0"), QRegularExpression::MultilineOption)
                    .match(text)
                    .hasMatch());
    EXPECT_EQ(run.firstPage->page.Width(), a4Width(50));
}
