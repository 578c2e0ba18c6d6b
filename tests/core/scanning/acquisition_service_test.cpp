#include "core/scanning/acquisition_service.h"

#include "core/scanning/fake_twain_component.h"
#include "core/scanning/sane_twain_component.h"
#include "core/scanning/scanning_test_support.h"
#include "core/settings/app_settings.h"
#include "core/settings/registry.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace scantest;

namespace {

const QString TwainKey = QStringLiteral("Software\\KYP\\kydwtwain");

QString regString(const QString &name)
{
    QString v;
    RegReadString(TwainKey, name, v, QStringLiteral("<absent>"));
    return v;
}

int regInt(const QString &name)
{
    int v = 0;
    RegReadInteger(TwainKey, name, v, -99);
    return v;
}

class AcquisitionServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegSetBackend(
            xxrkCurrentUser, SettingsRegistryBackend::iniFile(m_dir.filePath(QStringLiteral("registry.ini"))));
    }
    void TearDown() override
    {
        stop();
        RegSetBackend(xxrkCurrentUser, nullptr);
    }

    void start(std::unique_ptr<TwainComponent> component, bool init = true)
    {
        service = std::make_unique<AcquisitionService>(std::move(component), ui);
        general = std::make_unique<AppSettings>();
        if (init) {
            ASSERT_EQ(service->initialize(QStringLiteral("Vellumio"), QStringLiteral("Vellumio"),
                          QStringLiteral("1.0.0.1"), true, clHotLight),
                1);
        }
    }
    // Program end: the settings object goes first, then the service writes back.
    void stop()
    {
        general.reset();
        service.reset();
    }
    FakeTwainComponent *startFake()
    {
        auto fake = std::make_unique<FakeTwainComponent>();
        FakeTwainComponent *raw = fake.get();
        raw->sources = { FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Perfection 4490")),
            FakeTwainComponent::identity(QStringLiteral("HP "), QStringLiteral("ScanJet 4850 TWAIN")),
            FakeTwainComponent::identity(QStringLiteral("HP"), QStringLiteral("OfficeJet 6000")) };
        start(std::move(fake));
        return raw;
    }

    QTemporaryDir m_dir;
    ScriptedTwainUi ui;
    std::unique_ptr<AcquisitionService> service;
    std::unique_ptr<AppSettings> general;
};

using Problems = QList<QPair<TwainProblem, QString>>;

} // namespace

TEST_F(AcquisitionServiceTest, MissingLibraryFailsInitWithItsStatus)
{
    start(std::make_unique<SaneTwainComponent>(QStringLiteral("libsane-absent.so.9")), false);
    EXPECT_EQ(service->initialize(
                  QStringLiteral("Vellumio"), QStringLiteral("Vellumio"), QStringLiteral("1.0.0.1"), true, clHotLight),
        -1);
    ASSERT_EQ(ui.problems.size(), 1);
    EXPECT_EQ(ui.problems[0].first, TwainProblem::LibraryNotLoaded);
    EXPECT_TRUE(ui.problems[0].second.contains(QStringLiteral("libsane-absent.so.9")))
        << ui.problems[0].second.toStdString();
    EXPECT_EQ(service->sourceName(0), QStringLiteral("(Inconnu)"));
    EXPECT_EQ(service->sourceName(-1), QStringLiteral("(Inconnu)"));
}

TEST_F(AcquisitionServiceTest, SourceManagerFailureAndAccessErrors)
{
    auto fake = std::make_unique<FakeTwainComponent>();
    fake->managerFails = true;
    start(std::move(fake), false);
    EXPECT_EQ(service->checkReady(), -1);
    ASSERT_EQ(ui.problems.size(), 1);
    EXPECT_EQ(ui.problems[0].first, TwainProblem::SourceManagerNotLoaded);
    stop();
    ui.problems.clear();

    FakeTwainComponent *f = startFake();
    f->sourceThrows = true;
    int index = 1;
    QString name = QStringLiteral("ScanJet 4850 TWAIN");
    EXPECT_EQ(service->resolveSource(index, name, false), -1);
    EXPECT_EQ(ui.problems, Problems({ { TwainProblem::AccessError, QStringLiteral("source illisible") } }));
}

TEST_F(AcquisitionServiceTest, ResolveByNameThenBySoundAlike)
{
    const struct {
        int index;
        const char *name;
        int result;
        int newIndex;
        const char *newName;
        bool selected;
    } cases[] = {
        { 1, "ScanJet 4850 TWAIN", 1, 1, "ScanJet 4850 TWAIN", true }, // exact at the index
        { 0, "OfficeJet 6000", 1, 2, "OfficeJet 6000", true }, // exact at another index
        { 2, "", 1, 2, "OfficeJet 6000", true }, // no name: the index alone
        { 1, "Scanjet 4850", 1, 1, "ScanJet 4850 TWAIN", false }, // S252 at the index
        { 0, "Scanjet 4850", 1, 1, "ScanJet 4850 TWAIN", false }, // S252 elsewhere
        { 0, "Nikon Coolscan", -1, 0, "Nikon Coolscan", false }, // nothing alike
        { 7, "", -1, 7, "", false }, // index past the list
        { -1, "Whatever", 1, -1, "Whatever", false }, // nothing to look for
    };
    for (const auto &c : cases) {
        startFake();
        int index = c.index;
        QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(service->resolveSource(index, name, false), c.result) << c.name;
        EXPECT_EQ(index, c.newIndex) << c.name;
        EXPECT_EQ(name, QString::fromUtf8(c.newName)) << c.name;
        EXPECT_EQ(service->sourceSelected(), c.selected) << c.name;
        int current = -5;
        QString currentName;
        service->currentSource(current, currentName);
        if (c.selected) {
            EXPECT_EQ(current, c.newIndex) << c.name;
        }
        stop();
    }
    EXPECT_TRUE(ui.problems.isEmpty());
    EXPECT_TRUE(ui.missingAsked.isEmpty());
}

TEST_F(AcquisitionServiceTest, SourceNameAndDetails)
{
    startFake();
    EXPECT_EQ(service->sourceName(1), QStringLiteral("HP ScanJet 4850 TWAIN"));
    EXPECT_EQ(service->sourceName(3), QStringLiteral("(Inconnu)"));
    EXPECT_EQ(service->sourceDetails(3), QStringLiteral("(Inconnu)"));
    EXPECT_EQ(service->sourceDetails(1),
        QStringLiteral("Version du pilote : 2.1,\nVersion : 2.1 build 7,\nCode langue : 2,\n"
                       "Numéro de pays : 33,\nFabricant : HP,\nFamille : Scanner,\n"
                       "Produit : ScanJet 4850 TWAIN."));
}

TEST_F(AcquisitionServiceTest, StoredSourceFoundOnlyBySoundexKeepsTheRegistry)
{
    SaneTestConfig config;
    RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0);
    RegWriteString(TwainKey, QStringLiteral("LibScanner"), QStringLiteral("Frontend Tester"));
    start(std::make_unique<SaneTwainComponent>());
    EXPECT_EQ(general->NumScanner(), 0);
    int index = general->NumScanner();
    QString name = general->LibScanner();
    EXPECT_EQ(service->CheckStoredScanner(index, name), 1);
    EXPECT_TRUE(ui.keepAsked.isEmpty());
    EXPECT_EQ(index, 0);
    EXPECT_EQ(name, QStringLiteral("frontend-tester"));
    EXPECT_EQ(service->sourceName(index), QStringLiteral("Noname frontend-tester"));
    stop();
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("Frontend Tester"));
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 0);
}

TEST_F(AcquisitionServiceTest, MissingStoredScannerAskedAtStartUp)
{
    RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0);
    RegWriteString(TwainKey, QStringLiteral("LibScanner"), QStringLiteral("Coolscan"));
    // Not kept: no scanner for this run, the stored one is kept for the next.
    startFake();
    int index = 0;
    QString name = QStringLiteral("Coolscan");
    EXPECT_EQ(service->CheckStoredScanner(index, name), 0);
    EXPECT_EQ(ui.keepAsked, QStringList({ "Coolscan" }));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(name, QString());
    stop();
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("Coolscan"));

    // Kept after plugging it in: the list is read again and the scanner is found.
    FakeTwainComponent *f = startFake();
    ui.keepAsked.clear();
    ui.keepAnswers = { true };
    ui.onKeep
        = [f] { f->sources << FakeTwainComponent::identity(QStringLiteral("Nikon"), QStringLiteral("Coolscan")); };
    const int enumerations = f->enumerateCalls;
    index = 0;
    name = QStringLiteral("Coolscan");
    EXPECT_EQ(service->CheckStoredScanner(index, name), 1);
    ui.onKeep = nullptr;
    EXPECT_EQ(ui.keepAsked.size(), 1);
    EXPECT_EQ(f->enumerateCalls, enumerations + 1);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(name, QStringLiteral("Coolscan"));
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 3);

    // Kept twice while still missing: asked each time, the list read again each time.
    f = startFake();
    ui.keepAsked.clear();
    ui.keepAnswers = { true, true, false };
    index = 1;
    name = QStringLiteral("Coolscan");
    const int before = f->enumerateCalls;
    EXPECT_EQ(service->CheckStoredScanner(index, name), 0);
    EXPECT_EQ(ui.keepAsked.size(), 3);
    EXPECT_EQ(f->enumerateCalls, before + 2);

    // Nothing stored: nothing asked.
    ui.keepAsked.clear();
    index = -1;
    name.clear();
    EXPECT_EQ(service->CheckStoredScanner(index, name), 1);
    EXPECT_TRUE(ui.keepAsked.isEmpty());
    EXPECT_EQ(index, -1);
}

TEST_F(AcquisitionServiceTest, MissingSourceOffersTheChoice)
{
    FakeTwainComponent *f = startFake();
    f->script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(10, 10, 200) },
        { FakeTwainComponent::Event::Disable } };
    TDibGraphic bmp;
    bool more = true;

    // Give up.
    int index = 0;
    QString name = QStringLiteral("Coolscan");
    ui.missingAnswers = { TwainMissingSourceAction::Abandon };
    EXPECT_EQ(service->acquire(index, name, ttmMemory, false, bmp, more), 0);
    EXPECT_EQ(ui.missingAsked, QStringList({ "Coolscan" }));
    EXPECT_EQ(ui.runs, 0);

    // Retry: the list is read again, still nothing.
    ui.missingAnswers = { TwainMissingSourceAction::Reconnect };
    const int enumerations = f->enumerateCalls;
    EXPECT_NE(service->acquire(index, name, ttmMemory, false, bmp, more), 1);
    EXPECT_EQ(ui.reconnects, 1);
    EXPECT_EQ(f->enumerateCalls, enumerations + 1);
    EXPECT_EQ(ui.problems, Problems({ { TwainProblem::ScannerNotFound, QStringLiteral("Coolscan") } }));
    EXPECT_EQ(ui.runs, 0);

    // Retry after plugging it in: found, then scanned from.
    ui.problems.clear();
    ui.missingAnswers = { TwainMissingSourceAction::Reconnect };
    ui.onReconnect
        = [f] { f->sources << FakeTwainComponent::identity(QStringLiteral("Nikon"), QStringLiteral("Coolscan")); };
    EXPECT_EQ(service->acquire(index, name, ttmMemory, false, bmp, more), 1);
    ui.onReconnect = nullptr;
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(ui.problems.isEmpty());
    f->sources.removeLast();

    // Another scanner: chosen in the selection list, then scanned from.
    index = 0;
    name = QStringLiteral("Coolscan");
    ui.missingAnswers = { TwainMissingSourceAction::SelectOther };
    ui.selections = { 2 };
    EXPECT_EQ(service->acquire(index, name, ttmMemory, false, bmp, more), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(name, QStringLiteral("OfficeJet 6000"));
    EXPECT_EQ(ui.runIndexes.last(), 2);
    EXPECT_EQ(bmp.Width(), 10);
    EXPECT_EQ(bmp.XDotsPerInch(), 200);
    EXPECT_FALSE(more);
    EXPECT_TRUE(service->sourceSelected());
}

TEST_F(AcquisitionServiceTest, PagesAreHandedOutInOrderAndTheChoiceWrittenBack)
{
    FakeTwainComponent *f = startFake();
    f->script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(8, 8, 300) },
        { FakeTwainComponent::Event::Image, FakeTwainComponent::page(9, 9, 300) },
        { FakeTwainComponent::Event::Disable } };
    int index = 2;
    QString name;
    TDibGraphic bmp;
    bool more = false;
    EXPECT_EQ(service->acquire(index, name, ttmMemory, false, bmp, more), 1);
    EXPECT_EQ(service->pageCount(), 2);
    EXPECT_TRUE(more);
    EXPECT_EQ(bmp.Width(), 8);
    EXPECT_EQ(service->getPage(1, bmp, more), 1);
    EXPECT_EQ(bmp.Width(), 9);
    EXPECT_FALSE(more);
    EXPECT_EQ(service->getPage(2, bmp, more), -1);
    EXPECT_EQ(service->getPage(-1, bmp, more), -1);

    // A failed run leaves no page behind.
    f->enableThrows = true;
    EXPECT_EQ(service->acquire(index, name, ttmMemory, false, bmp, more), 0);
    EXPECT_TRUE(ui.runFailed);
    EXPECT_EQ(service->pageCount(), 0);
    EXPECT_FALSE(more);
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 2);
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("OfficeJet 6000"));
}

TEST_F(AcquisitionServiceTest, WriteBackOnlyWhenAskedAndASourceWasChosen)
{
    // Without write-back (as the command line runs it), a selection is not stored.
    start(std::make_unique<FakeTwainComponent>(), false);
    int index = -1;
    QString name;
    ui.selections = { -1 };
    EXPECT_EQ(service->selectSource(index, name, true), 0);
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), -99);

    FakeTwainComponent *f = startFake();
    Q_UNUSED(f);
    ui.selections = { 1 };
    EXPECT_EQ(service->selectSource(index, name, true), 1);
    EXPECT_EQ(name, QStringLiteral("ScanJet 4850 TWAIN"));
    // The settings object asks the service for the current source.
    int current = -5;
    QString currentName;
    service->currentSource(current, currentName);
    EXPECT_EQ(current, 1);
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 1);
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("ScanJet 4850 TWAIN"));
}
