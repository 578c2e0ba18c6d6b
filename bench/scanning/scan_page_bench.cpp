// One A4 colour page at 300 dpi from SANE's test device into a page bitmap, beside scanimage
// producing the same page from the same device configuration in the same run.

#include "core/scanning/sane_twain_component.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Scans from SANE's test device, through the component and through the scanimage program.
// configDir() prepares the device by writing a private SANE configuration and naming it in the
// environment, so both benchmarks call it before SANE is used. The component's benchmark runs once
// per transfer mode: fixed answers replace the settings dialog, an event loop waits for the source
// to be disabled, and the last image gives the pixel count.
QTemporaryDir *configDir()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QFile dll(dir.filePath(QStringLiteral("dll.conf")));
        dll.open(QIODevice::WriteOnly);
        // dll.conf lists the backends SANE loads; with test alone, real scanners are left out and
        // source 0 comes from the test backend.
        dll.write("test\n");
        QFile conf(dir.filePath(QStringLiteral("test.conf")));
        conf.open(QIODevice::WriteOnly);
        // The A4 corner at 210 by 297 mm fits only because geometry_max is above 297.
        conf.write("geometry_max 400.0\nbr_x 210.0\nbr_y 297.0\nmode Color\nresolution 300.0\n"
                   "test-picture \"Color pattern\"\n");
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir.path()));
        made = true;
    }
    return &dir;
}

class FixedSettings : public TwainUserInterface
{
public:
    int selectSource(const QList<TwainIdentity> &, int) override { return -1; }
    bool editSettings(const TwainIdentity &, const ScanDeviceOptions &, ScanSettings &s) override
    {
        s.colorMode = ScanColorMode::Color;
        s.resolution = 300;
        s.paperSource = ScanPaperSource::Flatbed;
        // In millimetres: 210 / 25.4 * 300 gives about 2480 pixels across, and 297 gives about
        // 3508 down.
        s.areaMm = QRectF(0, 0, 210, 297);
        return true;
    }
    void sourceNotice(TwainNotice) override { }
};

void BM_ScanA4Colour300(benchmark::State &state)
{
    configDir();
    auto mode = TwainTransferMode(state.range(0));
    SaneTwainComponent component;
    component.setRememberSettings(false);
    component.setTemporaryFolder(configDir()->path());
    component.setTransferMode(mode);
    if (!component.loadSourceManager() || component.sourceCount() == 0) {
        state.SkipWithError("no test device");
        return;
    }
    FixedSettings settings;
    // Declared after settings, so it is destroyed before the object it was given.
    TwainScopedUserInterface installed(&settings);
    QImage page;
    for (auto _ : state) {
        (void)component.loadSource(0); // a device that did not open: enableSource throws
        QEventLoop loop;
        auto c1
            = QObject::connect(&component, &TwainComponent::imageAcquired, [&](int, const QImage &img) { page = img; });
        // The loop ends when the source is disabled, not when the image arrives, so the time
        // covers the end of the scan too.
        auto c2 = QObject::connect(&component, &TwainComponent::sourceDisable, &loop, &QEventLoop::quit);
        component.enableSource(true);
        loop.exec();
        // The component outlives the iteration, so a connection left in place would add one more
        // handler on every pass.
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        component.disableSource();
        benchmark::DoNotOptimize(page.constBits());
    }
    state.counters["pixels"] = double(page.width()) * page.height();
    state.SetLabel(mode == ttmMemory ? "memory" : mode == ttmFile ? "file" : "native");
}
BENCHMARK(BM_ScanA4Colour300)
    ->Arg(ttmMemory)
    ->Arg(ttmNative)
    ->Arg(ttmFile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Scanimage(benchmark::State &state)
{
    // Sets SANE_CONFIG_DIR, which the child process inherits, even when this benchmark runs alone.
    configDir();
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        // The options repeat the values of FixedSettings, so both sides scan the same area in the
        // same mode.
        p.start(QStringLiteral("scanimage"),
            { QStringLiteral("-d"), QStringLiteral("test:0"), QStringLiteral("--mode"), QStringLiteral("Color"),
                QStringLiteral("--resolution"), QStringLiteral("300"), QStringLiteral("--source"),
                QStringLiteral("Flatbed"), QStringLiteral("-x"), QStringLiteral("210"), QStringLiteral("-y"),
                QStringLiteral("297"), QStringLiteral("--format=pnm") });
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("scanimage failed");
            return;
        }
    }
}
BENCHMARK(BM_Scanimage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
