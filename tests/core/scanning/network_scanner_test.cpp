// The SANE component over the network backend, against our eSCL emulator on 127.0.0.1.

#include "core/scanning/sane_twain_component.h"

#include "core/scanning/scanning_test_support.h"
#include "escl/escl_emulator.h"
#include "support/result_assert.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace scantest;

namespace {

// The emulator, a SANE configuration that sees it only, and a component with its manager loaded.
struct Network {
    // The emulator is started before the configuration is built from it, and the configuration
    // exists before the library is loaded, since the component finds the device through it.
    // Members are destroyed in reverse order, so the component goes while its folder,
    // configuration and emulator still exist.
    explicit Network(const EsclEmulator::Faults &faults = {})
    {
        EXPECT_TRUE(emulator.start());
        emulator.setFaults(faults);
        config = std::make_unique<EsclSaneConfig>(emulator);
        QString error;
        EXPECT_TRUE(succeeded(component.loadLibrary()));
        EXPECT_TRUE(succeeded(component.loadSourceManager()));
        component.setTemporaryFolder(temp.path());
        component.setRememberSettings(false);
    }
    int indexOf(const QString &deviceName)
    {
        for (int i = 0; i < component.sourceCount(); ++i)
            if (component.source(i).deviceName == deviceName)
                return i;
        return -1;
    }
    // Runs the emulator's device with `set` applied to the settings; true when the run ended
    // (or, with `whileRunning`, once that has run).
    bool scan(const std::function<void(ScanSettings &)> &set, EventRecorder &recorder,
        const std::function<void()> &whileRunning = {})
    {
        const int index = indexOf(config->deviceName());
        EXPECT_GE(index, 0);
        EXPECT_TRUE(succeeded(component.loadSource(index)));
        // `set` is copied into the handler because `ui` keeps the handler after this call has
        // returned, when the caller's lambda may be gone.
        ui.onSettings = [set](ScanSettings &s) {
            set(s);
            return true;
        };
        TwainScopedUserInterface installed(&ui);
        // The recorder must already be attached to the component here, or early events could be
        // missed. The call returns while pages are still coming, which is what lets `whileRunning`
        // act in the middle of a run.
        component.enableSource(true);
        // In this branch true is no verdict on the run, so the caller checks the recorder itself.
        if (whileRunning) {
            // It ends the run itself.
            whileRunning();
            return true;
        }
        return recorder.waitForDisable(120000);
    }

    EsclEmulator emulator;
    std::unique_ptr<EsclSaneConfig> config;
    QTemporaryDir temp;
    SaneTwainComponent component;
    ScriptedTwainUi ui;
};

void feeder(ScanSettings &s)
{
    s.paperSource = ScanPaperSource::Feeder;
    s.resolution = 75;
    s.colorMode = ScanColorMode::Gray;
}

// Reads the number out of the picture itself, so a test compares which pages came and in what
// order; a repeated or swapped page shows up where a plain count would pass.
QList<int> numbersOf(const QList<QImage> &pages)
{
    QList<int> numbers;
    for (const QImage &page : pages)
        numbers << EsclEmulator::pageNumberOf(page);
    return numbers;
}

// Both ends are included: range(1, 2) gives 1 and 2.
QList<int> range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

} // namespace

TEST(NetworkScanner, ListedWithANameThatTellsItApart)
{
    Network net;
    const int index = net.indexOf(net.config->deviceName());
    ASSERT_GE(index, 0) << "the emulator is not listed";
    const TwainIdentity id = net.component.source(index);
    EXPECT_EQ(id.productName, QStringLiteral("Bureau"));
    const QString shown = distinctSourceNames({ id }).first();
    EXPECT_TRUE(shown.contains(QStringLiteral("Bureau"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("réseau"))) << shown.toStdString();
    // Two devices alike are told apart by their address.
    TwainIdentity other = id;
    // The product family carries the network address. It is the only field changed, so a
    // difference between the two names must come from it.
    other.productFamily = QStringLiteral("ip=192.168.1.20");
    const QStringList both = distinctSourceNames({ id, other });
    EXPECT_NE(both[0], both[1]);
    EXPECT_TRUE(both[0].contains(QStringLiteral("127.0.0.1"))) << both[0].toStdString();
    EXPECT_TRUE(both[1].contains(QStringLiteral("192.168.1.20"))) << both[1].toStdString();
}

TEST(NetworkScanner, FlatbedPageHasTheAreaAndResolutionAsked)
{
    Network net;
    EventRecorder recorder(net.component);
    ASSERT_TRUE(net.scan(
        [](ScanSettings &s) {
            s.paperSource = ScanPaperSource::Flatbed;
            s.resolution = 150;
            s.colorMode = ScanColorMode::Color;
            s.areaMm = QRectF(0, 0, 100, 50);
        },
        recorder));
    ASSERT_EQ(recorder.images.size(), 1);
    const QImage page = recorder.images.first();
    // 100 mm at 150 dpi is 590.55 pixels and 50 mm is 295.28, so the margin of 1.5 accepts widths
    // from 590 to 592 and heights from 294 to 296, whichever way the size is rounded.
    EXPECT_NEAR(page.width(), 100 / 25.4 * 150, 1.5);
    EXPECT_NEAR(page.height(), 50 / 25.4 * 150, 1.5);
    EXPECT_EQ(qRound(page.dotsPerMeterX() * 0.0254), 150);
    EXPECT_TRUE(recorder.errors.isEmpty());
    // Asks the device side as well: a page of the right size would not show by itself that the
    // glass was requested.
    EXPECT_EQ(net.emulator.lastJob().inputSource, QStringLiteral("Platen"));
    EXPECT_EQ(net.emulator.lastJob().resolution, 150);
    // The red card of the glass lies at 1 to 4 inches across, 1.33 to 3.33 inches down.
    const QColor card = page.pixelColor(int(2.5 * 150), int(1.6 * 150));
    // The sample is column 375, row 240. The card starts near row 200 and the 50 mm asked for end
    // near row 295, so the row has to lie between the two.
    EXPECT_GT(card.red(), 150);
    EXPECT_LT(card.green(), 80);
}

TEST(NetworkScanner, FeederBatchOfTenPagesArrivesInOrder)
{
    Network net;
    EventRecorder recorder(net.component);
    ASSERT_TRUE(net.scan(feeder, recorder));
    EXPECT_EQ(numbersOf(recorder.images), range(1, 10));
    EXPECT_TRUE(recorder.errors.isEmpty());
    EXPECT_TRUE(recorder.cancels.isEmpty());
    // Running out of paper after ten pages is the normal end of a batch and must not raise the
    // empty feeder notice.
    EXPECT_TRUE(net.ui.notices.isEmpty());
}

TEST(NetworkScanner, LostConnectionKeepsThePagesBeforeIt)
{
    EsclEmulator::Faults faults;
    faults.dropAfterPages = 2;
    Network net(faults);
    EventRecorder recorder(net.component);
    ASSERT_TRUE(net.scan(feeder, recorder));
    EXPECT_EQ(numbersOf(recorder.images), range(1, 2));
    ASSERT_EQ(recorder.errors.size(), 1);
    EXPECT_EQ(recorder.errors.first().second, int(ScanDeviceStatus::LinkLost));
    EXPECT_EQ(recorder.order.last(), QStringLiteral("disable"));
}

TEST(NetworkScanner, BusyDeviceIsReportedAsBusyAndAcceptsTheNextJob)
{
    EsclEmulator::Faults faults;
    faults.busyJobs = 1000; // busy for as long as the backend asks
    Network net(faults);
    {
        // This recorder lives only for the refused run, so the ten pages counted below all belong
        // to the second job.
        EventRecorder recorder(net.component);
        ASSERT_TRUE(net.scan(feeder, recorder));
        EXPECT_TRUE(recorder.images.isEmpty());
        ASSERT_EQ(recorder.errors.size(), 1);
        EXPECT_EQ(recorder.errors.first().second, int(ScanDeviceStatus::Busy));
    }
    faults.busyJobs = 0;
    net.emulator.setFaults(faults);
    EventRecorder again(net.component);
    ASSERT_TRUE(net.scan(feeder, again));
    EXPECT_EQ(again.images.size(), 10);
}

TEST(NetworkScanner, EmptyFeederIsANoticeNotAnError)
{
    EsclEmulator::Faults faults;
    faults.feederPages = 0;
    Network net(faults);
    EventRecorder recorder(net.component);
    ASSERT_TRUE(net.scan(feeder, recorder));
    EXPECT_TRUE(recorder.images.isEmpty());
    EXPECT_TRUE(recorder.errors.isEmpty());
    // The notice goes to the user interface and not through the component's events, so the
    // recorder sees no error while the run still ends with a disable.
    EXPECT_EQ(net.ui.notices, QList<TwainNotice> { TwainNotice::EmptyFeeder });
}

TEST(NetworkScanner, SlowPageIsStoppedPromptlyAndTheEarlierPagesStay)
{
    EsclEmulator::Faults faults;
    faults.slowPage = 3;
    faults.slowPageMs = 60000;
    Network net(faults);
    EventRecorder recorder(net.component);
    QElapsedTimer stopped;
    ASSERT_TRUE(net.scan(feeder, recorder, [&] {
        // Once two pages are in, the user stops the run while the third crawls in.
        QEventLoop loop;
        QTimer poll;
        // The pages reach the recorder through the event loop, so the wait has to run one; a
        // blocking sleep would not see them arrive.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (recorder.images.size() >= 2)
                loop.quit();
        });
        poll.start(20);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_EQ(recorder.images.size(), 2);
        // Started right before the stop, so the time spent on the first two pages is not counted.
        stopped.start();
        net.component.disableSource();
    }));
    // The slow page takes a minute; stopping must not wait for it.
    EXPECT_LT(stopped.elapsed(), 5000);
    EXPECT_EQ(numbersOf(recorder.images), range(1, 2));
}
