// Assembling open documents into one PDF, beside the multi-page writer alone; the block save in
// JPEG beside TurboJPEG encoding the same pages. Pages: A4 at 300 dpi, true colour.

#include "core/imaging/image_writer_registry.h"
#include "core/output/page_assembly.h"
#include "core/settings/app_settings.h"
#include "ui/common/scripted_prompts.h"
#include "ui/common/shared_look.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_formats.h"
#include "ui/output/assemble_dialog.h"
#include "ui/output/save_documents_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <ctime>

namespace {

// Processor time of the whole process (every thread) over the timed loop, per iteration: unlike
// the wall time it does not grow when other programs load the machine, so the overhead of the
// dialogs can be read on a busy machine too.
class ProcessCpu
{
public:
    explicit ProcessCpu(benchmark::State &state)
        : m_state(state)
    {
    }
    ~ProcessCpu()
    {
        m_state.counters["process_cpu_ms"] = benchmark::Counter(
            1000.0 * double(std::clock() - m_start) / CLOCKS_PER_SEC, benchmark::Counter::kAvgIterations);
    }
    ProcessCpu(const ProcessCpu &) = delete;
    ProcessCpu &operator=(const ProcessCpu &) = delete;

private:
    benchmark::State &m_state;
    std::clock_t m_start = std::clock();
};

TDibGraphic a4Page(int i)
{
    TDibGraphic p(2480, 3508, ifTrueColor, 300, 300);
    QImage &img = p.mutableImage();
    for (int y = 0; y < img.height(); ++y) {
        uchar *row = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            row[3 * x] = uchar((x / 8 + i * 9) & 0xff);
            row[3 * x + 1] = uchar((y / 8) & 0xff);
            row[3 * x + 2] = uchar(((x + y) / 16) & 0xff);
        }
    }
    return p;
}

const TConcatPageList &pages(int n)
{
    static TConcatPageList all;
    while (all.size() < n)
        all.append({ QStringLiteral("Page %1").arg(all.size() + 1), a4Page(int(all.size())) });
    static TConcatPageList view;
    view = all.mid(0, n);
    return view;
}

QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

// The multi-page writer alone, over pages held in memory.
void BM_MultiPageWriterAlone(benchmark::State &state)
{
    const TConcatPageList list = pages(int(state.range(0)));
    const QString file = dir().filePath(QStringLiteral("alone.pdf"));
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        TPdfGraphic pdf;
        TMyGetPageToConcatener getter(list);
        pdf.MultiSaveToFile(file, int(list.size()), getter.method());
    }
    state.counters["pages"] = double(list.size());
}

// A main window stand-in holding `n` open A4 documents, closed without a question at the end.
struct OpenDocumentsStage {
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed { &prompts };
    DocumentWorkspace workspace;
    QMainWindow main;
    std::unique_ptr<AppSettings> settings;

    explicit OpenDocumentsStage(int n)
    {
        auto *area = new QMdiArea;
        main.setCentralWidget(area);
        main.show();
        workspace.setArea(area);
        settings = std::make_unique<AppSettings>();
        sharedLook().DVAskForConfirmation = false;
        const TConcatPageList list = pages(n);
        for (const auto &p : list)
            workspace.OpenBitmapDocument(p.first, p.second, false, false, false);
        // The user sees the documents before choosing to assemble them: their first paint (the
        // reduced pages of the views) is not part of the timed work.
        QTest::qWait(200);
    }
    ~OpenDocumentsStage()
    {
        for (DocumentWindow *w : workspace.OpenDocuments()) {
            w->setCloseConfirmed(true);
            w->close();
        }
    }
    OpenDocumentsStage(const OpenDocumentsStage &) = delete;
    OpenDocumentsStage &operator=(const OpenDocumentsStage &) = delete;
};

// The assemble dialog from PB_VALIDER to its end, over open document windows.
void BM_AssembleDialog(benchmark::State &state)
{
    const int n = int(state.range(0));
    OpenDocumentsStage stage(n);
    TxxScriptedPrompts &prompts = stage.prompts;
    DocumentWorkspace &workspace = stage.workspace;
    QMainWindow &main = stage.main;
    const QString file = dir().filePath(QStringLiteral("assembled.PDF"));
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        AssembleDialog d(workspace, &main);
        d.Prepare(workspace.documents());
        d.show();
        for (int i = 0; i < d.pages()->count(); ++i)
            d.pages()->item(i)->setCheckState(Qt::Checked);
        prompts.saveAs(file);
        bool ended = false;
        QObject::connect(&d, &AssembleDialog::runEnded, [&](TxxResult) { ended = true; });
        d.validateButton()->click();
        if (!QTest::qWaitFor([&] { return ended; }, 600000))
            state.SkipWithError("the run did not end");
    }
    state.counters["pages"] = n;
}

// The block save of open documents as JPEG files.
void BM_SaveDocumentsJpeg(benchmark::State &state)
{
    const int n = int(state.range(0));
    OpenDocumentsStage stage(n);
    DocumentWorkspace &workspace = stage.workspace;
    QMainWindow &main = stage.main;
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        SaveDocumentsDialog d(workspace, &main);
        d.Prepare(workspace.documents());
        d.show();
        for (int i = 0; i < d.pages()->count(); ++i)
            d.pages()->item(i)->setCheckState(Qt::Checked);
        d.folderEdit()->setText(dir().path());
        d.nameEdit()->setText(QStringLiteral("bloc"));
        d.formatBox()->setCurrentIndex(2);
        d.startEdit()->setValue(1);
        bool ended = false;
        QObject::connect(&d, &SaveDocumentsDialog::runEnded, [&](TxxResult) { ended = true; });
        d.validateButton()->click();
        if (!QTest::qWaitFor([&] { return ended; }, 600000))
            state.SkipWithError("the run did not end");
    }
    state.counters["pages"] = n;
}

// TurboJPEG alone, quality 80, on the same pages (in memory).
void BM_TurboJpegEncode(benchmark::State &state)
{
    const TConcatPageList list = pages(int(state.range(0)));
    tjhandle tj = tjInitCompress();
    const ProcessCpu cpu(state);
    for (auto _ : state) {
        for (const auto &p : list) {
            const QImage &img = p.second.image();
            unsigned char *out = nullptr;
            unsigned long size = 0;
            tjCompress2(tj, img.constBits(), img.width(), int(img.bytesPerLine()), img.height(), TJPF_RGB, &out, &size,
                TJSAMP_420, 80, TJFLAG_FASTDCT);
            benchmark::DoNotOptimize(size);
            tjFree(out);
        }
    }
    tjDestroy(tj);
}

} // namespace

BENCHMARK(BM_MultiPageWriterAlone)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AssembleDialog)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveDocumentsJpeg)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurboJpegEncode)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and logs of the runs go to a folder of their own.
    static QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    RegisterImageFormats();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
