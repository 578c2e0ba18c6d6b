// Undo and redo on an A4 600 dpi page (4960 x 7016, 34.8 MP, 104 MB): a quarter turn undone by
// the opposite turn, a filter undone from its compressed snapshot, and what the filter's edit pays
// to keep that snapshot. Two pages: a scan (paper white with lines of text and a grey photo) and
// a worst case of noise-like colour everywhere. items/s is page pixels per second.
#include "core/imaging/edit_history.h"
#include "core/imaging/image_transforms.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>

namespace {

constexpr int kWidth = 4960;
constexpr int kHeight = 7016;

const TDibGraphic &page(bool scan)
{
    static std::map<bool, TDibGraphic> cache;
    if (auto it = cache.find(scan); it != cache.end())
        return it->second;
    TDibGraphic g(kWidth, kHeight, ifTrueColor, 600, 600);
    QImage &img = g.mutableImage();
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            uchar *p = line + 3 * x;
            if (!scan) {
                const unsigned v = unsigned(x * 7 + y * 13 + ((x * y) % 11)) + (random() & 7);
                p[0] = uchar(v);
                p[1] = uchar(v * 3 + 5);
                p[2] = uchar(255 - (v >> 2));
                continue;
            }
            // Lines of "text" in the upper half, a grey picture with sensor noise below.
            const bool text = y < kHeight / 2 && (y / 40) % 3 == 0 && (x / 25) % 4 != 0 && x > 400 && x < 4560;
            const bool photo = y > kHeight / 2 + 300 && y < kHeight - 600 && x > 600 && x < 4360;
            uchar v = 0xf6 + uchar(random() & 3);
            if (text)
                v = uchar(0x20 + (random() & 15));
            else if (photo)
                v = uchar((x / 8 + y / 5) & 0xff) ^ uchar(random() & 7);
            p[0] = p[1] = p[2] = v;
        }
    }
    return cache.emplace(scan, g).first->second;
}

TPageOperation operation(TTransformKind kind)
{
    TTransformParams p;
    p.kind = kind;
    return [p](const TDibGraphic &s, TDibGraphic &d, const TImageProgress &progress) {
        return ApplyTransform(s, d, p, progress);
    };
}

void setCounters(benchmark::State &state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Undo of a quarter turn: the opposite turn into the reused work buffer.
void BM_UndoRotation(benchmark::State &state)
{
    setTransformThreads(int(state.range(0)));
    TEditStep step;
    step.redo = operation(TTransformKind::Rotate90);
    step.inverse = operation(TTransformKind::Rotate270);
    TDibGraphic rotated;
    if (!step.redoInto(page(true), rotated, {}).ok()) {
        state.SkipWithError("rotation failed");
        return;
    }
    TDibGraphic dest;
    for (auto _ : state) {
        if (!step.undoInto(rotated, dest, {}).ok())
            state.SkipWithError("undo failed");
        benchmark::DoNotOptimize(dest);
    }
    setCounters(state);
}

// Putting the page before a filter aside (added to the filter's edit, on its worker).
void BM_KeepPageForFilter(benchmark::State &state)
{
    setTransformThreads(int(state.range(1)));
    const TDibGraphic &before = page(state.range(0) != 0);
    qint64 kept = 0;
    for (auto _ : state) {
        auto s = TPageSnapshot::capture(before);
        kept = s->bytes();
        benchmark::DoNotOptimize(s);
    }
    state.counters["kept MB"] = double(kept) / 1e6;
    state.counters["ratio %"] = 100.0 * double(kept) / double(before.image().sizeInBytes());
    setCounters(state);
}

// Undo of a filter (sharpen): the page restored from its snapshot into the reused work buffer.
void BM_UndoFilter(benchmark::State &state)
{
    setTransformThreads(int(state.range(1)));
    const TDibGraphic &before = page(state.range(0) != 0);
    TEditStep step;
    step.redo = operation(TTransformKind::SharpenMore);
    step.before = std::make_shared<const TPageSnapshot>(*TPageSnapshot::capture(before));
    TDibGraphic sharpened;
    if (!step.redoInto(before, sharpened, {}).ok()) {
        state.SkipWithError("filter failed");
        return;
    }
    TDibGraphic dest;
    for (auto _ : state) {
        if (!step.undoInto(sharpened, dest, {}).ok())
            state.SkipWithError("undo failed");
        benchmark::DoNotOptimize(dest);
    }
    setCounters(state);
}

// Redo of the same filter: the filter run again.
void BM_RedoFilter(benchmark::State &state)
{
    setTransformThreads(int(state.range(0)));
    TEditStep step;
    step.redo = operation(TTransformKind::SharpenMore);
    TDibGraphic dest;
    for (auto _ : state) {
        if (!step.redoInto(page(true), dest, {}).ok())
            state.SkipWithError("redo failed");
        benchmark::DoNotOptimize(dest);
    }
    setCounters(state);
}

} // namespace

BENCHMARK(BM_UndoRotation)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeepPageForFilter)
    ->ArgNames({ "scan", "threads" })
    ->ArgsProduct({ { 1, 0 }, { 1, 2 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UndoFilter)
    ->ArgNames({ "scan", "threads" })
    ->ArgsProduct({ { 1, 0 }, { 1, 2 } })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RedoFilter)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
