// Each filter command of a document window on an A4 300 dpi page, from the click to the redrawn
// view, beside the bare transform on the same page.
#include "core/imaging/image_transforms.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_formats.h"
#include "ui/documents/image_view.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

// Builds a new page at each call: bars 12 rows high start every 37 rows, leaving 25 white rows
// between them, and their red runs from 20 to 219 with y, so the filters meet both edges and flat
// areas.
TDibGraphic a4Page()
{
    QImage img(2480, 3508, QImage::Format_RGB888);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int y = 0; y < img.height(); y += 37)
        p.fillRect(150, y, 2000, 12, QColor(20 + y % 200, 40, 90));
    p.end();
    return TDibGraphic::fromImage(img, 300, 300);
}

// item is the object name under which BM_Command finds the window's QAction; the other fields fill
// the TTransformParams of BM_BareTransform, so both must describe the same edit for the two times
// to compare.
struct Command {
    const char *item;
    TTransformKind kind;
    int percent;
    bool increase;
};

const Command kCommands[] = {
    { "PMNU_BRIGHTNESS_MORE", TTransformKind::Brightness, 3, true },
    { "PMNU_CONTRAST_MORE", TTransformKind::Contrast, 0, true },
    { "PMNU_DESPECKLE", TTransformKind::Despeckle, 0, true },
    { "PMNU_EMBOSS_DARK", TTransformKind::EmbossDark, 0, true },
    { "PMNU_EMBOSS_LIGHT", TTransformKind::EmbossLight, 0, true },
    { "PMNU_SHARPEN_LESS", TTransformKind::SharpenLess, 0, true },
    { "PMNU_SHARPEN_MORE", TTransformKind::SharpenMore, 0, true },
    { "PMNU_SMOOTH", TTransformKind::Smooth, 0, true },
    { "PMNU_NEGATIVE", TTransformKind::Negative, 0, true },
    { "PMNU_GREY", TTransformKind::GreyLevels, 0, true },
    { "PMNU_ROTATERIGHT", TTransformKind::Rotate90, 0, true },
    { "PMNU_MIRORH", TTransformKind::MirrorLeftRight, 0, true },
};

// Members are destroyed in reverse order, after the destructor body: the document is closed first,
// then main goes with the area it owns as central widget, and workspace goes last.
struct Window {
    DocumentWorkspace workspace;
    QMainWindow main;
    QMdiArea *area = new QMdiArea;
    DocumentWindow *doc = nullptr;
    Window()
    {
        area->setViewMode(QMdiArea::TabbedView);
        main.setCentralWidget(area);
        main.resize(1100, 800);
        main.show();
        workspace.setArea(area);
        workspace.OpenBitmapDocument(QStringLiteral("banc"), a4Page(), false, false, false, &doc);
        doc->showMaximized();
        // Handles the pending show and maximise events here, so that they do not fall into the
        // first timed iteration.
        QCoreApplication::processEvents();
    }
    ~Window()
    {
        doc->setCloseConfirmed(true);
        doc->close();
        QCoreApplication::processEvents();
    }
};

void BM_Command(benchmark::State &state)
{
    const Command &c = kCommands[state.range(0)];
    state.SetLabel(c.item);
    Window w;
    QAction *item = w.doc->findChild<QAction *>(QString::fromLatin1(c.item));
    for (auto _ : state) {
        // Each iteration starts from the same page (a negative twice would cancel out anyway).
        state.PauseTiming();
        w.doc->document()->load(a4Page());
        // repaint() draws at once rather than queueing a paint event, so the reloaded page is
        // drawn before the clock runs again.
        w.doc->IMG_DOCUMENT()->viewport()->repaint();
        state.ResumeTiming();
        item->trigger();
        w.doc->IMG_DOCUMENT()->viewport()->repaint();
    }
    // Each iteration counts 8.7 megapixels and kIsRate divides the sum by the elapsed time: 10
    // iterations in 0.5 s give 174 MP/s.
    state.counters["MP/s"] = benchmark::Counter(2480.0 * 3508 / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_BareTransform(benchmark::State &state)
{
    const Command &c = kCommands[state.range(0)];
    state.SetLabel(c.item);
    const TDibGraphic page = a4Page();
    TDibGraphic dest;
    TTransformParams p;
    p.kind = c.kind;
    p.percent = c.percent;
    p.increase = c.increase;
    for (auto _ : state) {
        if (!ApplyTransform(page, dest, p).ok())
            state.SkipWithError("transform failed");
        benchmark::DoNotOptimize(dest);
    }
    state.counters["MP/s"] = benchmark::Counter(2480.0 * 3508 / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

// Drawing the fitted page after an edit: the reduced copy of the whole page.
void BM_RedrawFitted(benchmark::State &state)
{
    Window w;
    for (auto _ : state) {
        w.doc->IMG_DOCUMENT()->imageChanged();
        w.doc->IMG_DOCUMENT()->viewport()->repaint();
    }
}

} // namespace

// DenseRange includes both ends, so 0 to 11 runs the 12 rows of kCommands; the bound must follow
// the table's length here and below, as a larger index would read past its end.
BENCHMARK(BM_Command)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareTransform)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RedrawFitted)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is built, so the variable must be set before
    // it; a value given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
