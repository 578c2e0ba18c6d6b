#pragma once

#include "core/common/result.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

// One long piece of work run on a worker thread, with a stop flag the work reads at its progress
// points. Progress reaches the object's thread by queued signal, in the order reported; the
// outcome is handed over there too, by `finished`, after every progress signal. The object is
// used from the thread it lives on (the user-interface thread); only the work runs elsewhere,
// and the work must touch nothing but what it was given.
class BackgroundTask : public QObject
{
    Q_OBJECT
public:
    // What the work sees of its task, on the worker thread.
    class Control
    {
    public:
        // Reports a percentage (forwarded only when it changed). False once a stop was asked:
        // the work should then end, leaving its output unspecified, and return Cancelled.
        bool report(int percent);
        bool stopRequested() const;
        // report() as a callable, in the shape the image operations take for their progress.
        std::function<bool(int)> progress();

    private:
        friend class BackgroundTask;
        explicit Control(BackgroundTask *task)
            : m_task(task)
        {
        }
        BackgroundTask *m_task;
        int m_last = -1;
    };

    // Returns success, Cancelled when it stopped as asked, Refused when it did nothing without an
    // error, or another failure with its detail. An exception thrown by the work becomes an
    // Internal failure with its message (OutOfMemory for std::bad_alloc).
    using Work = std::function<Outcome(Control &control)>;

    explicit BackgroundTask(QObject *parent = nullptr);
    // A running work is asked to stop and waited for; `finished` is then not emitted.
    ~BackgroundTask() override;
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // Starts the work on its own thread. False when this task was already started.
    bool start(Work work);
    // Asks the work to stop; it sees it at its next progress point. No effect once finished.
    void cancel();
    bool cancelRequested() const { return m_stop.load(); }
    // Started and `finished` not emitted yet.
    bool isRunning() const { return m_started && !m_delivered; }
    // Blocks (without running an event loop) until the work has ended, then emits `finished`
    // at once if it was not emitted yet. Progress still queued is dropped.
    void waitForFinished();
    // Valid once `finished` was emitted. What the work returned, but for a stop: Cancelled means
    // a stop was asked and the work ended without finishing (it returned Cancelled or Refused).
    // Work that finished anyway keeps its success (its output is complete), and one that failed
    // keeps its failure. A work that returned Cancelled with no stop asked of this task (stopped
    // by something else) is handed over as Refused: not done, without an error.
    const Outcome &outcome() const { return m_outcome; }

Q_SIGNALS:
    void progressChanged(int percent);
    // The work has ended; outcome() holds its result.
    void finished();

private:
    void postProgress(int percent);
    void deliver();
    void join();

    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    bool m_started = false;
    bool m_delivered = false;
    Outcome m_outcome = fail(FailureKind::Internal);
};
