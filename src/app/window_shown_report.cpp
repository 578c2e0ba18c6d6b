/*
 * Watches the main window's native handle in two stages: first for an expose event, then for the
 * moment the event loop is about to sleep. The watcher is a child of that handle, so it goes with
 * the window if the report never comes.
 */
#include "app/window_shown_report.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class ExposeWatcher : public QObject
{
public:
    explicit ExposeWatcher(QWindow *window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            // Removed at the first real expose, or a later one would connect a second time.
            m_window->removeEventFilter(this);
            // Shown and idle: what the start queued behind the window has run too.
            auto *dispatcher = QAbstractEventDispatcher::instance();
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (m_reported)
                    return;
                // The deletion waits for the event loop, so the flag stops a second report until
                // then.
                m_reported = true;
                std::fputs("vellumio: main window shown\n", stderr);
                std::fflush(stderr);
                deleteLater();
            });
        }
        return false;
    }

private:
    QWindow *m_window;
    bool m_reported = false;
};

} // namespace

void ReportWhenShown(QWidget &window)
{
    if (qEnvironmentVariableIsEmpty("VELLUMIO_REPORT_SHOWN"))
        return;
    window.winId(); // the native window, to watch before it is shown
    if (QWindow *handle = window.windowHandle())
        new ExposeWatcher(handle);
}
