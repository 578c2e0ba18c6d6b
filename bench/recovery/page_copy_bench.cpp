// The cost of the recovery copies of a scanned A4 page: the writer thread's work (lossless copy
// and index, synced to disk) and the time the user-interface thread spends handing a page over.

#include "core/recovery/recovery_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A4 in colour at `dpi`: paper white with the sensor noise of a scan and a band of darker text
// lines, which is what makes a scan compress poorly.
TDibGraphic scannedPage(int dpi)
{
    const int width = 210 * dpi * 10 / 254;
    const int height = 297 * dpi * 10 / 254;
    TDibGraphic page(width, height, ifTrueColor, quint16(dpi), quint16(dpi));
    QImage &pixels = page.mutableImage();
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        uchar *row = pixels.scanLine(y);
        const bool textLine = (y / (dpi / 6)) % 2 == 0 && y > height / 10 && y < height * 9 / 10;
        for (int x = 0; x < width * 3; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 29) - 4;
            const int base = textLine && ((x / 3) / (dpi / 30)) % 3 == 0 ? 40 : 235;
            row[x] = uchar(qBound(0, base + noise, 255));
        }
    }
    return page;
}

RecoveryDocument document(int order)
{
    RecoveryDocument d;
    d.key = QStringLiteral("d%1").arg(order);
    d.order = order;
    d.number = order;
    d.title = QStringLiteral("(Document non enregistré n° %1)").arg(order);
    return d;
}

// The writer thread's work for one page: copy written, index replaced, previous copy removed.
void BM_RecoveryCopyWrite(benchmark::State &state)
{
    const TDibGraphic page = scannedPage(int(state.range(0)));
    QTemporaryDir root;
    Result<std::unique_ptr<RecoveryFolder>> made = RecoveryFolder::create(root.path());
    if (!made) {
        state.SkipWithError(qPrintable(made.detail()));
        return;
    }
    const std::unique_ptr<RecoveryFolder> folder = std::move(made).value();
    for (auto _ : state) {
        if (const Outcome stored = folder->storePage(document(1), page); !stored) {
            state.SkipWithError(qPrintable(stored.detail()));
            break;
        }
    }
    const double pixels = double(page.Width()) * page.Height();
    state.counters["MP/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["copy_MB"]
        = double(QFileInfo(QDir(folder->path()).filePath(folder->documents()[0].file)).size()) / 1e6;
    (void)folder->removeAll();
}
BENCHMARK(BM_RecoveryCopyWrite)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The user-interface thread's share: handing a freshly scanned page to the writer (its pixels
// are shared, not copied), with the writer busy writing.
void BM_RecoveryHandOver(benchmark::State &state)
{
    const TDibGraphic page = scannedPage(int(state.range(0)));
    QTemporaryDir root;
    Result<std::unique_ptr<RecoveryFolder>> made = RecoveryFolder::create(root.path());
    if (!made) {
        state.SkipWithError(qPrintable(made.detail()));
        return;
    }
    RecoveryWriter writer(std::move(made).value());
    int order = 0;
    for (auto _ : state)
        writer.storePage(document(++order % 4), page);
    writer.waitForIdle(600000);
}
BENCHMARK(BM_RecoveryHandOver)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
