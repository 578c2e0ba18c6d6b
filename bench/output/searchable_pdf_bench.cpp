// The ten-page black-and-white A4 letter at 300 dpi as a searchable PDF, beside the recognition
// of its pages alone (two at a time, as the writer runs them), the plain export of the same pages
// and ocrmypdf on them (from a lossless PDF of the pages made by img2pdf; whole process). The
// counter "bytes" is each document's size.

#include "core/ocr/text_recognition.h"
#include "core/output/letter_pages.h"
#include "core/output/page_assembly.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <future>

namespace {

// Takes one set of letter pages, built at the first call and kept until the program ends, through
// four benchmarks. Three of them write into a temporary folder and read the file's size after the
// timed loop, while the recognition one leaves no file. A failing step marks its benchmark as
// skipped and returns before the counters are set.
const QList<TDibGraphic> &letter()
{
    static const QList<TDibGraphic> pages = lettertest::letterPages();
    return pages;
}

void BM_SearchableLetter(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lettre.pdf"));
    QList<TSearchablePage> pages;
    for (const TDibGraphic &page : letter())
        pages.append({ page, std::nullopt });
    for (auto _ : state) {
        if (const Outcome written = WriteSearchablePdf(file, pages, {}); !written) {
            state.SkipWithError(written.detail().toStdString().c_str());
            return;
        }
    }
    // Each iteration rewrites the same path, so this is the size of one document.
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(BM_SearchableLetter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The recognition the searchable writer does, without writing: two pages at a time.
void BM_LetterRecognitionAlone(benchmark::State &state)
{
    TOcrEngineKeeper engines;
    for (auto _ : state) {
        std::vector<std::future<bool>> running;
        // Ten pages give the pairs 0-1 to 8-9, and std::min keeps an odd last page from reading
        // past the end.
        for (qsizetype i = 0; i < letter().size(); i += 2) {
            // std::launch::async forces a thread per page; the default policy could defer both
            // tasks to get() and run them in turn. k is captured by value because the loop changes
            // it.
            for (qsizetype k = i; k < std::min(i + 2, letter().size()); ++k)
                running.push_back(std::async(
                    std::launch::async, [k] { return RecognizeWords(letter()[k], QStringLiteral("FRA")).ok(); }));
            for (auto &r : running) {
                if (!r.get()) {
                    state.SkipWithError("recognition failed");
                    // The futures still in the vector wait for their tasks as they are destroyed,
                    // so no thread outlives this return.
                    return;
                }
            }
            // A future gives its result once, so the used ones must go before the next pair is
            // added.
            running.clear();
        }
    }
}
// Wall time, because the recognition runs in threads whose processor time the default clock, the
// calling thread's, leaves out.
BENCHMARK(BM_LetterRecognitionAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PlainLetter(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lettre.pdf"));
    TConcatPageList pages;
    for (const TDibGraphic &page : letter())
        pages.append({ QString(), page });
    for (auto _ : state) {
        if (const Outcome written = WritePagesToPdf(file, pages, {}); !written) {
            state.SkipWithError(written.detail().toStdString().c_str());
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(BM_PlainLetter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The checks stop at the first failure, and the exit code comes last because it means nothing
// after a crash. With -1 there is no time limit, so a long recognition is not cut off.
bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForStarted() && p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_OcrmypdfLetter(benchmark::State &state)
{
    QTemporaryDir dir;
    QStringList images;
    for (qsizetype i = 0; i < letter().size(); ++i) {
        images.append(dir.filePath(QStringLiteral("page%1.png").arg(i + 1, 2, 10, QLatin1Char('0'))));
        letter()[i].image().save(images.last());
    }
    const QString input = dir.filePath(QStringLiteral("scan.pdf")), output = dir.filePath(QStringLiteral("out.pdf"));
    // The conversion runs before the timed loop, so only ocrmypdf is measured.
    if (!run(QStringLiteral("img2pdf"), images + QStringList { QStringLiteral("-o"), input })) {
        state.SkipWithError("img2pdf failed");
        return;
    }
    for (auto _ : state) {
        if (!run(QStringLiteral("ocrmypdf"),
                { QStringLiteral("-q"), QStringLiteral("-l"), QStringLiteral("fra"), QStringLiteral("--jobs"),
                    QStringLiteral("2"), QStringLiteral("--output-type"), QStringLiteral("pdfa-2"), input, output })) {
            state.SkipWithError("ocrmypdf failed");
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(output).size());
    state.counters["input_bytes"] = double(QFileInfo(input).size());
}
BENCHMARK(BM_OcrmypdfLetter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
