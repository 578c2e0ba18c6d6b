#include "core/common/background_task.h"

#include <QMetaObject>

#include <exception>
#include <new>

namespace {

// The work's outcome as the task hands it over: Cancelled only for a stop asked of this task.
Outcome handedOver(Outcome out, bool stopAsked)
{
    if (out.ok() || out.failure().isError())
        return out;
    const FailureKind kind = stopAsked ? FailureKind::Cancelled : FailureKind::Refused;
    if (out.kind() == kind)
        return out;
    return fail(kind, out.detail());
}

} // namespace

bool BackgroundTask::Control::report(int percent)
{
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    // m_last starts at -1, so a first report of 0 is forwarded; 150 goes out as 100, and a
    // following 120 is then dropped.
    if (percent != m_last) {
        m_last = percent;
        m_task->postProgress(percent);
    }
    return !stopRequested();
}

bool BackgroundTask::Control::stopRequested() const
{
    return m_task->m_stop.load();
}

std::function<bool(int)> BackgroundTask::Control::progress()
{
    // The callable points at this Control, a local of the worker's thread function, so it must not
    // outlive the work.
    return [this](int percent) { return report(percent); };
}

BackgroundTask::BackgroundTask(QObject *parent)
    : QObject(parent)
{
}

BackgroundTask::~BackgroundTask()
{
    m_stop = true;
    join();
    // Progress and the hand-over still queued for this object are dropped with it.
}

bool BackgroundTask::start(Work work)
{
    if (m_started || !work)
        return false;
    m_started = true;
    m_thread = std::thread([this, work = std::move(work)]() mutable {
        Outcome out = fail(FailureKind::Internal);
        Control control(this);
        try {
            out = work(control);
        } catch (const std::bad_alloc &e) {
            out = fail(FailureKind::OutOfMemory, QString::fromLocal8Bit(e.what()));
        } catch (const std::exception &e) {
            out = fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            out = fail(FailureKind::Internal, QStringLiteral("Exception inconnue"));
        }
        // What the work holds is released here, before the outcome is handed over.
        work = nullptr;
        // Written before the hand-over is queued (or before the thread is joined), read after.
        m_outcome = handedOver(std::move(out), m_stop.load());
        QMetaObject::invokeMethod(
            this, [this] { deliver(); }, Qt::QueuedConnection);
    });
    return true;
}

void BackgroundTask::cancel()
{
    if (m_started && !m_delivered)
        m_stop = true;
}

void BackgroundTask::waitForFinished()
{
    if (!m_started || m_delivered)
        return;
    join();
    deliver();
}

void BackgroundTask::postProgress(int percent)
{
    QMetaObject::invokeMethod(
        this,
        [this, percent] {
            if (!m_delivered)
                Q_EMIT progressChanged(percent);
        },
        Qt::QueuedConnection);
}

void BackgroundTask::deliver()
{
    // After waitForFinished() has delivered, the call queued by the worker still arrives and ends
    // here.
    if (m_delivered)
        return;
    join();
    // Set before the signal, so a slot already sees isRunning() as false.
    m_delivered = true;
    Q_EMIT finished();
}

void BackgroundTask::join()
{
    if (m_thread.joinable())
        m_thread.join();
}
