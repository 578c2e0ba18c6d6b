/*
 * Prints a document's page through a queue that runs one job at a time. The print command sets up
 * the printer on the calling thread, then queues it with the page and an optional callback; the
 * queue gives printer and page to a background task, which scales and paints. When the task ends,
 * the queue reports an error, calls the callback and starts the next job. The printer is shared
 * between the command, the queue and the worker, so its settings must be complete before the job
 * is queued.
 */
#include "ui/documents/print_document.h"

#include "core/common/app_environment.h"
#include "core/common/background_task.h"
#include "ui/common/message_dialogs.h"
#include "ui/common/prompts.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_window.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrinter>

#include <cmath>
#include <deque>
#include <memory>

namespace {

struct PrintJob {
    std::shared_ptr<QPrinter> printer;
    TDibGraphic image;
    TPrintDone done;
};

// The jobs of the process, run one at a time on a worker thread.
class PrintQueue : public QObject
{
public:
    static PrintQueue &instance()
    {
        // The queue is a child of the application object and dies with it; the QPointer then reads
        // null, so a later application object would get a new queue instead of a dangling pointer.
        static QPointer<PrintQueue> queue;
        if (!queue)
            queue = new PrintQueue(qApp);
        return *queue;
    }

    void add(PrintJob job)
    {
        m_waiting.push_back(std::move(job));
        startNext();
    }

    int pending() const { return int(m_waiting.size()) + (m_task ? 1 : 0); }

private:
    using QObject::QObject;

    void startNext()
    {
        if (m_task || m_waiting.empty())
            return;
        m_current = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_task = new BackgroundTask(this);
        // The lambda takes its own copies, not `this`, so the worker never touches m_current or
        // the other queue members, which belong to the user-interface thread.
        const std::shared_ptr<QPrinter> printer = m_current.printer;
        const TDibGraphic image = m_current.image;
        connect(m_task, &BackgroundTask::finished, this, [this] { onFinished(); });
        m_task->start([printer, image](BackgroundTask::Control &control) {
            return PrintImage(image, *printer, control.progress());
        });
    }

    void onFinished()
    {
        const Outcome outcome = m_task->outcome();
        // The task is the sender of the signal being handled, so it is deleted later from the
        // event loop and not here.
        m_task->deleteLater();
        m_task = nullptr;
        // Task and job leave the members before the callback runs: `done` may queue another print,
        // whose startNext() then fills m_current and m_task at once, and the startNext() at the
        // end finds the queue busy and returns.
        PrintJob job = std::move(m_current);
        m_current = {};
        const TxxResult result = outcome.legacyResult();
        const QString error = outcome.ok() ? QString() : outcome.detail();
        if (result == xxresERROR) {
            if (AppEnvironment *general = appEnvironment())
                general->AddGeneralLog(xxresERROR, QStringLiteral("Impression : %1").arg(error));
            ShowTaskMessage(tmkError, QStringLiteral("Erreur durant l'impression !"),
                QStringLiteral("Une erreur inattendue est survenue durant l'impression du document."), error);
        }
        job.printer.reset();
        if (job.done)
            job.done(result, error);
        startNext();
    }

    std::deque<PrintJob> m_waiting;
    PrintJob m_current;
    BackgroundTask *m_task = nullptr;
};

// The page in a form the printer's paint engine takes as it is, at no more pixels than the
// printed rectangle holds: a page finer than the printer is brought down to the printer's
// resolution here rather than by the engine; a coarser one is left for the printer to enlarge.
QImage preparedPage(const QImage &page, const QSize &target)
{
    QImage image = page;
    // The target keeps the page's proportion up to rounding, so ignoring the ratio fills it
    // exactly. A 5000 x 7000 page for a 2400 x 3360 target is reduced; a 1000 x 1400 one passes
    // unscaled.
    if (image.width() > target.width() || image.height() > target.height()) {
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The format is read after scaling, since smooth scaling can turn a 1-bit image into a 32-bit
    // one. A null image ends in the default branch and stays null, which PrintImage() reports as
    // lack of memory.
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
        return image;
    case QImage::Format_Indexed8:
        return image.convertToFormat(image.allGray() ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

QString printerLabel(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return printer.outputFileName();
    return printer.printerName();
}

} // namespace

QRect FittedPrintRect(const QSize &image, const QSize &printable)
{
    if (image.isEmpty() || printable.isEmpty())
        return {};
    // Width is tried first. A 2000 x 1000 image on 4800 x 6800 gives 4800 x 2400; a 1000 x 2000
    // one would need a height of 9600, so it gets 6800 and a width of 3400.
    int width = printable.width();
    int height = int(std::lround(double(image.height()) * width / image.width()));
    if (height >= printable.height()) {
        height = printable.height();
        width = int(std::lround(double(image.width()) * height / image.height()));
    }
    // A very thin image can round to 0 on one side, which would make the rectangle empty; at least
    // one pixel is kept.
    return QRect(0, 0, std::max(1, width), std::max(1, height));
}

Outcome PrintImage(const TDibGraphic &image, QPrinter &printer, const std::function<bool(int)> &progress)
{
    if (image.isNull())
        return fail(FailureKind::Internal, QStringLiteral("Le document à imprimer est vide."));
    const QRect printable = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect target = FittedPrintRect(image.image().size(), printable.size());
    if (target.isEmpty())
        return fail(FailureKind::DeviceError,
            QStringLiteral("L'imprimante « %1 » n'a pas de zone imprimable.").arg(printerLabel(printer)));
    const QImage page = preparedPage(image.image(), target.size());
    if (page.isNull())
        return fail(FailureKind::OutOfMemory, QStringLiteral("La mémoire manque pour préparer la page à imprimer."));
    if (progress && !progress(10)) {
        printer.abort();
        return fail(FailureKind::Cancelled);
    }

    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(FailureKind::DeviceError,
            QStringLiteral("L'impression n'a pu commencer sur « %1 ».").arg(printerLabel(printer)));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int copy = 0; copy < copies; ++copy) {
        if (copy > 0 && !printer.newPage()) {
            painter.end();
            return fail(FailureKind::DeviceError,
                QStringLiteral("L'imprimante « %1 » a refusé une page.").arg(printerLabel(printer)));
        }
        painter.drawImage(target, page);
        // The copies share the range from 10 to 95 by integer division: two copies report 52 and
        // 95.
        if (progress && !progress(10 + 85 * (copy + 1) / copies)) {
            printer.abort();
            painter.end();
            return fail(FailureKind::Cancelled);
        }
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        return fail(
            FailureKind::DeviceError, QStringLiteral("L'impression sur « %1 » a échoué.").arg(printerLabel(printer)));
    return {};
}

TxxResult PrintDocument(DocumentWindow *window, const TPrintDone &done)
{
    if (!window)
        return xxresERROR;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QWidget *owner = window->window();
    if (!TxxPrompts::current().setupPrinter(*printer, owner)) {
        QApplication::restoreOverrideCursor();
        return xxresKO;
    }
    // The page decides the orientation, whatever was chosen in the dialog.
    const TDibGraphic &image = window->document()->page();
    printer->setPageOrientation(image.Width() > image.Height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setDocName(QStringLiteral("Édition ") + documents::ApplicationTitle());
    // Queuing may start the job at once on the worker, so the printer must not be changed after
    // this call.
    PrintQueue::instance().add(PrintJob { printer, image, done });
    QApplication::restoreOverrideCursor();
    return xxresOK;
}

int PendingPrintJobs()
{
    return PrintQueue::instance().pending();
}

void AddPrintCommands(DocumentWorkspace::Commands &commands)
{
    commands.print = [](DocumentWindow *window) { PrintDocument(window); };
    commands.printDocument = [](DocumentWindow *window) { return PrintDocument(window); };
}
