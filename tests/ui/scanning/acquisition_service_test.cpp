/*
 * Takes the scanning service through its whole life, from start-up and finding the stored scanner
 * to acquisition, the commands built on it and the write-back at the end. The fixture puts the
 * registry in a temporary file and installs scripted prompts and a scripted scanner UI. Then
 * start() hands the service a component, either a fake that replays events or the real SANE one on
 * its test device. The service and the scan hooks are process-wide: start() and stop() have to
 * pair up, and hooks that refer to a test's locals are cleared before it ends.
 */
#include "ui/scanning/acquisition_service.h"

#include "core/scanning/sane_twain_component.h"
#include "core/scanning/scanning_test_support.h"
#include "core/settings/registry.h"
#include "core/settings/app_settings.h"
#include "fake_twain_component.h"
#include "ui/common/scripted_prompts.h"
#include "ui/scanning/scan_documents.h"
#include "ui/scanning/scanner_startup.h"
#include "ui/scanning/acquisition_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace scantest;

namespace {

const QString TwainKey = QStringLiteral("Software\\KYP\\kydwtwain");

QString regString(const QString &name)
{
    QString v;
    // The default marks a value that isn't stored, which an empty string would not tell apart from
    // one stored empty.
    RegReadString(TwainKey, name, v, QStringLiteral("<absent>"));
    return v;
}

int regInt(const QString &name)
{
    int v = 0;
    // -99 marks a missing value; -1 would not do, as it already means that no scanner is chosen.
    RegReadInteger(TwainKey, name, v, -99);
    return v;
}

class TwainService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Done before start(), because the settings and the service read the registry from then
        // on. It also keeps the user's own settings out of the tests.
        RegSetBackend(xxrkCurrentUser, TXXSettingsRegistryBackend::iniFile(m_dir.filePath(QStringLiteral("registry.ini"))));
        // Runs each time the source settings would be shown, so a test can change the resolution,
        // paper source or answer between two scans. Returning false stands for closing the
        // settings without accepting.
        ui.onSettings = [this](ScanSettings &s) {
            s.resolution = dpi;
            s.colorMode = ScanColorMode::Gray;
            s.paperSource = paper;
            return acceptSettings;
        };
    }
    void TearDown() override
    {
        // Shutting down writes to the registry, so it has to happen while the temporary file is
        // still the backend.
        stop();
        RegSetBackend(xxrkCurrentUser, nullptr);
    }

    // The service takes over the component. With `init` false, the test makes the first check
    // itself and can watch it fail.
    void start(std::unique_ptr<TwainComponent> component, bool init = true)
    {
        KYXXNTWAIN_Startup(std::move(component));
        m_started = true;
        general = std::make_unique<TVLGeneral>();
        if (init) {
            // A failed ASSERT leaves this function only; the calling test goes on.
            ASSERT_TRUE(InitScanningService(QStringLiteral("1.0.0.1")));
        }
    }
    // Program end: the settings object goes first, then the service writes back.
    void stop()
    {
        general.reset();
        // Lets stop() be called twice: many tests stop the service themselves and TearDown calls
        // it again.
        if (m_started)
            KYXXNTWAIN_Shutdown();
        m_started = false;
    }
    // The returned pointer lets a test change the fake while the service owns it. It is valid
    // until stop().
    FakeTwainComponent *startFake()
    {
        auto fake = std::make_unique<FakeTwainComponent>();
        FakeTwainComponent *raw = fake.get();
        // The second maker's name ends in a space on purpose; the displayed name is expected to
        // have just one space between maker and product.
        raw->sources = {FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Perfection 4490")),
                        FakeTwainComponent::identity(QStringLiteral("HP "), QStringLiteral("ScanJet 4850 TWAIN")),
                        FakeTwainComponent::identity(QStringLiteral("HP"), QStringLiteral("OfficeJet 6000"))};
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

    QTemporaryDir m_dir;
    bool m_started = false;
    TxxScriptedPrompts prompts;
    // Declared after the prompts it installs, so it is destroyed first and the installed pointer
    // doesn't outlive its target. The same goes for `installedUi` and `ui`.
    TxxScopedPrompts installedPrompts{&prompts};
    ScriptedTwainUi ui;
    TwainScopedUserInterface installedUi{&ui};
    std::unique_ptr<TVLGeneral> general;
    double dpi = 50;
    ScanPaperSource paper = ScanPaperSource::Flatbed;
    bool acceptSettings = true;
};

} // namespace

TEST_F(TwainService, MissingLibraryFailsInitWithItsMessage)
{
    // No library of this name is expected to exist, so loading fails before a source manager is
    // involved.
    start(std::make_unique<SaneTwainComponent>(QStringLiteral("libsane-absent.so.9")), false);
    EXPECT_FALSE(InitScanningService(QStringLiteral("1.0.0.1")));
    ASSERT_EQ(prompts.tasks().size(), 1);
    const TxxTaskRequest &t = prompts.tasks()[0];
    EXPECT_EQ(t.kind, tmkError);
    EXPECT_EQ(t.instruction, QStringLiteral("Initialisation TWAIN"));
    EXPECT_EQ(t.content, QStringLiteral("Échec du chargement de la librairie TWAIN."));
    EXPECT_EQ(t.detail, QStringLiteral("Position KYXXNTWAIN_Check.1"));
    // Name lookups still answer after a failed start. An index not in the list gives "(Inconnu)",
    // while -1, no scanner chosen, gives "(Aucun)" in the panel.
    EXPECT_EQ(KYXXNTWAIN_SourceName(0), QStringLiteral("(Inconnu)"));
    EXPECT_EQ(ScannerPanelContent(-1).text, QStringLiteral("(Aucun)"));
    EXPECT_TRUE(ScannerPanelContent(-1).hintTitle.isEmpty());
}

TEST_F(TwainService, SourceManagerFailureAndAccessErrors)
{
    auto fake = std::make_unique<FakeTwainComponent>();
    // Set before the component is handed over, so the very first check meets the failure.
    fake->managerFails = true;
    start(std::move(fake), false);
    EXPECT_EQ(KYXXNTWAIN_Check(), -1);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Échec du chargement du gestionnaire de sources TWAIN."));
    // The number after Check tells the failing step: 1 is loading the library, 2 the source
    // manager.
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("Position KYXXNTWAIN_Check.2"));
    stop();
    prompts.clear();

    FakeTwainComponent *f = startFake();
    // Switched on after a successful start, so that only the lookup below fails.
    f->sourceThrows = true;
    int index = 1;
    QString name = QStringLiteral("ScanJet 4850 TWAIN");
    // The exception doesn't reach the caller: it becomes -1 and one error box with the exception's
    // text as its detail.
    EXPECT_EQ(KYXXNTWAIN_Resolve(index, name, false), -1);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Initialisation TWAIN"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Erreur d'accès aux informations des scanneurs."));
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("source illisible"));
}

TEST_F(TwainService, ResolveByNameThenBySoundAlike)
{
    // Index and name go in and come back corrected. S252 keeps the S, then takes 2 for c, 5 for n
    // and 2 for j; the vowels are skipped and three digits are enough, so the rest of the name
    // doesn't count. An exact match, or an index without a name, also selects the source. A match
    // by sound gives 1 but selects nothing, and a failure leaves both arguments as they were.
    const struct {
        int index;
        const char *name;
        int result;
        int newIndex;
        const char *newName;
        bool selected;
    } cases[] = {
        {1, "ScanJet 4850 TWAIN", 1, 1, "ScanJet 4850 TWAIN", true},  // exact at the index
        {0, "OfficeJet 6000", 1, 2, "OfficeJet 6000", true},          // exact at another index
        {2, "", 1, 2, "OfficeJet 6000", true},                        // no name: the index alone
        {1, "Scanjet 4850", 1, 1, "ScanJet 4850 TWAIN", false},       // S252 at the index
        {0, "Scanjet 4850", 1, 1, "ScanJet 4850 TWAIN", false},       // S252 elsewhere
        {0, "Nikon Coolscan", -1, 0, "Nikon Coolscan", false},        // nothing alike
        {7, "", -1, 7, "", false},                                    // index past the list
        {-1, "Whatever", 1, -1, "Whatever", false},                   // nothing to look for
    };
    for (const auto &c : cases) {
        // Each case gets a new service, so a selection made by an earlier one can't show up in
        // KYXXNTWAIN_Selected().
        startFake();
        int index = c.index;
        QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(KYXXNTWAIN_Resolve(index, name, false), c.result) << c.name;
        EXPECT_EQ(index, c.newIndex) << c.name;
        EXPECT_EQ(name, QString::fromUtf8(c.newName)) << c.name;
        EXPECT_EQ(KYXXNTWAIN_Selected(), c.selected) << c.name;
        // -5 is an index that no case expects, so a call that wrote nothing would be noticed.
        int current = -5;
        QString currentName;
        KYXXNTWAIN_GetCurrent(current, currentName);
        if (c.selected) {
            EXPECT_EQ(current, c.newIndex) << c.name;
        }
        stop();
    }
    // A source that isn't found is reported by the return value alone, without a box.
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(TwainService, SourceNameAndDetails)
{
    startFake();
    EXPECT_EQ(KYXXNTWAIN_SourceName(1), QStringLiteral("HP ScanJet 4850 TWAIN"));
    // The fake has three sources, 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(KYXXNTWAIN_SourceName(3), QStringLiteral("(Inconnu)"));
    EXPECT_EQ(KYXXNTWAIN_SourceDetails(3), QStringLiteral("(Inconnu)"));
    EXPECT_EQ(KYXXNTWAIN_SourceDetails(1), QStringLiteral("Version du pilote : 2.1,\nVersion : 2.1 build 7,\nCode langue : 2,\n"
                                                          "Numéro de pays : 33,\nFabricant : HP,\nFamille : Scanner,\n"
                                                          "Produit : ScanJet 4850 TWAIN."));
    const TVLScannerPanel panel = ScannerPanelContent(1);
    EXPECT_EQ(panel.text, QStringLiteral("HP ScanJet 4850 TWAIN"));
    EXPECT_EQ(panel.hintTitle, QStringLiteral("Périphérique \"HP ScanJet 4850 TWAIN\" !"));
    EXPECT_EQ(panel.hintNotes, KYXXNTWAIN_SourceDetails(1));
}

TEST_F(TwainService, StoredSourceFoundOnlyBySoundexKeepsTheRegistry)
{
    // Has to be in place before the SANE component starts and remain while it is used.
    SaneTestConfig config;
    RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0);
    // Differs from the device's own name in capitals and in a space for the hyphen, so it can't
    // match exactly, only by sound.
    RegWriteString(TwainKey, QStringLiteral("LibScanner"), QStringLiteral("Frontend Tester"));
    start(std::make_unique<SaneTwainComponent>());
    EXPECT_EQ(general->NumScanner(), 0);
    CheckStoredScanner();
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_EQ(general->NumScanner(), 0);
    // The running program takes the name that was found, while the registry keeps the stored
    // spelling after stop(). A match by sound doesn't count as choosing a scanner.
    EXPECT_EQ(general->LibScanner(), QStringLiteral("frontend-tester"));
    EXPECT_EQ(ScannerPanelContent(0).text, QStringLiteral("Noname frontend-tester"));
    stop();
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("Frontend Tester"));
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 0);
}

TEST_F(TwainService, MissingStoredScannerAskedAtStartUp)
{
    // Stored before the start, because the settings take the scanner from the registry when they
    // are built. The name neither matches nor sounds like one of the fake's sources.
    RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0);
    RegWriteString(TwainKey, QStringLiteral("LibScanner"), QStringLiteral("Coolscan"));
    // Answered No: no scanner for this run, the stored one is kept for the next.
    startFake();
    prompts.no();
    CheckStoredScanner();
    ASSERT_EQ(prompts.tasks().size(), 1);
    const TxxTaskRequest &q = prompts.tasks()[0];
    EXPECT_EQ(q.instruction, QStringLiteral("Scanneur non branché ?"));
    EXPECT_EQ(q.content, QStringLiteral("Le scanneur \"Coolscan\" n'a pas été trouvé.\nSouhaitez-vous le conserver comme "
                                        "scanneur par défaut ?\n\nSi vous choisissez Oui, vous devrez le reconnecter avant de "
                                        "cliquer sur le bouton Oui.\nSinon, vous devrez sélectionner un autre scanneur avant de "
                                        "pouvoir numériser depuis Vellumio."));
    EXPECT_EQ(q.defaultButton, TxxButton::No);
    // No clears the scanner in memory only. After stop() the registry still names it, so the next
    // start asks again, as the second half shows.
    EXPECT_EQ(general->NumScanner(), -1);
    EXPECT_EQ(general->LibScanner(), QString());
    EXPECT_EQ(ScannerPanelContent(general->NumScanner()).text, QStringLiteral("(Aucun)"));
    stop();
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("Coolscan"));

    // Answered Yes after plugging it in: the list is read again and the scanner is found.
    FakeTwainComponent *f = startFake();
    prompts.clear();
    // Called when the question appears, which is after the first search has failed and before the
    // list is read again. That is the moment a user would plug the scanner in.
    prompts.setOnTask([f](const TxxTaskRequest &) {
        f->sources << FakeTwainComponent::identity(QStringLiteral("Nikon"), QStringLiteral("Coolscan"));
    });
    prompts.yes();
    CheckStoredScanner();
    // The callback holds a pointer to the fake, which stop() destroys.
    prompts.setOnTask(nullptr);
    EXPECT_EQ(prompts.tasks().size(), 1);
    EXPECT_GE(f->enumerateCalls, 1);
    // The new source was added behind the three existing ones, so it has index 3 and not the
    // stored 0.
    EXPECT_EQ(general->NumScanner(), 3);
    EXPECT_EQ(general->LibScanner(), QStringLiteral("Coolscan"));
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 3);
}

TEST_F(TwainService, FirstRunSelectsTheSourceThenScansAndWritesItBack)
{
    SaneTestConfig config;
    start(std::make_unique<SaneTwainComponent>());
    CheckStoredScanner();
    // An empty registry means no scanner and raises no question; the choice is put off until the
    // first scan.
    ASSERT_EQ(general->NumScanner(), -1);
    QStringList titles;
    QList<TDibGraphic> opened;
    int refreshes = 0;
    TVLScanHooks hooks;
    // The hooks capture local variables by reference, hence the SetScanHooks({}) at the end.
    hooks.openBitmapDocument = [&](const QString &title, const TDibGraphic &bmp, bool, bool, bool) {
        titles << title;
        opened << bmp;
        return 0;
    };
    hooks.refreshScanner = [&] { ++refreshes; };
    SetScanHooks(hooks);
    // Answers the selection list with its second entry.
    ui.selections = {1};
    EXPECT_EQ(ScanDocuments(vlscanNewDocuments), 0);
    EXPECT_EQ(ui.selectCalls, 1);
    EXPECT_EQ(ui.lastSources.size(), 2);
    EXPECT_EQ(titles, QStringList({"(Document non enregistré n° 1)"}));
    ASSERT_EQ(opened.size(), 1);
    // The grey format and the 50 dpi come from the fixture's onSettings, so the accepted settings
    // have reached the device and the page.
    EXPECT_EQ(opened[0].ImageFormat(), ifGray256);
    EXPECT_EQ(opened[0].XDotsPerInch(), 50);
    EXPECT_EQ(general->NumScanner(), 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(ScannerPanelContent(general->NumScanner()).text, QStringLiteral("Noname frontend-tester"));
    stop();
    SetScanHooks({});
    // Read after stop(), which writes the scanner chosen during the run back to the registry.
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 1);
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("frontend-tester"));
}

TEST_F(TwainService, FeederPagesBecomeNumberedDocumentsInOrder)
{
    SaneTestConfig config;
    RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0);
    start(std::make_unique<SaneTwainComponent>());
    QStringList titles;
    QList<bool> hints;
    TVLScanHooks hooks;
    hooks.openBitmapDocument = [&](const QString &title, const TDibGraphic &bmp, bool startHint, bool printMode,
                                   bool showSaveHint) {
        // The first two flags are the same for each page of a scan; only the save hint varies.
        EXPECT_TRUE(startHint);
        EXPECT_FALSE(printMode);
        EXPECT_FALSE(bmp.isNull());
        titles << title;
        hints << showSaveHint;
        // The title has already been added, so this fails the third page. ScanDocuments still
        // returns 0, because each page's result replaces the one before.
        return titles.size() == 3 ? 2 : 0; // one window fails: the others still open
    };
    hooks.refreshScanner = [] {};
    SetScanHooks(hooks);
    paper = ScanPaperSource::Feeder;
    EXPECT_EQ(ScanDocuments(vlscanNewDocuments), 0); // the result of the last page
    ASSERT_EQ(titles.size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(titles[i], QStringLiteral("(Document non enregistré n° %1)").arg(i + 1));
        // The save hint goes with the first page of a scan only. The single page scanned next is
        // again a first page, so it gets one too.
        EXPECT_EQ(hints[i], i == 0);
    }
    // The next scan of the run goes on counting.
    paper = ScanPaperSource::Flatbed;
    EXPECT_EQ(ScanDocuments(vlscanNewDocuments), 0);
    // The count belongs to the run and not to the scan: ten pages before make this the eleventh.
    EXPECT_EQ(titles.last(), QStringLiteral("(Document non enregistré n° 11)"));
    EXPECT_TRUE(hints.last());
    SetScanHooks({});
}

TEST_F(TwainService, BlockScanHandsItsPagesOnAndReports)
{
    SaneTestConfig config;
    RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0);
    start(std::make_unique<SaneTwainComponent>());
    // With this setting on, the finished file is also passed to openFileWithShell.
    general->SetConcatAutoOpen(true);
    QStringList names;
    QStringList openedFiles;
    TVLScanHooks hooks;
    // Plays the part of the assembling step: it notes the pages, names a file that is not written
    // and returns 0 for success. The name it sets is what the report and the shell hook have to
    // use.
    hooks.concatenerBloc = [&](TVLBlockPageList &pages, QString &fileName, QString &) {
        for (const auto &p : pages) {
            names << p.first;
            EXPECT_EQ(p.second.Height(), a4Height(50));
        }
        fileName = QStringLiteral("/docs/bloc.pdf");
        return 0;
    };
    hooks.openFileWithShell = [&](const QString &file) { openedFiles << file; };
    // After a successful assembly the pages must not open as windows as well.
    hooks.openBitmapDocument = [](const QString &, const TDibGraphic &, bool, bool, bool) {
        ADD_FAILURE() << "a block page opened as a document";
        return 0;
    };
    hooks.refreshScanner = [] {};
    SetScanHooks(hooks);
    paper = ScanPaperSource::Feeder;
    ScanBlockToPdfCommand();
    ASSERT_EQ(names.size(), 10);
    EXPECT_EQ(names.first(), QStringLiteral("Page 1"));
    EXPECT_EQ(names.last(), QStringLiteral("Page 10"));
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Numérisation réussie !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("La numérisation par bloc a été réalisée avec succès."));
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("/docs/bloc.pdf"));
    EXPECT_EQ(openedFiles, QStringList({"/docs/bloc.pdf"}));
    SetScanHooks({});
}

TEST_F(TwainService, PhotocopyResultIsThatOfTheLastPage)
{
    FakeTwainComponent *f = startFake();
    general->SetNumScanner(0);
    // Set once and replayed by both photocopies, two pages each.
    f->script = {{FakeTwainComponent::Event::Image, FakeTwainComponent::page(20, 30, 150)},
                 {FakeTwainComponent::Event::Image, FakeTwainComponent::page(20, 30, 150)},
                 {FakeTwainComponent::Event::Disable}};
    QList<int> answers;
    TVLScanHooks hooks;
    hooks.printBitmapDocument = [&](const TDibGraphic &bmp) {
        EXPECT_EQ(bmp.XDotsPerInch(), 150);
        // One answer is taken per page, so `answers` has to hold as many as the script has images;
        // taking from an empty list is an error.
        return answers.takeFirst();
    };
    hooks.refreshScanner = [] {};
    SetScanHooks(hooks);

    answers = {1, 0}; // first printer dialog cancelled, second page printed
    PhotocopyCommand();
    EXPECT_TRUE(prompts.tasks().isEmpty()) << instructions().join(QLatin1Char('|')).toStdString();

    // The same two answers the other way round. The first page is printed, yet the cancel at the
    // last one makes the whole photocopy count as cancelled.
    answers = {0, 1};
    PhotocopyCommand();
    EXPECT_EQ(instructions(), QStringList({"Photocopie annulée !"}));

    // No source chosen: the selection is cancelled and the photocopy reports its error.
    prompts.clear();
    // Without a scanner the command first asks for one, and -1 stands for closing that list
    // without a choice.
    general->SetNumScanner(-1);
    ui.selections = {-1};
    PhotocopyCommand();
    EXPECT_EQ(ui.selectCalls, 1);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Erreur durant la photocopie !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Une erreur inattendue est survenue."));
    SetScanHooks({});
}

TEST_F(TwainService, MissingSourceOffersTheChoiceBox)
{
    FakeTwainComponent *f = startFake();
    f->script = {{FakeTwainComponent::Event::Image, FakeTwainComponent::page(10, 10, 200)},
                 {FakeTwainComponent::Event::Disable}};
    TDibGraphic bmp;
    bool more = true;

    // Give up.
    int index = 0;
    // Source 0 exists but has another name, and no source sounds like this one, so the lookup
    // fails and the choice box appears.
    QString name = QStringLiteral("Coolscan");
    // Choices count from 0 in the order of the box, so 2 is "Abandonner".
    prompts.choice(2);
    EXPECT_EQ(KYXXNTWAIN_Acquire(index, name, ttmMemory, false, bmp, more), 0);
    ASSERT_EQ(prompts.tasks().size(), 1);
    const TxxTaskRequest &box = prompts.tasks()[0];
    EXPECT_EQ(box.instruction, QStringLiteral("Sélectionner un autre scanner ?"));
    EXPECT_EQ(box.content, QStringLiteral("Le scanner Coolscan est introuvable.\nSélectionnez dans la liste ci-dessous "
                                          "l'action que vous souhaitez réaliser :"));
    EXPECT_EQ(box.choices, QStringList({"Ré-essayer de connecter le scanner", "Sélectionner un autre scanner", "Abandonner"}));
    EXPECT_FALSE(box.radioChoices);
    EXPECT_EQ(box.defaultChoice, 0);

    // Retry: the list is read again, still nothing.
    prompts.clear();
    prompts.choice(0);
    // The retry is compared with this count, because the list may already have been read before.
    const int enumerations = f->enumerateCalls;
    EXPECT_NE(KYXXNTWAIN_Acquire(index, name, ttmMemory, false, bmp, more), 1);
    EXPECT_EQ(f->enumerateCalls, enumerations + 1);
    // The three boxes in order: the choice, the request to plug the scanner in, and the report
    // that it is still missing.
    EXPECT_EQ(instructions(), QStringList({"Sélectionner un autre scanner ?", "Reconnecter le scanner !", "Scanner introuvable !"}));
    EXPECT_EQ(prompts.tasks()[1].content, QStringLiteral("Branchez le scanner, attendez quelques secondes puis validez.\n"
                                                         "La procédure de reconnexion va être lancée."));

    // Another scanner: chosen in the selection list, then scanned from.
    prompts.clear();
    prompts.choice(1);
    ui.selections = {2};
    // The chosen source replaces the caller's index and name, and the scan goes on within the same
    // call.
    EXPECT_EQ(KYXXNTWAIN_Acquire(index, name, ttmMemory, false, bmp, more), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(name, QStringLiteral("OfficeJet 6000"));
    EXPECT_EQ(bmp.Width(), 10);
    EXPECT_EQ(bmp.XDotsPerInch(), 200);
    EXPECT_FALSE(more);
    EXPECT_TRUE(KYXXNTWAIN_Selected());
}

TEST_F(TwainService, FailuresInTheDialogEndWithTheirMessage)
{
    const struct {
        // Applied after a successful start and before the acquisition, so each failure belongs to
        // the scan itself.
        std::function<void(FakeTwainComponent &)> set;
        const char *instruction;
        const char *content;
        const char *detail;
    } cases[] = {
        {[](FakeTwainComponent &f) { f.loadSourceFails = true; }, "Scanneur non trouvé !",
         "La connexion au scanneur est impossible.", ""},
        {[](FakeTwainComponent &f) { f.enableThrows = true; }, "Échec de l'accès au scanneur !",
         "L'accès au scanneur est impossible.", "activation refusée"},
        {[](FakeTwainComponent &f) {
             // A page arrives before the error, so this case also shows that pages already
             // received are dropped. The two numbers of the error event, 1 and 20, end up in the
             // detail text.
             f.script = {{FakeTwainComponent::Event::Image, FakeTwainComponent::page(5, 5, 100)},
                         {FakeTwainComponent::Event::Error, QImage(), 1, 20},
                         {FakeTwainComponent::Event::Disable}};
         },
         "Erreur durant l'acquisition !", "Une erreur inattendue est survenue durant l'acquisition.", "Erreur TWAIN 1-20"},
        {[](FakeTwainComponent &f) {
             f.script = {{FakeTwainComponent::Event::Cancel}, {FakeTwainComponent::Event::Disable}};
         },
         "Acquisition interrompue !", "L'acquisition a été stoppée par l'utilisateur.", ""},
    };
    for (const auto &c : cases) {
        FakeTwainComponent *f = startFake();
        c.set(*f);
        prompts.clear();
        int index = 0;
        QString name;
        TDibGraphic bmp;
        // Starts as true, so finding false afterwards shows that the call has set it.
        bool more = true;
        EXPECT_EQ(KYXXNTWAIN_Acquire(index, name, ttmMemory, false, bmp, more), 0) << c.instruction;
        EXPECT_EQ(KYXXNTWAIN_PageCount(), 0) << c.instruction;
        EXPECT_FALSE(more);
        ASSERT_EQ(prompts.tasks().size(), 1) << c.instruction;
        EXPECT_EQ(prompts.tasks()[0].instruction, QString::fromUtf8(c.instruction));
        EXPECT_EQ(prompts.tasks()[0].content, QString::fromUtf8(c.content));
        EXPECT_EQ(prompts.tasks()[0].detail, QString::fromUtf8(c.detail));
        // The source is disabled after each kind of failure, even when it could not be loaded.
        EXPECT_GE(f->disableCalls, 1) << c.instruction;
        stop();
    }
}

TEST_F(TwainService, NoCancelUserKeepsThePagesOfAFeederThatReportsACancel)
{
    FakeTwainComponent *f = startFake();
    // The option is stored per scanner, under a subkey with the product name. It is written after
    // the service has started and still takes effect.
    RegWriteBool(TwainKey + QStringLiteral("\\OfficeJet 6000"), QStringLiteral("NoCancelUser"), true);
    // The cancel comes after two complete pages. Without the option it would be reported as an
    // interruption and leave no page.
    f->script = {{FakeTwainComponent::Event::Image, FakeTwainComponent::page(8, 8, 300)},
                 {FakeTwainComponent::Event::Image, FakeTwainComponent::page(9, 9, 300)},
                 {FakeTwainComponent::Event::Cancel},
                 {FakeTwainComponent::Event::Disable}};
    int index = 2;
    QString name;
    TDibGraphic bmp;
    bool more = false;
    // An acquisition returns its first page directly. The others are kept and fetched with
    // KYXXNTWAIN_GetPage, which counts from 0, so page 1 is the second.
    EXPECT_EQ(KYXXNTWAIN_Acquire(index, name, ttmMemory, false, bmp, more), 1);
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_EQ(KYXXNTWAIN_PageCount(), 2);
    // `more` tells whether a page follows the one just returned: true at the first of two, false
    // at the second.
    EXPECT_TRUE(more);
    EXPECT_EQ(bmp.Width(), 8);
    EXPECT_EQ(KYXXNTWAIN_GetPage(1, bmp, more), 1);
    EXPECT_EQ(bmp.Width(), 9);
    EXPECT_FALSE(more);
    // Two pages have the indexes 0 and 1; asking past the end gives -1.
    EXPECT_EQ(KYXXNTWAIN_GetPage(2, bmp, more), -1);
}

TEST_F(TwainService, DeviceErrorsAndCancelsFromTheTestBackend)
{
    const struct {
        const char *status;
        bool noCancelUser;
        QStringList instructions;
        // SANE numbers a jam as 6, which gives "1-6". The option hides the box for a cancel, but
        // with no page read the result is still 0.
        const char *detail;
    } cases[] = {
        {"SANE_STATUS_JAMMED", false, {"Erreur durant l'acquisition !"}, "Erreur TWAIN 1-6"},
        {"SANE_STATUS_CANCELLED", false, {"Acquisition interrompue !"}, ""},
        {"SANE_STATUS_CANCELLED", true, {}, ""},
    };
    for (const auto &c : cases) {
        SaneTestConfig config({QStringLiteral("read-status-code \"%1\"").arg(QLatin1String(c.status))});
        // Written in each case, also when false, because the registry file is shared by the whole
        // test.
        RegWriteBool(TwainKey + QStringLiteral("\\frontend-tester"), QStringLiteral("NoCancelUser"), c.noCancelUser);
        start(std::make_unique<SaneTwainComponent>());
        prompts.clear();
        int index = 0;
        QString name;
        TDibGraphic bmp;
        bool more = true;
        EXPECT_EQ(KYXXNTWAIN_Acquire(index, name, ttmMemory, false, bmp, more), 0) << c.status;
        EXPECT_EQ(instructions(), c.instructions) << c.status;
        // Without an expected box the list of prompts is empty and has no first element to look
        // at.
        if (!c.instructions.isEmpty()) {
            EXPECT_EQ(prompts.tasks()[0].detail, QString::fromUtf8(c.detail));
        }
        EXPECT_TRUE(bmp.isNull());
        stop();
    }
}

TEST_F(TwainService, ClosingTheSourceSettingsEndsQuietlyWithoutPage)
{
    SaneTestConfig config;
    start(std::make_unique<SaneTwainComponent>());
    acceptSettings = false;
    int index = 0;
    QString name;
    TDibGraphic bmp;
    bool more = true;
    EXPECT_EQ(KYXXNTWAIN_Acquire(index, name, ttmMemory, false, bmp, more), 0);
    // The settings were shown exactly once, so the scan ended at that point and not before it.
    EXPECT_EQ(ui.shownSettings.size(), 1);
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_EQ(KYXXNTWAIN_PageCount(), 0);
}

TEST_F(TwainService, CancelButtonStopsASlowPage)
{
    // Small reads with a delay between transfers slow the device down, so the page is still
    // arriving when the button is pressed.
    SaneTestConfig config({QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 4096"),
                           QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 40000")});
    start(std::make_unique<SaneTwainComponent>());
    dpi = 200;
    bool clicked = false;
    bool sourceLine = false;
    QTimer poll;
    QElapsedTimer sinceShown;
    poll.setInterval(50);
    // The acquisition below doesn't return until its dialog has closed, so the button has to be
    // pressed from a timer that fires inside the dialog's event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TKYXXDTWAIN *>(QApplication::activeModalWidget());
        // Ticks before the dialog appears, or while another window is on top, do nothing, and
        // `clicked` keeps it to one press.
        if (!dialog || clicked)
            return;
        // The delay counts from the first tick that sees the dialog, so a slow start doesn't use
        // it up.
        if (!sinceShown.isValid())
            sinceShown.start();
        if (sinceShown.elapsed() < 1500) // the page is being read by then
            return;
        // Read before the press, while the dialog is still known to be there.
        sourceLine = dialog->TE_SOURCE->text() == QStringLiteral("Numérisation depuis frontend-tester...");
        clicked = true;
        dialog->PB_CANCEL->click();
    });
    poll.start();
    // Queued in advance because the question comes up during the press. Its default button is No,
    // so going on with the scan is the default.
    prompts.yes();
    int index = 0;
    QString name;
    TDibGraphic bmp;
    bool more = true;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(KYXXNTWAIN_Acquire(index, name, ttmMemory, false, bmp, more), 0);
    // Includes the 1.5 seconds before the press, and shows that the cancel takes effect without a
    // long wait for the device.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(sourceLine);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Annuler l'acquisition ?"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Souhaitez-vous vraiment annuler l'acquisition en cours ?"));
    EXPECT_EQ(prompts.tasks()[0].defaultButton, TxxButton::No);
    EXPECT_EQ(KYXXNTWAIN_PageCount(), 0);
}

TEST_F(TwainService, DebugLogTracesTheAcquisition)
{
    SaneTestConfig config;
    start(std::make_unique<SaneTwainComponent>());
    int index = 0;
    QString name;
    TDibGraphic bmp;
    bool more = true;
    // Here the file transfer mode is used and the debug argument is true, which makes the service
    // write its log.
    ASSERT_EQ(KYXXNTWAIN_Acquire(index, name, ttmFile, true, bmp, more), 1);
    QFile log(general->TempDir() + QStringLiteral("VL20_TWAIN.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    const QStringList expected = {QStringLiteral("Ouverture de l'application"), QStringLiteral("1.5"),
                                  QStringLiteral("Numérisation sur \"Noname frontend-tester\" (#0)"),
                                  QStringLiteral("PROGRESS : 0 ("), QStringLiteral("ACQUIRE : 0"),
                                  QStringLiteral("DISABLE : 0"), QStringLiteral("Fermeture de l'application")};
    qsizetype at = 0;
    // Each search starts where the last text was found, so the order is checked too. A missing
    // text is reported and leaves the position alone, so the later ones are still looked for.
    for (const QString &line : expected) {
        const qsizetype found = text.indexOf(line, at);
        EXPECT_GE(found, 0) << line.toStdString() << "\n" << text.toStdString();
        if (found >= 0)
            at = found;
    }
    // A source-disable is recorded as "not done".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ ! .*DISABLE : 0"), QRegularExpression::MultilineOption).match(text).hasMatch());
    EXPECT_EQ(bmp.Width(), a4Width(50));
}
