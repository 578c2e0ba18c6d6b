/*
 * Runs the work of a RecoveryFolder on one thread of its own, so that handing over a page does not
 * wait for the disk. Public calls turn into jobs, enqueue() merges or queues them, and run() takes
 * them in order and hands each to runJob(). m_mutex guards the queue, m_stop and m_busy; the
 * worker uses the folder without holding it. Results return as signals posted to this object's
 * thread.
 */
#include "core/recovery/recovery_writer.h"

#include <chrono>

RecoveryWriter::RecoveryWriter(std::unique_ptr<RecoveryFolder> folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_path(m_folder ? m_folder->path() : QString())
{
    // Started last, when the folder and path are set. A null folder is accepted: runJob() then
    // drops each job.
    m_thread = std::thread([this] { run(); });
}

RecoveryWriter::~RecoveryWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // Waiting jobs are dropped, but a job already running is finished, since join() waits for
        // it.
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void RecoveryWriter::enqueue(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        // Store a, Store b, then a newer Store a leave two jobs: the newer a in the first place,
        // then b. The merged pages give one pageStored signal, so callers must not count signals
        // against calls.
        if (job.kind == Job::Store || job.kind == Job::Update) {
            // A page of this document still waiting takes the newer image or details in place.
            for (auto it = m_jobs.rbegin(); it != m_jobs.rend(); ++it) {
                if ((it->kind == Job::Remove && it->entry.key == job.entry.key) || it->kind == Job::Space)
                    break; // a page given after these is written after them
                if (it->kind != Job::Store || it->entry.key != job.entry.key)
                    continue;
                it->entry = job.entry;
                if (job.kind == Job::Store)
                    it->image = std::move(job.image);
                return;
            }
        } else if (job.kind == Job::Remove) {
            // The Remove itself is still queued: an earlier copy may be on disk already.
            std::erase_if(m_jobs, [&](const Job &j) {
                return (j.kind == Job::Store || j.kind == Job::Update) && j.entry.key == job.entry.key;
            });
        }
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void RecoveryWriter::storePage(const RecoveryDocument &entry, const TDibGraphic &image)
{
    Job job;
    job.kind = Job::Store;
    job.entry = entry;
    job.image = image;
    enqueue(std::move(job));
}

void RecoveryWriter::updateDocument(const RecoveryDocument &entry)
{
    Job job;
    job.kind = Job::Update;
    job.entry = entry;
    enqueue(std::move(job));
}

void RecoveryWriter::removeDocument(const QString &key)
{
    Job job;
    job.kind = Job::Remove;
    job.entry.key = key;
    enqueue(std::move(job));
}

// The worker uses `from` on its own thread, so the caller must leave it alone until the job is
// done.
void RecoveryWriter::adoptPage(std::shared_ptr<RecoveryFolder> from, const QString &key, const RecoveryDocument &entry)
{
    Job job;
    job.kind = Job::Adopt;
    job.from = std::move(from);
    job.key = key;
    job.entry = entry;
    enqueue(std::move(job));
}

void RecoveryWriter::setSpaceLeftForTest(qint64 bytes)
{
    Job job;
    job.kind = Job::Space;
    job.space = bytes;
    enqueue(std::move(job));
}

bool RecoveryWriter::waitForIdle(int ms)
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough: the job being run has left it already. Signals may still be
    // undelivered when this returns.
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_jobs.empty() && !m_busy; });
}

Outcome RecoveryWriter::finish()
{
    if (!waitForIdle(120000))
        return fail(FailureKind::Unavailable, QStringLiteral("Les copies de secours n'ont pas pu être terminées."));
    std::lock_guard lock(m_mutex);
    if (!m_folder)
        return Done {};
    return m_folder->removeAll();
}

void RecoveryWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set under the same lock as the pop, so waitForIdle() cannot take a job in hand for
        // idleness.
        m_busy = true;
        lock.unlock();
        runJob(job);
        job = Job(); // the page's pixels are let go before the next wait
        lock.lock();
        m_busy = false;
        m_done.notify_all();
    }
}

void RecoveryWriter::runJob(Job &job)
{
    if (!m_folder)
        return;
    Outcome outcome;
    switch (job.kind) {
    case Job::Store: {
        outcome = m_folder->storePage(job.entry, job.image);
        const bool ok = outcome.ok();
        const QString error = ok ? QString() : outcome.detail();
        const QString key = job.entry.key;
        // The lambda holds copies, because it runs later, when `job` and `outcome` may be gone.
        QMetaObject::invokeMethod(
            this, [this, key, ok, error] { Q_EMIT pageStored(key, ok, error); }, Qt::QueuedConnection);
        return;
    }
    case Job::Update:
        outcome = m_folder->updateDocument(job.entry);
        if (outcome)
            return;
        break;
    case Job::Remove:
        outcome = m_folder->removeDocument(job.entry.key);
        if (outcome)
            return;
        break;
    case Job::Adopt: {
        outcome = m_folder->adoptPage(*job.from, job.key, job.entry);
        const bool ok = outcome.ok();
        const QString error = ok ? QString() : outcome.detail();
        // Gone once every document moved; otherwise kept (and its lock freed with the last job
        // that names it) for the next start.
        if (job.from->documents().isEmpty())
            (void)job.from->removeAll();
        QMetaObject::invokeMethod(
            this, [this, key = job.entry.key, ok, error] { Q_EMIT pageStored(key, ok, error); }, Qt::QueuedConnection);
        return;
    }
    case Job::Space:
        m_folder->setSpaceLeftForTest(job.space);
        return;
    }
    // Only a failed Update or Remove gets here; their success is silent.
    QMetaObject::invokeMethod(
        this, [this, error = outcome.detail()] { Q_EMIT problem(error); }, Qt::QueuedConnection);
}
