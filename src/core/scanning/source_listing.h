#pragma once

#include "core/common/result.h"
#include "core/scanning/twain_types.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <optional>

// The sources as a component reads them. Reading them can take seconds (network devices are
// looked for), so the reader finishes the listing on a thread of its own while the user
// interface goes on: the source-selection list opens at once and fills in when the answer comes.
// Whoever no longer wants the answer simply drops its interest: nothing waits for it.
class SourceListing : public std::enable_shared_from_this<SourceListing>
{
public:
    using Sources = Result<QList<TwainIdentity>>;

    // A listing whose answer is already known.
    static std::shared_ptr<SourceListing> finished(Sources sources);

    // Whether the answer has come (any thread).
    bool isFinished() const;
    // Waits for the answer at most `ms` (-1: for as long as it takes); true when it has come.
    bool waitFor(int ms) const;
    // The answer, waiting for it when it has not come yet.
    Sources sources() const;

    // `done` gets the answer on the thread of `context` once it has come (queued, also when it
    // already has), unless `context` is gone by then. Called on the thread that delivers the
    // answers, the application's.
    void whenFinished(QObject *context, std::function<void(const Sources &)> done);

    // The reader's answer (any thread, once): wakes those who wait, and hands it to those who
    // asked for it on the application's thread.
    void finish(Sources sources);

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const Sources &)> done;
    };
    void deliver();

    mutable QMutex m_mutex;
    mutable QWaitCondition m_finished;
    std::optional<Sources> m_sources;
    // Touched on the application's thread only.
    bool m_delivered = false;
    QList<Waiter> m_waiters;
};
