// Page cleaning on an A4 page at 300 dpi (2480 x 3508), one thread: finding the skew, and
// straightening, beside a bare bilinear rotation by the same angle (ours and Qt's), Leptonica's
// skew finder and the `unpaper` command deskewing the same page (the whole process: with
// --no-deskew too, so its own reading and writing can be told from its deskew). Then trimming,
// blank detection and orientation; and, once each, the accuracy over sets of generated pages
// (counters: the share of pages within 0.1 and 0.2 degree, of blank pages found, of pages put
// upright).

#include "core/cleanup/blank_page_detection.h"
#include "core/cleanup/border_trim.h"
#include "core/cleanup/free_rotation.h"
#include "core/cleanup/orientation_detection.h"
#include "core/cleanup/page_straightening.h"
#include "core/cleanup/skew_detection.h"
#include "core/imaging/image_transforms.h"
#include "core/ocr/engine_thread_limit.h"

#include "core/cleanup/cleanup_test_pages.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <cmath>

using cleanuptest::Content;
using cleanuptest::PageSpec;

namespace {

constexpr double kAngle = 3.6;

// A page of a picture with a title and a caption: unpaper's deskew, which follows the left and
// right edges of the page's content, finds its angle (on pages of text alone it found none here,
// and then skips its turn, which would flatter it).
PageSpec crookedSpec()
{
    PageSpec spec;
    spec.content = Content::MostlyPicture;
    spec.angle = kAngle;
    spec.seed = 5;
    return spec;
}

const TDibGraphic &crookedPage()
{
    static const TDibGraphic page = cleanuptest::makePage(crookedSpec());
    return page;
}

void oneThread()
{
    setTransformThreads(1);
}

void pixels(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * int64_t(crookedPage().Width()) * crookedPage().Height());
}

void BM_FindSkew(benchmark::State &state)
{
    oneThread();
    double found = 0;
    for (auto _ : state) {
        const Result<TSkewEstimate> skew = FindSkew(crookedPage());
        found = skew.ok() ? skew->degrees : 0;
    }
    state.counters["degrees"] = found;
    pixels(state);
}
BENCHMARK(BM_FindSkew)->Unit(benchmark::kMillisecond);

// Leptonica's sweep-and-search on the page made binary, as it needs it.
PIX *binaryPix(const TDibGraphic &page)
{
    const TDibGraphic grey = ConvertToGray256(page);
    PIX *pix = pixCreate(grey.Width(), grey.Height(), 8);
    for (int y = 0; y < grey.Height(); ++y) {
        const uchar *row = grey.image().constScanLine(y);
        l_uint32 *line = pixGetData(pix) + size_t(y) * pixGetWpl(pix);
        for (int x = 0; x < grey.Width(); ++x)
            SET_DATA_BYTE(line, x, row[x]);
    }
    PIX *binary = pixConvertTo1(pix, 160);
    pixDestroy(&pix);
    return binary;
}

// Its own defaults (reductions 4 and 2, a search to 0.01 degree), with the sweep widened from +-7
// to our +-15 degrees.
double leptonicaSkew(const TDibGraphic &page, float *confidence = nullptr)
{
    PIX *binary = binaryPix(page);
    l_float32 angle = 0, conf = 0;
    pixFindSkewSweepAndSearch(binary, &angle, &conf, 4, 2, 15.0f, 1.0f, 0.01f);
    pixDestroy(&binary);
    if (confidence)
        *confidence = conf;
    // Leptonica's angle is the turn that straightens, counter-clockwise positive.
    return -angle;
}

void BM_FindSkewLeptonica(benchmark::State &state)
{
    double found = 0;
    for (auto _ : state)
        found = leptonicaSkew(crookedPage());
    state.counters["degrees"] = found;
    pixels(state);
}
BENCHMARK(BM_FindSkewLeptonica)->Unit(benchmark::kMillisecond);

void BM_StraightenPage(benchmark::State &state)
{
    oneThread();
    TDibGraphic dest;
    for (auto _ : state) {
        if (!StraightenPage(crookedPage(), dest).ok())
            state.SkipWithError("straighten failed");
    }
    pixels(state);
}
BENCHMARK(BM_StraightenPage)->Unit(benchmark::kMillisecond);

void BM_RotateBilinear(benchmark::State &state)
{
    oneThread();
    TDibGraphic dest;
    const TPageBackground white;
    for (auto _ : state) {
        if (!RotatePage(crookedPage(), dest, -kAngle, TRotationFrame::KeepSize, white).ok())
            state.SkipWithError("rotation failed");
    }
    pixels(state);
}
BENCHMARK(BM_RotateBilinear)->Unit(benchmark::kMillisecond);

void BM_RotateBilinearQt(benchmark::State &state)
{
    const QImage &source = crookedPage().image();
    for (auto _ : state) {
        QImage turned = source.transformed(QTransform().rotate(-kAngle), Qt::SmoothTransformation);
        benchmark::DoNotOptimize(turned.constBits());
    }
    pixels(state);
}
BENCHMARK(BM_RotateBilinearQt)->Unit(benchmark::kMillisecond);

// unpaper with every filter off but its deskew and what its deskew needs (the mask scan, which
// finds no mask on this page without the grey filter), on the page as PPM.
void runUnpaper(benchmark::State &state, bool deskew)
{
    const QString unpaper = QStandardPaths::findExecutable(QStringLiteral("unpaper"));
    if (unpaper.isEmpty()) {
        state.SkipWithError("unpaper is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("page.ppm"));
    const QString out = dir.filePath(QStringLiteral("out.ppm"));
    crookedPage().image().save(in, "PPM");
    QStringList args { QStringLiteral("--overwrite"), QStringLiteral("--no-blackfilter"),
        QStringLiteral("--no-noisefilter"), QStringLiteral("--no-blurfilter"), QStringLiteral("--no-mask-center"),
        QStringLiteral("--no-border-scan"), QStringLiteral("--no-border-align"), QStringLiteral("--no-wipe"),
        QStringLiteral("--no-border"), QStringLiteral("-v") };
    if (!deskew)
        args << QStringLiteral("--no-deskew");
    args << in << out;
    double found = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(unpaper, args);
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("unpaper failed");
            return;
        }
        const QString log = QString::fromUtf8(process.readAllStandardOutput());
        const qsizetype at = log.indexOf(QStringLiteral("rotation average: "));
        if (at >= 0) // in radians
            found = log.mid(at + 18).section(QLatin1Char(' '), 0, 0).toDouble() * 180 / 3.14159265358979;
    }
    state.counters["degrees"] = found;
    pixels(state);
}

void BM_UnpaperDeskew(benchmark::State &state)
{
    runUnpaper(state, true);
}
BENCHMARK(BM_UnpaperDeskew)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnpaperWithoutDeskew(benchmark::State &state)
{
    runUnpaper(state, false);
}
BENCHMARK(BM_UnpaperWithoutDeskew)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrimBorders(benchmark::State &state)
{
    TDibGraphic straight, dest;
    (void)StraightenPage(crookedPage(), straight);
    for (auto _ : state) {
        if (!TrimBorders(straight, dest).ok())
            state.SkipWithError("trim failed");
    }
    pixels(state);
}
BENCHMARK(BM_TrimBorders)->Unit(benchmark::kMillisecond);

void BM_DetectBlankPage(benchmark::State &state)
{
    for (auto _ : state) {
        if (!DetectBlankPage(crookedPage()).ok())
            state.SkipWithError("blank detection failed");
    }
    pixels(state);
}
BENCHMARK(BM_DetectBlankPage)->Unit(benchmark::kMillisecond);

void BM_FindOrientation(benchmark::State &state)
{
    TOrientationDetector detector;
    PageSpec spec;
    spec.quarterTurns = 1;
    const TDibGraphic page = cleanuptest::makePage(spec);
    (void)detector.detect(page); // the engine is started once per window
    for (auto _ : state) {
        if (!detector.detect(page).ok())
            state.SkipWithError("orientation failed");
    }
    pixels(state);
}
BENCHMARK(BM_FindOrientation)->Unit(benchmark::kMillisecond);

// ---- accuracy over generated sets --------------------------------------------------------------

// Text pages turned by 0.3 to 10 degrees either way, of every kind and content; and pages of
// mostly pictures.
void BM_SkewAccuracy(benchmark::State &state)
{
    const bool pictures = state.range(0) == 1;
    int pages = 0, ours01 = 0, ours02 = 0, lept01 = 0, lept02 = 0, straightUntouched = 0, straightPages = 0;
    double worst = 0;
    for (auto _ : state) {
        const int count = pictures ? 20 : 60;
        for (int i = 0; i < count; ++i) {
            PageSpec spec;
            spec.seed = unsigned(100 + i);
            spec.content = pictures ? Content::MostlyPicture : (i % 3 == 2 ? Content::TwoColumns : Content::Text);
            const double magnitude = 0.3 + 9.7 * std::pow(double(i) / (count - 1), 1.5);
            spec.angle = (i % 2 ? -1 : 1) * magnitude;
            spec.format = i % 4 == 1 ? ifGray256 : (i % 4 == 3 ? ifBlackWhite : ifTrueColor);
            spec.dpi = i % 5 == 4 ? 200 : 300;
            spec.grain = i % 3 == 0;
            spec.dust = i % 4 == 0;
            if (i % 6 == 5)
                spec.border = QMargins(30, 40, 30, 50);
            const TDibGraphic page = cleanuptest::makePage(spec);
            const Result<TSkewEstimate> skew = FindSkew(page);
            const double ours = skew.ok() ? std::abs(skew->degrees - spec.angle) : 99;
            const double theirs = std::abs(leptonicaSkew(page) - spec.angle);
            worst = std::max(worst, ours);
            ++pages;
            ours01 += ours <= 0.1;
            ours02 += ours <= 0.2;
            lept01 += theirs <= 0.1;
            lept02 += theirs <= 0.2;
        }
        // Straight pages must not be turned at all.
        for (int i = 0; i < 10; ++i) {
            PageSpec spec;
            spec.seed = unsigned(300 + i);
            spec.content = pictures ? Content::MostlyPicture : Content::Text;
            spec.format = i % 2 ? ifBlackWhite : ifTrueColor;
            const Result<TSkewEstimate> skew = FindSkew(cleanuptest::makePage(spec));
            ++straightPages;
            straightUntouched += skew.ok() && !skewNeedsTurning(*skew);
        }
    }
    state.counters["pages"] = pages;
    state.counters["ours_within_0.1"] = double(ours01) / pages;
    state.counters["ours_within_0.2"] = double(ours02) / pages;
    state.counters["ours_worst_deg"] = worst;
    state.counters["leptonica_within_0.1"] = double(lept01) / pages;
    state.counters["leptonica_within_0.2"] = double(lept02) / pages;
    state.counters["straight_untouched"] = double(straightUntouched) / straightPages;
}
BENCHMARK(BM_SkewAccuracy)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_BlankAccuracy(benchmark::State &state)
{
    int blank = 0, blankFound = 0, marked = 0, markedKept = 0;
    for (auto _ : state) {
        for (int i = 0; i < 40; ++i) {
            PageSpec spec;
            spec.seed = unsigned(500 + i);
            spec.dpi = i % 3 == 0 ? 300 : 200;
            spec.format = i % 4 == 1 ? ifGray256 : (i % 4 == 3 ? ifBlackWhite : ifTrueColor);
            spec.grain = i % 2 == 0;
            spec.dust = i % 3 != 1;
            spec.holes = i % 4 < 2;
            spec.showThrough = i % 5 < 3;
            if (i % 3 == 2)
                spec.border = QMargins(20 + i, 30, 10 + i, 25);
            spec.content = Content::Blank;
            const Result<TBlankPageVerdict> b = DetectBlankPage(cleanuptest::makePage(spec));
            ++blank;
            blankFound += b.ok() && b->blank;
            static const Content marks[]
                = { Content::Signature, Content::HandwrittenLine, Content::Text, Content::MostlyPicture };
            spec.content = marks[i % 4];
            const Result<TBlankPageVerdict> m = DetectBlankPage(cleanuptest::makePage(spec));
            ++marked;
            markedKept += m.ok() && !m->blank;
        }
    }
    state.counters["blank_found"] = double(blankFound) / blank;
    state.counters["marked_kept"] = double(markedKept) / marked;
}
BENCHMARK(BM_BlankAccuracy)->Iterations(1)->Unit(benchmark::kSecond);

void BM_OrientationAccuracy(benchmark::State &state)
{
    TOrientationDetector detector;
    int text = 0, upright = 0, untextured = 0, untouched = 0;
    for (auto _ : state) {
        for (int i = 0; i < 48; ++i) {
            PageSpec spec;
            spec.seed = unsigned(700 + i);
            spec.content = i % 3 == 2 ? Content::TwoColumns : Content::Text;
            spec.quarterTurns = i % 4;
            spec.format = i % 4 == 1 ? ifGray256 : (i % 8 == 3 ? ifBlackWhite : ifTrueColor);
            spec.dpi = i % 5 == 4 ? 200 : 300;
            spec.grain = i % 3 == 0;
            const Result<TPageOrientation> o = detector.detect(cleanuptest::makePage(spec));
            ++text;
            upright += o.ok() && o->quarterTurns == (4 - spec.quarterTurns) % 4;
        }
        for (int i = 0; i < 12; ++i) {
            PageSpec spec;
            spec.seed = unsigned(800 + i);
            static const Content none[] = { Content::Photograph, Content::Blank, Content::Signature };
            spec.content = none[i % 3];
            spec.quarterTurns = i % 4;
            const Result<TPageOrientation> o = detector.detect(cleanuptest::makePage(spec));
            ++untextured;
            untouched += o.ok() && o->quarterTurns == 0;
        }
    }
    state.counters["text_upright"] = double(upright) / text;
    state.counters["no_text_untouched"] = double(untouched) / untextured;
}
BENCHMARK(BM_OrientationAccuracy)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    RestartWithEngineThreadLimit(argv);
    // The pages are drawn with fonts: a GUI application, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
