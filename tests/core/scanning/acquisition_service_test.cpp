/*
 * Checks how the acquisition service finds a scanner, scans from it and remembers the choice, with
 * a fake or SANE component below it and a scripted user interface answering its questions. The
 * fixture keeps the registry in an ini file of a temporary directory, so settings outlast stop()
 * and startFake() within a test but do not pass to the next one. A test scripts the answers, calls
 * the service, then looks at the result and at what the interface was asked. The choice is written
 * back when the service is destroyed, so the registry is read after stop(). The interface object
 * lives through the whole test, and its records add up until cleared.
 */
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

// The odd default tells a value that was never written from one stored as an empty string.
QString regString(const QString &name)
{
    const Result<QString> v = RegReadString(TwainKey, name, QStringLiteral("<absent>"));
    EXPECT_TRUE(v.ok());
    return v.ok() ? v.value() : QString();
}

// The default is -99 and not -1, because -1 is the index of an empty ScanSource and could be
// mistaken for a stored choice.
int regInt(const QString &name)
{
    const Result<int> v = RegReadInteger(TwainKey, name, -99);
    EXPECT_TRUE(v.ok());
    return v.ok() ? v.value() : 0;
}

class AcquisitionServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be in place before a service or settings object is made, so that they work on the
        // ini file and not on the user's own settings.
        RegSetBackend(
            xxrkCurrentUser, SettingsRegistryBackend::iniFile(m_dir.filePath(QStringLiteral("registry.ini"))));
    }
    void TearDown() override
    {
        // Comes before the backend is dropped: destroying the service writes to the registry, and
        // that must still go to the ini file.
        stop();
        RegSetBackend(xxrkCurrentUser, nullptr);
    }

    // With `init` false the test calls initialize itself, or leaves it out. The ASSERT inside ends
    // only this helper: the failure is recorded, but the calling test goes on.
    void start(std::unique_ptr<TwainComponent> component, bool init = true)
    {
        service = std::make_unique<AcquisitionService>(std::move(component), ui);
        // Made after the service and released before it, since the settings object asks the
        // service for the current source.
        general = std::make_unique<AppSettings>();
        if (init) {
            ASSERT_TRUE(service
                            ->initialize(
                                QStringLiteral("Vellumio"), QStringLiteral("Vellumio"), QStringLiteral("1.0.0.1"), true)
                            .ok());
        }
    }
    // Program end: the settings object goes first, then the service writes back.
    void stop()
    {
        general.reset();
        service.reset();
    }
    // The tests count on this order: 0 is the Perfection, 1 the ScanJet, 2 the OfficeJet, and a
    // scanner added later gets 3. The returned pointer does not own the component; it dangles
    // after stop(), so it has to be fetched again from each start.
    FakeTwainComponent *startFake()
    {
        auto fake = std::make_unique<FakeTwainComponent>();
        FakeTwainComponent *raw = fake.get();
        // The blank after the first "HP " is deliberate: the service must show "HP ScanJet 4850
        // TWAIN" with a single blank.
        raw->sources = { FakeTwainComponent::identity(QStringLiteral("Acme"), QStringLiteral("Perfection 4490")),
            FakeTwainComponent::identity(QStringLiteral("HP "), QStringLiteral("ScanJet 4850 TWAIN")),
            FakeTwainComponent::identity(QStringLiteral("HP"), QStringLiteral("OfficeJet 6000")) };
        start(std::move(fake));
        return raw;
    }

    // Members are destroyed in reverse order, so the settings object and the service go before the
    // interface and the directory they use.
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
    // Called here and not through start(), which would assert success.
    const Outcome init
        = service->initialize(QStringLiteral("Vellumio"), QStringLiteral("Vellumio"), QStringLiteral("1.0.0.1"), true);
    ASSERT_FALSE(init.ok());
    EXPECT_EQ(init.kind(), FailureKind::Unavailable);
    EXPECT_TRUE(init.detail().contains(QStringLiteral("libsane-absent.so.9"))) << init.detail().toStdString();
    ASSERT_EQ(ui.problems.size(), 1);
    EXPECT_EQ(ui.problems[0].first, TwainProblem::LibraryNotLoaded);
    EXPECT_TRUE(ui.problems[0].second.contains(QStringLiteral("libsane-absent.so.9")))
        << ui.problems[0].second.toStdString();
    // After a failed start the name lookup still answers, with a placeholder, for a plausible
    // index and for a negative one.
    EXPECT_EQ(service->sourceName(0), QStringLiteral("(Inconnu)"));
    EXPECT_EQ(service->sourceName(-1), QStringLiteral("(Inconnu)"));
}

TEST_F(AcquisitionServiceTest, SourceManagerFailureAndAccessErrors)
{
    auto fake = std::make_unique<FakeTwainComponent>();
    // The library itself loads; only the step after it fails, which must be reported as a
    // different problem.
    fake->managerFails = true;
    start(std::move(fake), false);
    const Outcome ready = service->checkReady();
    ASSERT_FALSE(ready.ok());
    EXPECT_EQ(ready.kind(), FailureKind::Unavailable);
    ASSERT_EQ(ui.problems.size(), 1);
    EXPECT_EQ(ui.problems[0].first, TwainProblem::SourceManagerNotLoaded);
    stop();
    // The interface outlives the service, so the first half's report would otherwise be counted in
    // the second.
    ui.problems.clear();

    FakeTwainComponent *f = startFake();
    // Set after the start, so that initialization succeeds and only reading a source throws. The
    // service must turn the exception into a DeviceError carrying the same text.
    f->sourceThrows = true;
    const Result<ScanSource> found = service->resolveSource({ 1, QStringLiteral("ScanJet 4850 TWAIN") }, false);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.kind(), FailureKind::DeviceError);
    EXPECT_EQ(found.detail(), QStringLiteral("source illisible"));
    EXPECT_EQ(ui.problems, Problems({ { TwainProblem::AccessError, QStringLiteral("source illisible") } }));
}

TEST_F(AcquisitionServiceTest, ResolveByNameThenBySoundAlike)
{
    // The first two fields are the wanted source and the rest is the expected outcome. `selected`
    // says whether resolving also made the source current, which a match by sound must not do.
    // `newIndex` and `newName` are not looked at when `found` is false.
    const struct {
        int index;
        const char *name;
        bool found;
        int newIndex;
        const char *newName;
        bool selected;
    } cases[] = {
        { 1, "ScanJet 4850 TWAIN", true, 1, "ScanJet 4850 TWAIN", true }, // exact at the index
        { 0, "OfficeJet 6000", true, 2, "OfficeJet 6000", true }, // exact at another index
        { 2, "", true, 2, "OfficeJet 6000", true }, // no name: the index alone
        { 1, "Scanjet 4850", true, 1, "ScanJet 4850 TWAIN", false }, // S252 at the index
        { 0, "Scanjet 4850", true, 1, "ScanJet 4850 TWAIN", false }, // S252 elsewhere
        { 0, "Nikon Coolscan", false, 0, "", false }, // nothing alike
        { 7, "", false, 0, "", false }, // index past the list
        { -1, "Whatever", true, -1, "Whatever", false }, // nothing to look for
    };
    for (const auto &c : cases) {
        startFake();
        // Read before resolving, so that the cases that select nothing have a value to be compared
        // with.
        const ScanSource stored = service->currentSource();
        const Result<ScanSource> found = service->resolveSource({ c.index, QString::fromUtf8(c.name) }, false);
        ASSERT_EQ(found.ok(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(found->index, c.newIndex) << c.name;
            EXPECT_EQ(found->name, QString::fromUtf8(c.newName)) << c.name;
        } else {
            EXPECT_EQ(found.kind(), FailureKind::NotFound) << c.name;
            // The detail is the wanted name as given, so it is empty for the case that has only an
            // index.
            EXPECT_EQ(found.detail(), QString::fromUtf8(c.name)) << c.name;
        }
        EXPECT_EQ(service->sourceSelected(), c.selected) << c.name;
        // Found by index or name, the source becomes the current one; otherwise it stays.
        const ScanSource current = service->currentSource();
        if (c.selected) {
            EXPECT_EQ(current, *found) << c.name;
        } else {
            EXPECT_EQ(current, stored) << c.name;
        }
        // A new service for each case keeps a selection from carrying over into the next.
        stop();
    }
    // A source that cannot be found shows only in the result here; telling or asking the user is
    // left to the callers of resolveSource.
    EXPECT_TRUE(ui.problems.isEmpty());
    EXPECT_TRUE(ui.missingAsked.isEmpty());
}

TEST_F(AcquisitionServiceTest, SourceNameAndDetails)
{
    startFake();
    EXPECT_EQ(service->sourceName(1), QStringLiteral("HP ScanJet 4850 TWAIN"));
    // Three sources exist, so 3 is the first index past the list.
    EXPECT_EQ(service->sourceName(3), QStringLiteral("(Inconnu)"));
    EXPECT_EQ(service->sourceDetails(3), QStringLiteral("(Inconnu)"));
    // The figures come from FakeTwainComponent::identity: major 2 and minor 1 give "2.1", then
    // language 2 and country 33.
    EXPECT_EQ(service->sourceDetails(1),
        QStringLiteral("Version du pilote : 2.1,\nVersion : 2.1 build 7,\nCode langue : 2,\n"
                       "Numéro de pays : 33,\nFabricant : HP,\nFamille : Scanner,\n"
                       "Produit : ScanJet 4850 TWAIN."));
}

TEST_F(AcquisitionServiceTest, StoredSourceFoundOnlyBySoundexKeepsTheRegistry)
{
    SaneTestConfig config;
    // Written before start(), as a previous run would have left it.
    ASSERT_TRUE(RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0).ok());
    ASSERT_TRUE(RegWriteString(TwainKey, QStringLiteral("LibScanner"), QStringLiteral("Frontend Tester")).ok());
    start(std::make_unique<SaneTwainComponent>());
    EXPECT_EQ(general->NumScanner(), 0);
    const Result<ScanSource> found = service->checkStoredScanner({ general->NumScanner(), general->LibScanner() });
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(ui.keepAsked.isEmpty());
    EXPECT_EQ(found->index, 0);
    // The stored name differs in capitals and in the hyphen, so only the sound matches. The caller
    // gets the real name to work with, while the registry must keep the old spelling after stop().
    EXPECT_EQ(found->name, QStringLiteral("frontend-tester"));
    EXPECT_EQ(service->sourceName(found->index), QStringLiteral("Noname frontend-tester"));
    stop();
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("Frontend Tester"));
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 0);
}

TEST_F(AcquisitionServiceTest, MissingStoredScannerAskedAtStartUp)
{
    ASSERT_TRUE(RegWriteInteger(TwainKey, QStringLiteral("NumScanner"), 0).ok());
    ASSERT_TRUE(RegWriteString(TwainKey, QStringLiteral("LibScanner"), QStringLiteral("Coolscan")).ok());
    // Not kept: no scanner for this run, the stored one is kept for the next.
    startFake();
    // Index 0 does exist, but it is the Perfection 4490. The name decides, so that scanner must
    // not be taken in place of the wanted one.
    const ScanSource coolscan { 0, QStringLiteral("Coolscan") };
    Result<ScanSource> found = service->checkStoredScanner(coolscan);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.kind(), FailureKind::NotFound);
    EXPECT_EQ(ui.keepAsked, QStringList({ "Coolscan" }));
    stop();
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("Coolscan"));

    // Kept after plugging it in: the list is read again and the scanner is found.
    FakeTwainComponent *f = startFake();
    ui.keepAsked.clear();
    ui.keepAnswers = { true };
    // Plays the user plugging the scanner in while the question is on screen. It has to happen
    // there, after the first search has failed and before the list is read again.
    ui.onKeep
        = [f] { f->sources << FakeTwainComponent::identity(QStringLiteral("Nikon"), QStringLiteral("Coolscan")); };
    const int enumerations = f->enumerateCalls;
    found = service->checkStoredScanner(coolscan);
    // The hook holds `f`, which dies at stop(), while the interface lives on.
    ui.onKeep = nullptr;
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(ui.keepAsked.size(), 1);
    EXPECT_EQ(f->enumerateCalls, enumerations + 1);
    // The new scanner was appended to the list, so its index is 3 and no longer the stored 0.
    EXPECT_EQ(*found, ScanSource({ 3, QStringLiteral("Coolscan") }));
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 3);

    // Kept twice while still missing: asked each time, the list read again each time.
    f = startFake();
    ui.keepAsked.clear();
    // Two yes answers give two new readings of the list; the no ends the loop without another,
    // hence three questions but only two enumerations.
    ui.keepAnswers = { true, true, false };
    const int before = f->enumerateCalls;
    EXPECT_FALSE(service->checkStoredScanner({ 1, QStringLiteral("Coolscan") }).ok());
    EXPECT_EQ(ui.keepAsked.size(), 3);
    EXPECT_EQ(f->enumerateCalls, before + 2);

    // Nothing stored: nothing asked.
    ui.keepAsked.clear();
    found = service->checkStoredScanner(ScanSource {});
    ASSERT_TRUE(found.ok());
    EXPECT_TRUE(ui.keepAsked.isEmpty());
    // Having no stored scanner counts as success, so the caller must look at the index to know
    // that there is none.
    EXPECT_EQ(found->index, -1);
}

TEST_F(AcquisitionServiceTest, MissingSourceOffersTheChoice)
{
    FakeTwainComponent *f = startFake();
    // The fake does not use its script up, so each run below that reaches the scanner gets this
    // same single page.
    f->script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(10, 10, 200) },
        { FakeTwainComponent::Event::Disable } };
    const ScanSource coolscan { 0, QStringLiteral("Coolscan") };

    // Give up: the wanted scanner stays the one wanted.
    ui.missingAnswers = { TwainMissingSourceAction::Abandon };
    AcquisitionRun run = service->acquire(coolscan, ttmMemory, false);
    ASSERT_FALSE(run.firstPage.ok());
    EXPECT_EQ(run.firstPage.kind(), FailureKind::Refused);
    // The caller gets the wanted source back unchanged, so giving up once does not forget the
    // scanner.
    EXPECT_EQ(run.source, coolscan);
    EXPECT_EQ(ui.missingAsked, QStringList({ "Coolscan" }));
    EXPECT_EQ(ui.runs, 0);

    // Retry: the list is read again, still nothing.
    ui.missingAnswers = { TwainMissingSourceAction::Reconnect };
    const int enumerations = f->enumerateCalls;
    run = service->acquire(coolscan, ttmMemory, false);
    ASSERT_FALSE(run.firstPage.ok());
    EXPECT_EQ(run.firstPage.kind(), FailureKind::NotFound);
    EXPECT_EQ(run.source, coolscan);
    EXPECT_EQ(ui.reconnects, 1);
    EXPECT_EQ(f->enumerateCalls, enumerations + 1);
    // One retry that finds nothing ends in a report to the user and a NotFound result.
    EXPECT_EQ(ui.problems, Problems({ { TwainProblem::ScannerNotFound, QStringLiteral("Coolscan") } }));
    EXPECT_EQ(ui.runs, 0);

    // Retry after plugging it in: found, then scanned from.
    ui.problems.clear();
    ui.missingAnswers = { TwainMissingSourceAction::Reconnect };
    ui.onReconnect
        = [f] { f->sources << FakeTwainComponent::identity(QStringLiteral("Nikon"), QStringLiteral("Coolscan")); };
    run = service->acquire(coolscan, ttmMemory, false);
    ui.onReconnect = nullptr;
    EXPECT_TRUE(run.firstPage.ok());
    EXPECT_EQ(run.source, ScanSource({ 3, QStringLiteral("Coolscan") }));
    EXPECT_TRUE(ui.problems.isEmpty());
    // Unplugs it again, so that the next two cases start from a missing scanner.
    f->sources.removeLast();

    // Another scanner, but the selection list cancelled: no scanner any more.
    ui.missingAnswers = { TwainMissingSourceAction::SelectOther };
    // -1 is the selection list being cancelled.
    ui.selections = { -1 };
    run = service->acquire(coolscan, ttmMemory, false);
    ASSERT_FALSE(run.firstPage.ok());
    EXPECT_EQ(run.firstPage.kind(), FailureKind::Cancelled);
    // Unlike giving up, cancelling here empties the source: the user had already let go of the
    // wanted scanner.
    EXPECT_EQ(run.source, ScanSource {});

    // Another scanner: chosen in the selection list, then scanned from.
    ui.missingAnswers = { TwainMissingSourceAction::SelectOther };
    ui.selections = { 2 };
    run = service->acquire(coolscan, ttmMemory, false);
    ASSERT_TRUE(run.firstPage.ok());
    EXPECT_EQ(run.source, ScanSource({ 2, QStringLiteral("OfficeJet 6000") }));
    EXPECT_EQ(ui.runIndexes.last(), 2);
    EXPECT_EQ(run.firstPage->page.Width(), 10);
    // The image stores dots per metre, so 200 dpi becomes 7874, which is 199.9996 dpi on the way
    // back and must be rounded to 200.
    EXPECT_EQ(run.firstPage->page.XDotsPerInch(), 200);
    EXPECT_FALSE(run.firstPage->morePages);
    EXPECT_TRUE(service->sourceSelected());
}

TEST_F(AcquisitionServiceTest, PagesAreHandedOutInOrderAndTheChoiceWrittenBack)
{
    FakeTwainComponent *f = startFake();
    // The widths 8 and 9 tell the two pages apart.
    f->script = { { FakeTwainComponent::Event::Image, FakeTwainComponent::page(8, 8, 300) },
        { FakeTwainComponent::Event::Image, FakeTwainComponent::page(9, 9, 300) },
        { FakeTwainComponent::Event::Disable } };
    // Without a name the index alone decides, and the run returns the name filled in.
    const ScanSource wanted { 2, QString() };
    AcquisitionRun run = service->acquire(wanted, ttmMemory, false);
    ASSERT_TRUE(run.firstPage.ok());
    EXPECT_EQ(run.source, ScanSource({ 2, QStringLiteral("OfficeJet 6000") }));
    EXPECT_EQ(service->pageCount(), 2);
    EXPECT_TRUE(run.firstPage->morePages);
    EXPECT_EQ(run.firstPage->page.Width(), 8);
    // Pages count from 0, and page 0 was already handed out as firstPage.
    const Result<AcquiredPage> second = service->getPage(1);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->page.Width(), 9);
    EXPECT_FALSE(second->morePages);
    // One past the last page and one before the first: both must give a plain NotFound.
    for (int past : { 2, -1 }) {
        const Result<AcquiredPage> none = service->getPage(past);
        ASSERT_FALSE(none.ok()) << past;
        EXPECT_EQ(none.kind(), FailureKind::NotFound) << past;
    }

    // A failed run leaves no page behind, and the source it was to scan from stays.
    f->enableThrows = true;
    run = service->acquire(wanted, ttmMemory, false);
    ASSERT_FALSE(run.firstPage.ok());
    EXPECT_EQ(run.firstPage.kind(), FailureKind::DeviceError);
    EXPECT_EQ(run.source, ScanSource({ 2, QStringLiteral("OfficeJet 6000") }));
    EXPECT_TRUE(ui.runFailed);
    // The two pages of the earlier run must be gone as well, or they could pass for the result of
    // this one.
    EXPECT_EQ(service->pageCount(), 0);
    EXPECT_FALSE(service->getPage(0).ok());
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 2);
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("OfficeJet 6000"));
}

TEST_F(AcquisitionServiceTest, WriteBackOnlyWhenAskedAndASourceWasChosen)
{
    // Without write-back (as the command line runs it), a selection is not stored.
    start(std::make_unique<FakeTwainComponent>(), false);
    ui.selections = { -1 };
    const Result<ScanSource> cancelled = service->selectSource(ScanSource {}, true);
    ASSERT_FALSE(cancelled.ok());
    EXPECT_EQ(cancelled.kind(), FailureKind::Cancelled);
    stop();
    // -99 means that the value was never created, not merely left unchanged.
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), -99);

    startFake();
    ui.selections = { 1 };
    const Result<ScanSource> chosen = service->selectSource(ScanSource {}, true);
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(*chosen, ScanSource({ 1, QStringLiteral("ScanJet 4850 TWAIN") }));
    // The settings object asks the service for the current source.
    EXPECT_EQ(service->currentSource(), *chosen);
    // Needed before the registry is read, since the choice is stored only as the service ends.
    stop();
    EXPECT_EQ(regInt(QStringLiteral("NumScanner")), 1);
    EXPECT_EQ(regString(QStringLiteral("LibScanner")), QStringLiteral("ScanJet 4850 TWAIN"));
}
