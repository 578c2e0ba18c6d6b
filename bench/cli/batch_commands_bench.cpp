// vellumio-cli info, render and ocr as a user runs them (whole processes, the user's environment:
// no OMP_THREAD_LIMIT set), each beside the tool of the field doing the same work in the same run:
// - info of a one-page PDF beside pdfinfo and qpdf --show-npages;
// - render of that page at 120 dpi beside pdftoppm -r 120 (BMP beside its PPM, PNG beside -png);
// - ocr of a small French image (three lines across an A4 width at 300 dpi) beside the tesseract
//   command, as started by a user and with OMP_THREAD_LIMIT=1.

#include "support/french_page.h"

#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &workFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// A US Letter page of 60 lines of text in a few ruled boxes, written by Qt's PDF writer.
const QString &textPdf()
{
    static QString file;
    if (file.isEmpty()) {
        file = workFolder().filePath(QStringLiteral("letter.pdf"));
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.setPen(QColor(50, 50, 150));
        for (int i = 0; i < 8; ++i)
            painter.drawRect(50, 80 + i * 80, 512, 60);
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        for (int line = 0; line < 60; ++line)
            painter.drawText(56, 52 + line * 12,
                QStringLiteral("Ligne %1 : le courrier numérisé, ses montants 1 234,56 EUR et références ABC-%2.")
                    .arg(line)
                    .arg(line * 37));
    }
    return file;
}

const QString &smallFrenchImage()
{
    static QString file;
    if (file.isEmpty()) {
        file = workFolder().filePath(QStringLiteral("lignes.png"));
        testenv::renderFrenchPage(2480, 700, 300).save(file);
    }
    return file;
}

QProcessEnvironment userEnvironment(bool engineThreadLimit)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    if (engineThreadLimit)
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    return env;
}

QString tool(benchmark::State &state, const char *name)
{
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (path.isEmpty())
        state.SkipWithError((std::string(name) + " is not installed (scripts/setup installs it)").c_str());
    return path;
}

// Runs the command once per iteration; stops the benchmark with the reason when it fails.
void runEach(benchmark::State &state, const QString &program, const QStringList &args,
    const QProcessEnvironment &env = userEnvironment(false))
{
    if (program.isEmpty())
        return;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program, args);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            const QByteArray why = (program + QStringLiteral(" failed: ")).toUtf8() + process.readAllStandardError();
            state.SkipWithError(why.constData());
            return;
        }
    }
}

const QString kCli = QStringLiteral(VL_CLI_PATH);

void BM_CliInfoOnePage(benchmark::State &state)
{
    runEach(state, kCli, { QStringLiteral("info"), textPdf() });
}
BENCHMARK(BM_CliInfoOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfinfoOnePage(benchmark::State &state)
{
    runEach(state, tool(state, "pdfinfo"), { textPdf() });
}
BENCHMARK(BM_PdfinfoOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfPageCountOnePage(benchmark::State &state)
{
    runEach(state, tool(state, "qpdf"), { QStringLiteral("--show-npages"), textPdf() });
}
BENCHMARK(BM_QpdfPageCountOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 0: BMP (uncompressed, as pdftoppm's PPM); 1: PNG.
void BM_CliRenderOnePage120(benchmark::State &state)
{
    const QString out
        = workFolder().filePath(state.range(0) == 0 ? QStringLiteral("page.bmp") : QStringLiteral("page.png"));
    runEach(state, kCli, { QStringLiteral("render"), textPdf(), QStringLiteral("1"), QStringLiteral("-o"), out });
    state.SetLabel(state.range(0) == 0 ? "BMP" : "PNG");
}
BENCHMARK(BM_CliRenderOnePage120)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftoppmOnePage120(benchmark::State &state)
{
    QStringList args { QStringLiteral("-r"), QStringLiteral("120"), QStringLiteral("-singlefile") };
    if (state.range(0) == 1)
        args << QStringLiteral("-png");
    args << textPdf() << workFolder().filePath(QStringLiteral("pdftoppm"));
    runEach(state, tool(state, "pdftoppm"), args);
    state.SetLabel(state.range(0) == 0 ? "PPM" : "PNG");
}
BENCHMARK(BM_PdftoppmOnePage120)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CliOcrSmallImage(benchmark::State &state)
{
    runEach(state, kCli, { QStringLiteral("ocr"), smallFrenchImage() });
}
BENCHMARK(BM_CliOcrSmallImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument 0: as a user starts it; 1: with OMP_THREAD_LIMIT=1.
void BM_TesseractSmallImage(benchmark::State &state)
{
    runEach(state, tool(state, "tesseract"),
        { smallFrenchImage(), QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("fra") },
        userEnvironment(state.range(0) == 1));
    state.SetLabel(state.range(0) == 0 ? "default threads" : "OMP_THREAD_LIMIT=1");
}
BENCHMARK(BM_TesseractSmallImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
