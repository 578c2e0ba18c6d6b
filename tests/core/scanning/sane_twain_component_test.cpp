/*
 * Drives the SANE component through whole acquisitions on SANE's virtual test devices. A test sets
 * up the configuration, loads the library, the source manager and a source, then enables the
 * source; a scripted user interface answers the settings dialog, and pages, errors and the closing
 * disable come back to a recorder through the event loop. Loaded and ScanRun bundle these steps.
 * Some tests work one level lower, on the device wrapper and the words it classifies. The last
 * ones hold the device listing back to check which thread reads it and that no two SANE calls
 * overlap.
 */
#include "core/scanning/sane_twain_component.h"

#include "core/scanning/sane_api.h"
#include "core/scanning/sane_device.h"
#include "core/scanning/scanning_test_support.h"
#include "core/scanning/twain_settings_store.h"
#include "support/result_assert.h"
#include "support/run_past.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

using namespace scantest;

namespace {

// QImage keeps whole dots per metre, so the result must be rounded: 300 dpi is stored as 11811,
// which gives back 299.9994.
int dpiOf(const QImage &img)
{
    return qRound(img.dotsPerMeterX() * 0.0254);
}

// A loaded component with its source manager and source `index` open.
struct Loaded {
    // The SANE configuration must already be in place when this runs, so tests declare it first.
    explicit Loaded(int index = 0)
    {
        EXPECT_TRUE(succeeded(component.loadLibrary()));
        EXPECT_TRUE(succeeded(component.loadSourceManager()));
        component.setTemporaryFolder(temp.path());
        EXPECT_TRUE(succeeded(component.loadSource(index)));
    }
    // Declared before the component so that it is destroyed after it, and the folder outlives its
    // user.
    QTemporaryDir temp;
    SaneTwainComponent component;
};

// Runs one acquisition with the given settings answered in the source's dialog.
struct ScanRun {
    // The recorder is built before the source is enabled, so no event is missed. The run is waited
    // for inside this constructor, which is why callers can pass lambdas that capture by reference
    // and why the scripted interface is needed only until its end.
    ScanRun(Loaded &l, const std::function<void(ScanSettings &)> &set, TwainTransferMode mode = ttmMemory)
        : recorder(l.component)
    {
        ui.onSettings = [set](ScanSettings &s) {
            set(s);
            return true;
        };
        TwainScopedUserInterface installed(&ui);
        l.component.setTransferMode(mode);
        l.component.enableSource(true);
        // False when no disable came in time, in which case the recorded pages may be incomplete.
        finished = recorder.waitForDisable();
    }
    ScriptedTwainUi ui;
    EventRecorder recorder;
    bool finished = false;
};

} // namespace

TEST(SaneTwainComponent, MissingLibraryIsReportedWithoutStopping)
{
    SaneTwainComponent component(QStringLiteral("libsane-absent.so.9"));
    const Outcome library = component.loadLibrary();
    ASSERT_FALSE(library);
    EXPECT_EQ(library.kind(), FailureKind::Unavailable) << failureKindName(library.kind());
    EXPECT_TRUE(library.detail().contains(QStringLiteral("libsane-absent.so.9"))) << library.detail().toStdString();
    EXPECT_FALSE(component.isLibraryLoaded());
    // Asking for the manager after a failed load gives the same failure again, message included,
    // and leaves an empty list. Reading a source by index throws instead of returning an empty
    // identity.
    const Outcome manager = component.loadSourceManager();
    ASSERT_FALSE(manager);
    EXPECT_EQ(manager.kind(), FailureKind::Unavailable) << failureKindName(manager.kind());
    EXPECT_EQ(manager.detail(), library.detail());
    EXPECT_EQ(component.sourceCount(), 0);
    EXPECT_THROW(component.source(0), TwainException);
}

TEST(SaneTwainComponent, ListsTheTestDevicesWithTheirIdentity)
{
    SaneTestConfig config;
    SaneTwainComponent component;
    ASSERT_TRUE(succeeded(component.loadLibrary()));
    EXPECT_EQ(component.sourceCount(), 0); // no source manager yet
    ASSERT_TRUE(succeeded(component.loadSourceManager()));
    ASSERT_EQ(component.sourceCount(), 2);
    const TwainIdentity id = component.source(1);
    EXPECT_EQ(id.deviceName, QStringLiteral("test:1"));
    EXPECT_EQ(id.manufacturer, QStringLiteral("Noname"));
    EXPECT_EQ(id.productName, QStringLiteral("frontend-tester"));
    EXPECT_EQ(id.productFamily, QStringLiteral("virtual device"));
    EXPECT_EQ(id.displayName(), QStringLiteral("Noname frontend-tester"));
    EXPECT_EQ(id.majorNum, 1);
    EXPECT_TRUE(id.versionInfo.startsWith(QStringLiteral("1."))) << id.versionInfo.toStdString();
}

TEST(SaneTwainComponent, NoDeviceAtAll)
{
    // The second list names the backends, and a lone comment line names none.
    SaneTestConfig config({}, { QStringLiteral("# nothing") });
    SaneTwainComponent component;
    // loadLibrary() is not called here: the manager takes care of it. An empty device list counts
    // as success, and the failure comes only when a source is opened.
    ASSERT_TRUE(succeeded(component.loadSourceManager()));
    EXPECT_EQ(component.sourceCount(), 0);
    const Outcome loaded = component.loadSource(0);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.kind(), FailureKind::NotFound) << failureKindName(loaded.kind());
    EXPECT_EQ(loaded.detail(), QStringLiteral("Source n° 0 inexistante."));
}

TEST(SaneTwainComponent, FlatbedA4ColourPageWithItsResolution)
{
    SaneTestConfig config;
    Loaded l;
    ScanRun run(l, [](ScanSettings &s) {
        s.colorMode = ScanColorMode::Color;
        s.resolution = 300;
        s.paperSource = ScanPaperSource::Flatbed;
        s.areaMm = QRectF(0, 0, 210, 297);
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.recorder.order, QStringList({ "image", "disable" }));
    ASSERT_EQ(run.recorder.images.size(), 1);
    const QImage &page = run.recorder.images[0];
    EXPECT_EQ(page.format(), QImage::Format_RGB888);
    EXPECT_EQ(page.size(), QSize(a4Width(300), a4Height(300)));
    EXPECT_EQ(dpiOf(page), 300);
    EXPECT_GT(run.recorder.progressEvents, 0);
    // The device's own options were shown to the user.
    ASSERT_EQ(run.ui.shownOptions.size(), 1);
    const ScanDeviceOptions &o = run.ui.shownOptions[0];
    EXPECT_TRUE(o.colorModes.contains(ScanColorMode::BlackWhite));
    EXPECT_EQ(o.paperSources, QList<ScanPaperSource>({ ScanPaperSource::Flatbed, ScanPaperSource::Feeder }));
    // The device accepts up to 400 x 400 mm, more than the A4 area asked for, so the page size
    // checked above comes from the settings and not from the device's limit.
    EXPECT_EQ(o.maxAreaMm, QRectF(0, 0, 400, 400));
}

TEST(SaneTwainComponent, ModesGiveTheirFormatAndResolution)
{
    SaneTestConfig config;
    const struct {
        ScanColorMode mode;
        int dpi;
        QImage::Format format;
    } cases[] = {
        { ScanColorMode::BlackWhite, 150, QImage::Format_Mono },
        { ScanColorMode::Gray, 100, QImage::Format_Grayscale8 },
        { ScanColorMode::Color, 75, QImage::Format_RGB888 },
    };
    for (const auto &c : cases) {
        Loaded l;
        ScanRun run(l, [&](ScanSettings &s) {
            s.colorMode = c.mode;
            s.resolution = c.dpi;
            s.paperSource = ScanPaperSource::Flatbed;
        });
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.recorder.images.size(), 1);
        const QImage &page = run.recorder.images[0];
        EXPECT_EQ(page.format(), c.format) << c.dpi;
        // This test sets no area, so A4 is what the settings hold when the dialog opens, although
        // the device could scan more.
        EXPECT_EQ(page.size(), QSize(a4Width(c.dpi), a4Height(c.dpi))) << c.dpi;
        EXPECT_EQ(dpiOf(page), c.dpi);
    }
}

TEST(SaneTwainComponent, TransferModesGiveIdenticalPages)
{
    SaneTestConfig config;
    for (ScanColorMode mode : { ScanColorMode::Color, ScanColorMode::Gray, ScanColorMode::BlackWhite }) {
        QList<QImage> pages;
        for (TwainTransferMode transfer : { ttmMemory, ttmFile, ttmNative }) {
            // Each transfer mode gets its own component and temporary folder. The folder must be
            // looked at inside the loop, since it is deleted together with `l`.
            Loaded l;
            ScanRun run(
                l,
                [&](ScanSettings &s) {
                    s.colorMode = mode;
                    s.resolution = 75;
                    s.paperSource = ScanPaperSource::Flatbed;
                },
                transfer);
            ASSERT_TRUE(run.finished);
            ASSERT_EQ(run.recorder.images.size(), 1);
            pages << run.recorder.images[0];
            // The file mode leaves no temporary file behind.
            EXPECT_TRUE(QDir(l.temp.path()).entryList(QDir::Files).isEmpty());
        }
        EXPECT_EQ(pages[0], pages[1]) << "file mode, colour mode " << int(mode);
        EXPECT_EQ(pages[0], pages[2]) << "native mode, colour mode " << int(mode);
        // Comparing two images covers size, format and pixels but not the resolution, so the file
        // and native pages need this check of their own.
        EXPECT_EQ(dpiOf(pages[1]), 75);
        EXPECT_EQ(dpiOf(pages[2]), 75);
    }
}

TEST(SaneTwainComponent, ThreePassColourEqualsOnePass)
{
    QList<QImage> pages;
    for (bool threePass : { false, true }) {
        // The option is part of the configuration, so each value needs a new one, made before the
        // components that load it.
        SaneTestConfig config(threePass ? QStringList { QStringLiteral("three-pass true") } : QStringList {});
        for (TwainTransferMode transfer : { ttmMemory, ttmFile }) {
            Loaded l;
            ScanRun run(
                l,
                [](ScanSettings &s) {
                    s.colorMode = ScanColorMode::Color;
                    s.resolution = 50;
                    s.paperSource = ScanPaperSource::Flatbed;
                },
                transfer);
            ASSERT_TRUE(run.finished);
            ASSERT_EQ(run.recorder.images.size(), 1);
            pages << run.recorder.images[0];
        }
    }
    // There are four pages: one pass by memory and by file, then three passes by memory and by
    // file. In three passes each colour comes as a frame of its own, and the finished page must
    // not show it.
    for (int i = 1; i < pages.size(); ++i)
        EXPECT_EQ(pages[0], pages[i]) << i;
}

TEST(SaneTwainComponent, FeederDeliversItsTenPagesThenDisables)
{
    SaneTestConfig config;
    Loaded l;
    ScanRun run(l, [](ScanSettings &s) {
        s.colorMode = ScanColorMode::Gray;
        s.resolution = 50;
        s.paperSource = ScanPaperSource::Feeder;
    });
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.recorder.images.size(), 10);
    EXPECT_EQ(run.recorder.order.last(), QStringLiteral("disable"));
    EXPECT_EQ(run.recorder.order.count(QStringLiteral("image")), 10);
    EXPECT_TRUE(run.ui.notices.isEmpty());
}

TEST(SaneTwainComponent, SourceReportsCancelErrorOrEmptyFeeder)
{
    const struct {
        const char *status;
        QStringList order;
        // The SANE status number expected with the error, 6 for a jam and 9 for an input/output
        // error; 0 means that no error is expected.
        int additional;
        bool message;
    } cases[] = {
        { "SANE_STATUS_CANCELLED", { "cancel", "disable" }, 0, false },
        { "SANE_STATUS_JAMMED", { "error", "disable" }, 6, false },
        { "SANE_STATUS_IO_ERROR", { "error", "disable" }, 9, false },
        { "SANE_STATUS_NO_DOCS", { "disable" }, 0, true },
    };
    for (const auto &c : cases) {
        // Makes the test backend return this status from its reads, so the run ends before a page
        // is complete.
        SaneTestConfig config({ QStringLiteral("read-status-code \"%1\"").arg(QLatin1String(c.status)) });
        Loaded l;
        ScanRun run(l, [](ScanSettings &s) {
            s.resolution = 50;
            s.paperSource = ScanPaperSource::Feeder;
        });
        ASSERT_TRUE(run.finished) << c.status;
        EXPECT_EQ(run.recorder.order, c.order) << c.status;
        EXPECT_TRUE(run.recorder.images.isEmpty()) << c.status;
        if (c.additional) {
            ASSERT_EQ(run.recorder.errors.size(), 1);
            EXPECT_EQ(run.recorder.errors[0], qMakePair(1, c.additional)) << c.status;
        }
        // Missing paper raises neither cancel nor error: the user gets a notice and the run just
        // ends.
        EXPECT_EQ(run.ui.notices, c.message ? QList<TwainNotice> { TwainNotice::EmptyFeeder } : QList<TwainNotice>())
            << c.status;
    }
}

TEST(SaneTwainComponent, ClosingTheSettingsDisablesWithoutPage)
{
    SaneTestConfig config;
    Loaded l;
    ScriptedTwainUi ui;
    // Returning false is the user closing the dialog. No cancel event follows, unlike the case
    // where the device itself reports a cancel.
    ui.onSettings = [](ScanSettings &) { return false; };
    TwainScopedUserInterface installed(&ui);
    EventRecorder recorder(l.component);
    l.component.enableSource(true);
    ASSERT_TRUE(recorder.waitForDisable());
    EXPECT_EQ(recorder.order, QStringList({ "disable" }));
}

TEST(SaneTwainComponent, StoppingDuringASlowPageReturnsPromptlyAndDropsLateEvents)
{
    // About 40 ms per 4 KiB: an A4 colour page at 100 dpi would take minutes.
    SaneTestConfig config({ QStringLiteral("read-limit true"), QStringLiteral("read-limit-size 4096"),
        QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 40000") });
    Loaded l;
    ScriptedTwainUi ui;
    ui.onSettings = [](ScanSettings &s) {
        s.colorMode = ScanColorMode::Color;
        s.resolution = 100;
        return true;
    };
    TwainScopedUserInterface installed(&ui);
    EventRecorder recorder(l.component);
    l.component.enableSource(true);
    // Waits until data is flowing, so that the stop falls inside a page and not before the reader
    // has started.
    ASSERT_TRUE(QTest::qWaitFor([&recorder] { return recorder.progressEvents > 0; }, 60000));
    l.component.disableSource();
    // The reader has ended: what it posted before is queued, and none of it may come through.
    testenv::runPast(100);
    // A stop made by the caller sends no disable event, so code that calls disableSource() must
    // not wait for one.
    EXPECT_EQ(recorder.disables, 0);
    EXPECT_TRUE(recorder.images.isEmpty());
    // The component can run again afterwards. A reader that had not stopped within the
    // component's own deadline would have been abandoned with its device, and every source
    // refused from then on.
    ASSERT_TRUE(succeeded(l.component.loadSource(0)));
}

TEST(SaneTwainComponent, AcceptedSettingsAreRememberedPerSource)
{
    SaneTestConfig config;
    {
        // The first component is destroyed at the end of this block, so what the second one shows
        // must come from stored settings and not from its memory.
        Loaded l;
        ScanRun run(l, [](ScanSettings &s) {
            s.colorMode = ScanColorMode::Gray;
            s.resolution = 60;
            s.areaMm = QRectF(10, 20, 50, 40);
            s.paperSource = ScanPaperSource::Flatbed;
        });
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.recorder.images.size(), 1);
        // The area is honoured: 50 x 40 mm at 60 dpi.
        EXPECT_EQ(run.recorder.images[0].size(), QSize(int(50 / 25.4 * 60), int(40 / 25.4 * 60)));
    }
    Loaded l;
    // The handler changes nothing, so the remembered values are accepted just as they are shown.
    ScanRun again(l, [](ScanSettings &) {});
    ASSERT_EQ(again.ui.shownSettings.size(), 1);
    const ScanSettings &shown = again.ui.shownSettings[0];
    EXPECT_EQ(shown.colorMode, ScanColorMode::Gray);
    EXPECT_EQ(shown.resolution, 60);
    EXPECT_EQ(shown.areaMm, QRectF(10, 20, 50, 40));
    // Without the dialog the same values are used.
    EventRecorder recorder(l.component);
    ASSERT_TRUE(succeeded(l.component.loadSource(0)));
    // ScanRun installed its scripted interface only for its own run, so nothing answers a dialog
    // here. The gray page below agrees with the stored mode.
    l.component.enableSource(false);
    ASSERT_TRUE(recorder.waitForDisable());
    ASSERT_EQ(recorder.images.size(), 1);
    EXPECT_EQ(recorder.images[0].format(), QImage::Format_Grayscale8);
}

TEST(SaneDevice, IntegerResolutionAndBrightnessOfAnotherBackend)
{
    // The pnm backend keeps its resolution as an integer and has brightness and contrast.
    SaneTestConfig config({}, { QStringLiteral("pnm") });
    SaneApi api;
    ASSERT_TRUE(succeeded(api.load()));
    SANE_Int version = 0;
    ASSERT_EQ(api.init(&version, nullptr), SANE_STATUS_GOOD);
    {
        // The block destroys the device before api.exit(), because a SANE handle is no longer
        // valid once the library has been left.
        SaneDevice device(api, QStringLiteral("pnm:0"));
        ASSERT_TRUE(succeeded(device.open()));
        const ScanDeviceOptions o = device.options();
        EXPECT_TRUE(o.resolutions.contains(150.0));
        EXPECT_TRUE(o.hasBrightness);
        EXPECT_EQ(o.brightnessMin, -100);
        EXPECT_EQ(o.brightnessMax, 100);
        ScanSettings s = device.currentSettings();
        s.resolution = 152; // not offered: the nearest value is taken
        s.brightness = 25;
        ASSERT_TRUE(succeeded(device.apply(s)));
        // 152 becomes 150, the nearest value on offer, on both axes. The checks ask the device
        // again and do not look at `s`, which still holds 152.
        double x = 0, y = 0;
        device.resolution(x, y);
        EXPECT_EQ(x, 150);
        EXPECT_EQ(y, 150);
        EXPECT_EQ(device.currentSettings().brightness, 25);
    }
    api.exit();
}

TEST(SaneDevice, ClassifiesTheWordsOfDevices)
{
    const struct {
        const char *value;
        bool known;
        ScanColorMode mode;
    } modes[] = {
        { "Color", true, ScanColorMode::Color },
        { "Gray", true, ScanColorMode::Gray },
        { "Lineart", true, ScanColorMode::BlackWhite },
        { "Binary", true, ScanColorMode::BlackWhite },
        { "Color Lineart", false, ScanColorMode::Color },
        { "Infrared", false, ScanColorMode::Color },
    };
    // A value that names two modes at once, such as "Color Lineart", is refused rather than
    // decided by one of its words. When the answer is false the mode is not compared, so that
    // column has no meaning for those rows.
    for (const auto &m : modes) {
        ScanColorMode mode = ScanColorMode::Color;
        EXPECT_EQ(classifyColorMode(QString::fromLatin1(m.value), mode), m.known) << m.value;
        if (m.known) {
            EXPECT_EQ(mode, m.mode) << m.value;
        }
    }
    EXPECT_EQ(classifyPaperSource(QStringLiteral("Flatbed")), ScanPaperSource::Flatbed);
    EXPECT_EQ(classifyPaperSource(QStringLiteral("Automatic Document Feeder")), ScanPaperSource::Feeder);
    EXPECT_EQ(classifyPaperSource(QStringLiteral("ADF Front")), ScanPaperSource::Feeder);
    // This value holds the word for a feeder as well, so duplex has to win over it. "ADF Front"
    // covers one side and stays a plain feeder.
    EXPECT_EQ(classifyPaperSource(QStringLiteral("ADF Duplex")), ScanPaperSource::Duplex);
}

namespace {

// Runs the event loop until `done`; false after `ms`.
bool pumpUntil(const std::function<bool()> &done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    // Each pass handles pending events for about 10 ms at most and then asks `done` again. If the
    // condition already holds, no event is processed at all.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met just as the time ran out still counts.
    return done();
}

QStringList deviceNames(const QList<TwainIdentity> &sources)
{
    QStringList names;
    for (const TwainIdentity &id : sources)
        names << id.deviceName;
    return names;
}

} // namespace

TEST(SaneTwainComponent, SlowDeviceListIsReadOffTheCallersThreadAndHandedOverLater)
{
    SaneTestConfig config;
    SlowSane slow;
    ASSERT_TRUE(slow.isLoaded()) << SlowSane::path().toStdString();
    // Marks the test's own thread, so that a listing made on it can be counted at the end.
    slow.markThread();
    slow.hold(true);
    // Later counts are compared with this value, so listings made earlier do not disturb them.
    const int before = slow.listings();
    SaneTwainComponent component(SlowSane::path());
    // This returns although listings are held back, so loading the manager does not wait for the
    // device list.
    ASSERT_TRUE(succeeded(component.loadSourceManager()));

    const std::shared_ptr<SourceListing> listing = component.startListing();
    // From here the listing is known to have begun and is still held, which makes the unfinished
    // state checked next certain and not a matter of timing.
    ASSERT_TRUE(slow.waitForListings(before + 1));
    EXPECT_FALSE(listing->isFinished());
    EXPECT_EQ(component.startListing(), listing) << "a list under way is joined, not asked twice";

    QObject context;
    QStringList delivered;
    // The answer is tied to the life of `context`. It cannot come yet, because the listing is
    // still held; it arrives while events are pumped below.
    listing->whenFinished(&context, [&](const SourceListing::Sources &sources) {
        ASSERT_TRUE(sources.ok());
        delivered = deviceNames(*sources);
    });
    bool lateCallback = false;
    auto *gone = new QObject;
    listing->whenFinished(gone, [&](const SourceListing::Sources &) { lateCallback = true; });
    delete gone;

    slow.hold(false);
    ASSERT_TRUE(pumpUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered, QStringList({ QStringLiteral("test:0"), QStringLiteral("test:1") }));
    EXPECT_FALSE(lateCallback) << "an answer for an object that is gone is dropped";
    EXPECT_EQ(component.sourceCount(), 2);
    EXPECT_TRUE(component.startListing()->isFinished()) << "a list already read is given at once";
    // Joining the list, counting its sources and asking again after its end were all served by one
    // reading.
    EXPECT_EQ(slow.listings(), before + 1);

    // A listing asked for after the list was read reads at once, and one the caller waits for
    // (the batch tool, the start-up check) still runs on the worker, never beside a device.
    slow.hold(true);
    // enumerate() keeps this thread waiting until the list is read, so another thread has to
    // release it. That thread first waits for the second listing to begin; otherwise the hold
    // could be lifted before it had any effect.
    std::thread letGo([&] {
        (void)slow.waitForListings(before + 2);
        slow.hold(false);
    });
    component.enumerate();
    letGo.join();
    EXPECT_EQ(component.sourceCount(), 2);
    ASSERT_TRUE(succeeded(component.loadSource(1)));
    component.disableSource();
    // The second reading came from enumerate(); opening the source used that list and asked for no
    // other.
    EXPECT_EQ(slow.listings(), before + 2);
    EXPECT_EQ(slow.listingsOnMarkedThread(), 0) << "the device list was read on the caller's thread";
    EXPECT_EQ(slow.overlaps(), 0) << "two calls into SANE ran at once";
}

TEST(SaneTwainComponent, DeviceOpenedWhileTheListIsReadWaitsForIt)
{
    SaneTestConfig config;
    SlowSane slow;
    ASSERT_TRUE(slow.isLoaded());
    slow.hold(true);
    const int before = slow.listings();
    SaneTwainComponent component(SlowSane::path());
    ASSERT_TRUE(succeeded(component.loadSourceManager()));
    const std::shared_ptr<SourceListing> listing = component.startListing();
    // Makes sure the list is being read when the source is asked for; otherwise the wait might not
    // be tested at all.
    ASSERT_TRUE(slow.waitForListings(before + 1));

    // The stored scanner opened while the list is still being read: it waits for the list
    // rather than call SANE beside it, and opens the device the list names.
    std::thread letGo([&] { slow.hold(false); });
    // Cannot finish before the other thread lets the listing go. Whether that happens before or
    // during this call makes no difference to the result.
    EXPECT_TRUE(succeeded(component.loadSource(1)));
    letGo.join();
    EXPECT_TRUE(listing->isFinished());
    EXPECT_EQ(component.source(1).deviceName, QStringLiteral("test:1"));
    component.disableSource();
    // One more listing here would mean that loadSource() had read the list itself instead of
    // joining the one under way.
    EXPECT_EQ(slow.listings(), before + 1);
    EXPECT_EQ(slow.overlaps(), 0);
}
