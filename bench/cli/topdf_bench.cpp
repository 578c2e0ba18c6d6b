// vellumio-cli topdf as a user runs it, each beside the tool of the field doing the same work in
// the same run, all as whole processes:
// - 20 JPEG files of A4 pages at 300 dpi into one PDF, beside img2pdf (which copies JPEG data);
// - a searchable PDF of 1 and 2 French A4 pages (topdf --ocr), beside ocrmypdf on the same pages
//   (plain PDF output, no optimisation, as many jobs as pages), and the in-process work alone
//   (recognition and writing of one page).
// The engine runs with one thread (OMP_THREAD_LIMIT=1), as the program starts it.

#include "core/ocr/engine_thread_limit.h"
#include "core/ocr/text_recognition.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"
#include "support/french_page.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QImage &frenchA4()
{
    static const QImage page = testenv::renderFrenchA4Page();
    return page;
}

// Twenty colour JPEG files (quality 85, 300 dpi), each page tinted and marked differently.
const QStringList &jpegPages()
{
    static QStringList files;
    if (files.isEmpty()) {
        for (int i = 0; i < 20; ++i) {
            QImage page = frenchA4().copy();
            QPainter painter(&page);
            painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            painter.fillRect(page.rect(), QColor(255 - 3 * i, 250 - 2 * i, 235 + i));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.fillRect(200 + 80 * i, 3200, 300, 150, QColor(30 * (i % 8), 120, 200 - 8 * i));
            painter.end();
            const QString file = folder().filePath(QStringLiteral("page%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')));
            page.save(file, "JPEG", 85);
            files << file;
        }
    }
    return files;
}

const QStringList &frenchPngPages()
{
    static QStringList files;
    if (files.isEmpty()) {
        for (int i = 0; i < 2; ++i) {
            const QString file = folder().filePath(QStringLiteral("french%1.png").arg(i + 1));
            frenchA4().save(file);
            files << file;
        }
    }
    return files;
}

// Runs a program to its end; false (and the benchmark stopped with the reason) when it fails.
bool runProcess(benchmark::State &state, const QString &program, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QByteArray why = (program + QStringLiteral(" failed: ")).toUtf8() + process.readAllStandardError();
        state.SkipWithError(why.constData());
        return false;
    }
    return true;
}

QString tool(benchmark::State &state, const char *name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        state.SkipWithError((std::string(name) + " is not installed (scripts/setup installs it)").c_str());
    return path;
}

void outputSize(benchmark::State &state, const QString &file)
{
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}

void BM_TopdfJpeg20PagesA4(benchmark::State &state)
{
    const QString out = folder().filePath(QStringLiteral("topdf.pdf"));
    const QStringList args
        = QStringList { QStringLiteral("topdf") } + jpegPages() + QStringList { QStringLiteral("-o"), out };
    for (auto _ : state) {
        if (!runProcess(state, QStringLiteral(VL_CLI_PATH), args))
            return;
    }
    outputSize(state, out);
}
BENCHMARK(BM_TopdfJpeg20PagesA4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Img2pdfJpeg20PagesA4(benchmark::State &state)
{
    const QString img2pdf = tool(state, "img2pdf");
    if (img2pdf.isEmpty())
        return;
    const QString out = folder().filePath(QStringLiteral("img2pdf.pdf"));
    const QStringList args = jpegPages() + QStringList { QStringLiteral("-o"), out };
    for (auto _ : state) {
        if (!runProcess(state, img2pdf, args))
            return;
    }
    outputSize(state, out);
}
BENCHMARK(BM_Img2pdfJpeg20PagesA4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_TopdfOcrFrenchA4(benchmark::State &state)
{
    const QString out = folder().filePath(QStringLiteral("searchable.pdf"));
    const QStringList args = QStringList { QStringLiteral("topdf"), QStringLiteral("--ocr") }
        + frenchPngPages().mid(0, int(state.range(0))) + QStringList { QStringLiteral("-o"), out };
    for (auto _ : state) {
        if (!runProcess(state, QStringLiteral(VL_CLI_PATH), args))
            return;
    }
    outputSize(state, out);
}
BENCHMARK(BM_TopdfOcrFrenchA4)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_OcrmypdfFrenchA4(benchmark::State &state)
{
    const QString ocrmypdf = tool(state, "ocrmypdf");
    const QString img2pdf = tool(state, "img2pdf");
    if (ocrmypdf.isEmpty() || img2pdf.isEmpty())
        return;
    // ocrmypdf reads a single image or a PDF: the pages are put into a PDF first, outside the timing.
    const int pages = int(state.range(0));
    const QString in = folder().filePath(QStringLiteral("ocrmypdf-in-%1.pdf").arg(pages));
    if (!runProcess(state, img2pdf, frenchPngPages().mid(0, pages) + QStringList { QStringLiteral("-o"), in }))
        return;
    const QString out = folder().filePath(QStringLiteral("ocrmypdf.pdf"));
    const QStringList args { QStringLiteral("-q"), QStringLiteral("-l"), QStringLiteral("fra"), QStringLiteral("-j"),
        QString::number(pages), QStringLiteral("--output-type"), QStringLiteral("pdf"), QStringLiteral("--optimize"),
        QStringLiteral("0"), in, out };
    for (auto _ : state) {
        if (!runProcess(state, ocrmypdf, args))
            return;
    }
    outputSize(state, out);
}
BENCHMARK(BM_OcrmypdfFrenchA4)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// In process: recognition of the words of one page, then its searchable document in memory.
void BM_SearchablePageInProcess(benchmark::State &state)
{
    const TDibGraphic page = TDibGraphic::fromImage(frenchA4(), 300, 300);
    TOcrEngineKeeper engines;
    qsizetype words = 0;
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        pdfwriting::writeDocument(
            out, 1,
            [&](int) -> TPdfPageJob {
                return [&] {
                    TPdfEncodedPage encoded = pdfpage::encode(page);
                    Result<TRecognizedWords> found = RecognizeWords(page, QStringLiteral("FRA"));
                    if (!found)
                        throw EPdfError(found.detail());
                    encoded.words = std::move(found).value();
                    words = encoded.words.size();
                    return encoded;
                };
            },
            QDateTime::currentDateTime(), true);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["words"] = double(words);
}
BENCHMARK(BM_SearchablePageInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    RestartWithEngineThreadLimit(argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
