// Transforms and JPEG encoding on A4 pages (300 dpi: 2480 x 3508, 600 dpi: 4960 x 7016).
// items/s is source pixels per second. "/threads:1" runs single-threaded, "/threads:2" lets a
// transform use the second core.
#include "core/imaging/image_transforms.h"
#include "core/imaging/jpeg_codec.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

#include <map>

namespace {

// Builds the page for a dpi and format once and keeps it; the returned reference stays valid
// because a std::map does not move its entries when others are added.
const TDibGraphic &page(int dpi, TImageFormat format = ifTrueColor)
{
    static std::map<std::pair<int, int>, TDibGraphic> cache;
    auto it = cache.find({ dpi, int(format) });
    if (it != cache.end())
        return it->second;
    const int w = dpi == 600 ? 4960 : 2480;
    const int h = dpi == 600 ? 7016 : 3508;
    TDibGraphic g(w, h, format, quint16(dpi), quint16(dpi));
    QImage &img = g.mutableImage();
    for (int y = 0; y < h; ++y) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            // At x = 10, y = 20 this gives 70 + 260 + 2 = 332. The casts below keep the low 8
            // bits: 76 for the first channel, 1001 cut to 233 for the second, and 255 - 83 = 172
            // for the third.
            const unsigned v = unsigned(x * 7 + y * 13 + ((x * y) % 11));
            if (format == ifTrueColor) {
                line[3 * x] = uchar(v);
                line[3 * x + 1] = uchar(v * 3 + 5);
                line[3 * x + 2] = uchar(255 - (v >> 2));
            } else if (format == ifBlackWhite) {
                // setPixel takes a colour index here, 0 or 1, and handles the packing of the bits;
                // about one pixel in 97 gets 1, such as (0, 0) where v is 0.
                img.setPixel(x, y, (v % 97) == 0 ? 1 : 0);
            } else {
                line[x] = uchar(v);
            }
        }
    }
    return cache.emplace(std::make_pair(dpi, int(format)), g).first->second;
}

void runTransform(benchmark::State &state, TTransformParams params, int dpi, TImageFormat format)
{
    // The thread count is kept outside this function, so each run sets it from its own argument
    // before its first transform.
    setTransformThreads(int(state.range(0)));
    const TDibGraphic &src = page(dpi, format);
    if (params.kind == TTransformKind::Resize) {
        // Half the source size rounded up: 2480 x 3508 becomes 1240 x 1754, and a side of 1 would
        // stay 1 rather than drop to 0. params is this function's own copy.
        params.width = (src.Width() + 1) / 2;
        params.height = (src.Height() + 1) / 2;
    }
    TDibGraphic dest;
    // Warm the destination buffer, as an edit window reuses it.
    if (!ApplyTransform(src, dest, params).ok()) {
        state.SkipWithError("transform failed");
        return;
    }
    for (auto _ : state) {
        if (!ApplyTransform(src, dest, params).ok())
            state.SkipWithError("transform failed");
        // constBits() reads the pointer without detaching the image; bits() could copy shared
        // pixels and add that to the time.
        benchmark::DoNotOptimize(dest.image().constBits());
    }
    // Counts source pixels for Resize too, whose result has a quarter as many. The product needs
    // 64 bits: 62 iterations at 600 dpi already pass the 32-bit range.
    state.SetItemsProcessed(state.iterations() * int64_t(src.Width()) * src.Height());
}

TTransformParams kind(TTransformKind k, int percent = 0)
{
    TTransformParams p;
    p.kind = k;
    p.percent = percent;
    return p;
}

// Defines a function and registers it, once with 1 thread and once with 2. The last line has no
// semicolon, so each use supplies it; the comma in a call such as kind(k, 3) does not split the
// argument because it stands inside parentheses.
#define VL_TRANSFORM_BENCH(name, params, dpi, format)                                                                  \
    void name(benchmark::State &state)                                                                                 \
    {                                                                                                                  \
        runTransform(state, params, dpi, format);                                                                      \
    }                                                                                                                  \
    BENCHMARK(name)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()

VL_TRANSFORM_BENCH(Rotate90_300, kind(TTransformKind::Rotate90), 300, ifTrueColor);
VL_TRANSFORM_BENCH(Rotate270_300, kind(TTransformKind::Rotate270), 300, ifTrueColor);
VL_TRANSFORM_BENCH(MirrorLeftRight_300, kind(TTransformKind::MirrorLeftRight), 300, ifTrueColor);
VL_TRANSFORM_BENCH(MirrorTopBottom_300, kind(TTransformKind::MirrorTopBottom), 300, ifTrueColor);
VL_TRANSFORM_BENCH(Resize50_300, kind(TTransformKind::Resize), 300, ifTrueColor);
VL_TRANSFORM_BENCH(SharpenMore_300, kind(TTransformKind::SharpenMore), 300, ifTrueColor);
VL_TRANSFORM_BENCH(EmbossDark_300, kind(TTransformKind::EmbossDark), 300, ifTrueColor);
VL_TRANSFORM_BENCH(Smooth_300, kind(TTransformKind::Smooth), 300, ifTrueColor);
VL_TRANSFORM_BENCH(GreyLevels_300, kind(TTransformKind::GreyLevels), 300, ifTrueColor);
VL_TRANSFORM_BENCH(Negative_300, kind(TTransformKind::Negative), 300, ifTrueColor);
VL_TRANSFORM_BENCH(Brightness_300, kind(TTransformKind::Brightness, 3), 300, ifTrueColor);
VL_TRANSFORM_BENCH(Contrast_300, kind(TTransformKind::Contrast), 300, ifTrueColor);
VL_TRANSFORM_BENCH(Despeckle_300_BlackWhite, kind(TTransformKind::Despeckle), 300, ifBlackWhite);
VL_TRANSFORM_BENCH(Rotate90_300_BlackWhite, kind(TTransformKind::Rotate90), 300, ifBlackWhite);
VL_TRANSFORM_BENCH(Rotate90_300_Grey, kind(TTransformKind::Rotate90), 300, ifGray256);

// These pages have four times the pixels of the 300 dpi ones; items/s already allows for that, so
// the rates compare directly with those above.
VL_TRANSFORM_BENCH(Rotate90_600, kind(TTransformKind::Rotate90), 600, ifTrueColor);
VL_TRANSFORM_BENCH(MirrorLeftRight_600, kind(TTransformKind::MirrorLeftRight), 600, ifTrueColor);
VL_TRANSFORM_BENCH(Resize50_600, kind(TTransformKind::Resize), 600, ifTrueColor);
VL_TRANSFORM_BENCH(SharpenMore_600, kind(TTransformKind::SharpenMore), 600, ifTrueColor);
VL_TRANSFORM_BENCH(GreyLevels_600, kind(TTransformKind::GreyLevels), 600, ifTrueColor);

void JpegEncode_300(benchmark::State &state)
{
    const TDibGraphic &src = page(300);
    jpeg::EncodeOptions o;
    o.dotsPerInchX = o.dotsPerInchY = 300;
    for (auto _ : state) {
        // out lives for one iteration, so the time includes allocating and freeing the encoded
        // bytes; it is dereferenced only after the test for an error.
        const Result<QByteArray> out = jpeg::encode(src.image(), o);
        if (!out)
            state.SkipWithError("encode failed");
        else
            benchmark::DoNotOptimize(out->constData());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(src.Width()) * src.Height());
}
BENCHMARK(JpegEncode_300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
