/*
 * Carries one answer from a reading thread to those who want it, by two paths. Threads that block
 * use the mutex and the wait condition; callbacks gather in m_waiters until deliver() runs on the
 * application's thread. finish() stores the answer first, then wakes the blocked threads, then
 * posts deliver().
 */
#include "core/scanning/source_listing.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

std::shared_ptr<SourceListing> SourceListing::finished(Sources sources)
{
    auto listing = std::make_shared<SourceListing>();
    listing->finish(std::move(sources));
    return listing;
}

bool SourceListing::isFinished() const
{
    QMutexLocker lock(&m_mutex);
    return m_sources.has_value();
}

bool SourceListing::waitFor(int ms) const
{
    QMutexLocker lock(&m_mutex);
    const QDeadlineTimer deadline(ms < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(ms));
    // A wait can wake without cause, so the answer is checked again; the deadline is fixed
    // beforehand, so such wake-ups do not lengthen the total wait.
    while (!m_sources) {
        if (!m_finished.wait(&m_mutex, deadline))
            return m_sources.has_value();
    }
    return true;
}

SourceListing::Sources SourceListing::sources() const
{
    (void)waitFor(-1);
    QMutexLocker lock(&m_mutex);
    return *m_sources;
}

void SourceListing::whenFinished(QObject *context, std::function<void(const Sources &)> done)
{
    if (!m_delivered) {
        m_waiters.append({ QPointer<QObject>(context), std::move(done) });
        return;
    }
    QMetaObject::invokeMethod(
        context, [done = std::move(done), self = shared_from_this()] { done(self->sources()); }, Qt::QueuedConnection);
}

void SourceListing::finish(Sources sources)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_sources)
            return;
        m_sources = std::move(sources);
    }
    m_finished.wakeAll();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Those who asked are served on the application's thread, where their objects live; the
    // listing stays alive until then.
    QMetaObject::invokeMethod(
        app, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
}

void SourceListing::deliver()
{
    if (m_delivered)
        return;
    // Set before the callbacks run: one that calls whenFinished() is then queued instead of being
    // appended to m_waiters.
    m_delivered = true;
    const Sources answer = sources();
    const QList<Waiter> waiters = std::exchange(m_waiters, {});
    for (const Waiter &w : waiters)
        if (w.context)
            w.done(answer);
}
