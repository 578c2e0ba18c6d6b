// From "Numériser" to the first page of a network scanner (our eSCL emulator on 127.0.0.1), beside
// scanimage reading the same page from the same emulator.

#include "core/scanning/sane_twain_component.h"
#include "escl/escl_emulator.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Drives a colour scan at 300 dpi from an emulated network scanner, once through the scanning
// component and once through the scanimage program. Both benchmarks share one emulator, started at
// first use. In the first, fixed answers stand in for the settings dialog and an event loop runs
// until a page arrives; in the second, a child process does the whole job.
class A4Colour300 : public TwainUserInterface
{
public:
    int selectSource(const QList<TwainIdentity> &, int) override { return 0; }
    bool editSettings(const TwainIdentity &, const ScanDeviceOptions &, ScanSettings &s) override
    {
        s.colorMode = ScanColorMode::Color;
        s.resolution = 300;
        s.paperSource = ScanPaperSource::Flatbed;
        s.areaMm = QRectF();
        return true;
    }
    void sourceNotice(TwainNotice) override { }
};

// The emulator must be running before the configuration is built from it, so config is a pointer
// filled after start(). Being declared last, it is destroyed first, while the emulator still
// exists.
struct Emulated {
    Emulated()
    {
        emulator.start();
        config = std::make_unique<EsclSaneConfig>(emulator);
    }
    EsclEmulator emulator;
    std::unique_ptr<EsclSaneConfig> config;
};

Emulated &emulated()
{
    static Emulated e;
    return e;
}

void BM_NetworkFirstPageVellumio(benchmark::State &state)
{
    // Called for its effect: the emulator must be up before loadSourceManager looks for devices.
    Emulated &e = emulated();
    SaneTwainComponent component;
    component.setRememberSettings(false);
    A4Colour300 ui;
    component.setUserInterface(&ui);
    if (!component.loadSourceManager() || component.sourceCount() < 1) {
        state.SkipWithError("no network device");
        return;
    }
    for (auto _ : state) {
        // Opening the device is inside the timed loop, so its cost counts in the result, as it
        // does for scanimage below.
        if (!component.loadSource(0)) {
            state.SkipWithError("cannot open the device");
            return;
        }
        QEventLoop loop;
        int pixels = 0;
        auto c = QObject::connect(&component, &TwainComponent::imageAcquired, &loop, [&](int, const QImage &page) {
            pixels = page.width() * page.height();
            loop.quit();
        });
        component.enableSource(true);
        // Returns once the handler has seen a page; the disconnect that follows keeps later pages
        // from reaching the locals of this iteration.
        loop.exec();
        QObject::disconnect(c);
        benchmark::DoNotOptimize(pixels);
        component.disableSource();
    }
    (void)e;
}
BENCHMARK(BM_NetworkFirstPageVellumio)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_NetworkFirstPageScanimage(benchmark::State &state)
{
    Emulated &e = emulated();
    QTemporaryDir dir;
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(dir.filePath(QStringLiteral("page.pnm")));
        p.start(QStringLiteral("scanimage"),
            { QStringLiteral("-d"), e.config->deviceName(), QStringLiteral("--resolution"), QStringLiteral("300"),
                QStringLiteral("--mode"), QStringLiteral("Color"), QStringLiteral("--format=pnm") });
        // waitForFinished also returns false when the program could not be started.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            state.SkipWithError("scanimage failed");
            return;
        }
    }
}
BENCHMARK(BM_NetworkFirstPageScanimage)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
