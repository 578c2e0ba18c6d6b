// PDF writing and appending: one page beside the bare JPEG encode of the same pixels, twenty pages
// into one file, and a page added to files of 20 and 100 pages (plain, and rewritten by qpdf with
// object streams) beside qpdf doing the same merge.
#include "core/imaging/jpeg_codec.h"
#include "core/pdf/pdf_graphic.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// An A4 page at `dpi` that looks like a colour scan: soft gradients, ruled text-like bands and a
// little sensor noise, so that the JPEG encoder does realistic work.
const TDibGraphic &a4Page(int dpi)
{
    static std::map<int, TDibGraphic> pages;
    auto it = pages.find(dpi);
    if (it != pages.end())
        return it->second;
    const int w = qRound(210 / 25.4 * dpi);
    const int h = qRound(297 / 25.4 * dpi);
    TDibGraphic page(w, h, ifTrueColor, quint16(dpi), quint16(dpi));
    QImage &img = page.mutableImage();
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        uchar *p = img.scanLine(y);
        const bool band = (y / (dpi / 6)) % 2 == 0 && (y % (dpi / 6)) < dpi / 20;
        for (int x = 0; x < w; ++x) {
            const int noise = int(rng.generate() & 7);
            const bool ink = band && (x / (dpi / 30)) % 3 != 0 && x > w / 10 && x < w * 9 / 10;
            p[3 * x] = uchar(ink ? 30 + noise : 235 - (x * 20 / w) + noise);
            p[3 * x + 1] = uchar(ink ? 30 + noise : 240 - (y * 25 / h) + noise);
            p[3 * x + 2] = uchar(ink ? 60 + noise : 230 + noise);
        }
    }
    return pages.emplace(dpi, std::move(page)).first->second;
}

void BM_JpegEncodeA4(benchmark::State &state)
{
    const TDibGraphic &page = a4Page(int(state.range(0)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const Result<QByteArray> out = jpeg::encode(page.image());
        if (!out) {
            state.SkipWithError("encode failed");
            break;
        }
        bytes = out->size();
        benchmark::DoNotOptimize(out->constData());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_JpegEncodeA4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OnePagePdfA4(benchmark::State &state)
{
    TPdfGraphic pdf(a4Page(int(state.range(0))));
    QByteArray bytes;
    bytes.reserve(32 << 20);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    for (auto _ : state) {
        buffer.seek(0);
        pdf.SaveToStream(buffer);
    }
    state.counters["bytes"] = double(buffer.pos());
}
BENCHMARK(BM_OnePagePdfA4)->Arg(300)->Arg(600)->Unit(benchmark::kMillisecond)->UseRealTime();

QString writeDocument(const QString &path, int pages)
{
    TDibGraphic page = a4Page(300);
    TPdfGraphic pdf;
    pdf.MultiSaveToFile(path, pages, [&](int, bool &free) {
        free = false;
        return &page;
    });
    return path;
}

void BM_MultiSave20PagesA4(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state)
        writeDocument(dir.filePath("twenty.pdf"), 20);
    state.counters["file_MB"] = double(QFile(dir.filePath("twenty.pdf")).size()) / 1e6;
}
BENCHMARK(BM_MultiSave20PagesA4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_AppendPageA4(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString original = writeDocument(dir.filePath("original.pdf"), int(state.range(0)));
    const QString work = dir.filePath("work.pdf");
    const TDibGraphic &page = a4Page(300);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(work);
        QFile::copy(original, work);
        state.ResumeTiming();
        if (const Outcome appended = AppendImageToPdfFile(page, work); !appended)
            state.SkipWithError(appended.detail().toUtf8().constData());
    }
    state.counters["file_MB"] = double(QFile(work).size()) / 1e6;
}
BENCHMARK(BM_AppendPageA4)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same merge by qpdf (a process per run), for the ratio in the same run.
void BM_QpdfAppendPageA4(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString original = writeDocument(dir.filePath("original.pdf"), int(state.range(0)));
    const QString one = writeDocument(dir.filePath("one.pdf"), 1);
    for (auto _ : state) {
        QProcess qpdf;
        qpdf.start("qpdf", { "--empty", "--pages", original, one, "--", dir.filePath("out.pdf") });
        if (!qpdf.waitForFinished(60000) || qpdf.exitCode() != 0)
            state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfAppendPageA4)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A file of `pages` pages from our writer, rewritten by qpdf with object streams and a
// cross-reference stream, as current software writes files: appending to it goes through the
// PDF library and keeps every stream as it is.
QString writeObjectStreamDocument(const QDir &dir, int pages)
{
    const QString plain = writeDocument(dir.filePath("plain.pdf"), pages);
    const QString packed = dir.filePath("packed.pdf");
    QProcess qpdf;
    qpdf.start("qpdf", { "--object-streams=generate", plain, packed });
    if (!qpdf.waitForFinished(120000) || qpdf.exitCode() != 0)
        return {};
    return packed;
}

void BM_AppendPageObjectStreamsA4(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString original = writeObjectStreamDocument(QDir(dir.path()), int(state.range(0)));
    if (original.isEmpty()) {
        state.SkipWithError("qpdf could not make the object-stream file");
        return;
    }
    const QString work = dir.filePath("work.pdf");
    const TDibGraphic &page = a4Page(300);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(work);
        QFile::copy(original, work);
        state.ResumeTiming();
        if (const Outcome appended = AppendImageToPdfFile(page, work); !appended)
            state.SkipWithError(appended.detail().toUtf8().constData());
    }
    state.counters["file_MB"] = double(QFile(work).size()) / 1e6;
}
BENCHMARK(BM_AppendPageObjectStreamsA4)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// qpdf's command-line program (one process per run) merging the same file and a one-page file
// of ours, in the same run for the ratio.
void BM_QpdfPagesObjectStreamsA4(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString original = writeObjectStreamDocument(QDir(dir.path()), int(state.range(0)));
    const QString one = writeDocument(dir.filePath("one.pdf"), 1);
    if (original.isEmpty()) {
        state.SkipWithError("qpdf could not make the object-stream file");
        return;
    }
    for (auto _ : state) {
        QProcess qpdf;
        qpdf.start("qpdf", { original, "--pages", original, one, "--", dir.filePath("out.pdf") });
        if (!qpdf.waitForFinished(60000) || qpdf.exitCode() != 0)
            state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfPagesObjectStreamsA4)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
