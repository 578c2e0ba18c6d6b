// Recognition of an A4 French page at 300 dpi through RunOcr, beside the `tesseract` command
// (with OMP_THREAD_LIMIT=1) on the same image in the same run. The program restarts itself with
// the engine's thread limit as vellumio does, so starting it without the variable measures that
// path too (the counter "omp_limit_1" says which limit the engine ran with).

#include "core/ocr/engine_thread_limit.h"
#include "core/ocr/text_recognition.h"
#include "support/french_page.h"

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QImage &page()
{
    static const QImage image = testenv::renderFrenchA4Page();
    return image;
}

void BM_RunOcrA4French300(benchmark::State &state)
{
    const TDibGraphic graphic = TDibGraphic::fromImage(page(), 300, 300);
    qsizetype chars = 0;
    for (auto _ : state) {
        const Result<OcrText> result = RunOcr(
            QStringLiteral("page"), graphic, kOcrEngineTesseract, QStringLiteral("FRA"), [](bool &, int, int) {},
            clBlue, 0, 100);
        if (!result) {
            state.SkipWithError(result.detail().toStdString().c_str());
            return;
        }
        chars = result->text.size();
        benchmark::DoNotOptimize(result->text);
    }
    state.counters["chars"] = double(chars);
    state.counters["omp_limit_1"] = qgetenv("OMP_THREAD_LIMIT") == "1" ? 1 : 0;
}
BENCHMARK(BM_RunOcrA4French300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TesseractCommandA4French300(benchmark::State &state)
{
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (tesseract.isEmpty()) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("page.png"));
    page().save(file);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    qsizetype chars = 0;
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(tesseract, { file, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("fra") });
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            state.SkipWithError("tesseract failed");
            return;
        }
        chars = QString::fromUtf8(process.readAllStandardOutput()).size();
    }
    state.counters["chars"] = double(chars);
}
BENCHMARK(BM_TesseractCommandA4French300)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    RestartWithEngineThreadLimit(argv);
    // The page is drawn with a font: a GUI application, without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
