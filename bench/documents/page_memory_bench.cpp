// The memory an open 600 dpi A4 colour page takes through the life of its document window: imported
// from a file (with its recovery copy written), turned a quarter, filtered, and both edits undone. Each step's
// peak resident size (VmHWM, reset before the step) above what the process held before the page
// was made is reported as a multiple of the page's raw pixels (`_held`: the resident size after the
// step).
#include "core/imaging/dib_graphic.h"
#include "ui/documents/document_recovery.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_view.h"
#include "ui/import/image_import.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 4960; // A4 at 600 dpi
constexpr int kHeight = 7016;

// Kilobytes of a "VmHWM:" or "VmRSS:" line of /proc/self/status.
qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted(key);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// From here VmHWM restarts at the current resident size.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// A scanned letter: paper white with lines of dark text, a coloured photograph and the scanner's
// faint grain on the paper.
TDibGraphic scannedPage()
{
    QImage img(kWidth, kHeight, QImage::Format_RGB888);
    img.fill(QColor(250, 249, 246));
    QPainter p(&img);
    for (int y = 600; y < 4200; y += 110)
        for (int x = 500; x < 4400; x += 260)
            p.fillRect(x, y, 180 + (x * 7 + y) % 60, 46, QColor(30, 30, 40));
    QLinearGradient g(0, 4600, 0, 6400);
    g.setColorAt(0, QColor(40, 90, 160));
    g.setColorAt(1, QColor(200, 150, 60));
    p.fillRect(600, 4600, 3700, 1800, g);
    p.end();
    quint32 seed = 12345;
    for (int y = 0; y < kHeight; y += 3) {
        uchar *line = img.scanLine(y);
        for (int x = 0; x < kWidth * 3; x += 7) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = uchar(line[x] ^ (seed >> 31));
        }
    }
    return TDibGraphic::fromImage(img, 600, 600);
}

bool waitFor(const std::function<bool()> &done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return done();
}

void BM_OpenPageMemory(benchmark::State &state)
{
    const double raw = double(kWidth) * kHeight * 3 / 1024.0; // kB
    for (auto _ : state) {
        QTemporaryDir root;
        // The page as a scanner's TIFF file, imported as Importer > Image does.
        const QString file = root.filePath(QStringLiteral("page.tif"));
        scannedPage().image().save(file);
        DocumentWorkspace workspace;
        DocumentRecovery recovery(root.path());
        workspace.setRecovery(&recovery);
        QMainWindow main;
        auto *area = new QMdiArea;
        area->setViewMode(QMdiArea::TabbedView);
        main.setCentralWidget(area);
        main.resize(1100, 800);
        main.show();
        workspace.setArea(area);
        QCoreApplication::processEvents();
        const qint64 base = statusKb("VmRSS:");
        const auto peak = [&] { return (double(statusKb("VmHWM:")) - double(base)) / raw; };
        const auto held = [&] { return (double(statusKb("VmRSS:")) - double(base)) / raw; };
        const auto settle = [&] {
            if (recovery.writer())
                recovery.writer()->waitForIdle(120000);
            QCoreApplication::processEvents();
        };

        resetPeak();
        DocumentWindow *doc = nullptr;
        OpenStartupFiles(workspace, { file });
        doc = qobject_cast<DocumentWindow *>(area->activeSubWindow());
        if (!doc) {
            state.SkipWithError("the page did not open");
            return;
        }
        doc->showMaximized();
        doc->IMG_DOCUMENT()->viewport()->repaint();
        settle();
        state.counters["open_x"] = peak();
        state.counters["open_held_x"] = held();

        bool finished = false;
        QObject::connect(doc, &DocumentWindow::editFinished, doc, [&finished](TxxResult) { finished = true; });
        const auto step = [&](const char *counter, const std::function<void()> &run) {
            resetPeak();
            finished = false;
            run();
            if (!waitFor([&] { return finished; }))
                state.SkipWithError("edit did not finish");
            doc->IMG_DOCUMENT()->viewport()->repaint();
            settle();
            state.counters[counter] = peak();
            state.counters[std::string(counter) + "_held"] = held();
        };
        const auto trigger = [doc](const char *item) {
            return [doc, item] { doc->findChild<QAction *>(QString::fromLatin1(item))->trigger(); };
        };
        step("rotate_x", trigger("PMNU_ROTATERIGHT"));
        step("filter_x", trigger("PMNU_SMOOTH"));
        step("undo_filter_x", [doc] { doc->undo(); });
        step("undo_rotate_x", [doc] { doc->undo(); });
        state.counters["held_x"] = (double(statusKb("VmRSS:")) - double(base)) / raw;
        state.counters["history_MB"] = double(doc->document()->history().bytes()) / 1e6;

        doc->setCloseConfirmed(true);
        doc->close();
        QCoreApplication::processEvents();
    }
}

} // namespace

BENCHMARK(BM_OpenPageMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
