/*
 * Runs work on another thread through BackgroundTask and checks what comes back to the thread that
 * owns the object. The work is a function given to start(); it reports through its Control, which
 * also tells it of a stop, and its Outcome can be read from the task after finished. Signals reach
 * the tests only while the event loop runs, or inside waitForFinished(). Semaphores fix the order
 * between the two threads, so the results do not depend on timing.
 */
#include "core/common/background_task.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// Waits for `finished` with the event loop running.
bool waitFinished(BackgroundTask &task, QSignalSpy &spy)
{
    // A task still running has not delivered the signal yet, so the spy waits for it. Once it is
    // over the signal has been counted, and waiting for another would only run into the time-out.
    return task.isRunning() ? spy.wait(60000) : spy.count() > 0;
}

// How long the work waits for the test to let it go on: a deadline, never a pace.
constexpr int kWorkWaitMs = 60000;

} // namespace

TEST(BackgroundTask, ProgressArrivesOnTheObjectsThreadInOrderBeforeFinished)
{
    BackgroundTask task;
    QList<int> seen;
    bool onObjectThread = true;
    bool finishedAfterProgress = false;
    // Connected without a context object, the slot runs in whichever thread emits the signal, so
    // the thread check shows where the task really emits.
    QObject::connect(&task, &BackgroundTask::progressChanged, [&](int p) {
        onObjectThread = onObjectThread && QThread::currentThread() == task.thread();
        seen.append(p);
    });
    QObject::connect(&task, &BackgroundTask::finished, [&] {
        onObjectThread = onObjectThread && QThread::currentThread() == task.thread();
        // Six is the number of distinct values left from the nine that the work reports.
        finishedAfterProgress = seen.size() == 6;
    });
    QSignalSpy finished(&task, &BackgroundTask::finished);
    // Atomic because the work's thread writes it and the test's thread reads it.
    std::atomic<bool> ranElsewhere { false };
    QThread *const uiThread = QThread::currentThread();
    ASSERT_TRUE(task.start([&](BackgroundTask::Control &control) -> Outcome {
        ranElsewhere = QThread::currentThread() != uiThread;
        const auto progress = control.progress();
        // Repeats are not forwarded; out-of-range values are clamped.
        for (int p : { -5, 0, 0, 20, 40, 40, 60, 80, 150 })
            if (!progress(p))
                return fail(FailureKind::Cancelled);
        return {};
    }));
    // The work may already have returned, but the event loop has not run since start(), so the
    // task still counts as running.
    EXPECT_TRUE(task.isRunning());
    EXPECT_FALSE(task.start([](BackgroundTask::Control &) -> Outcome { return {}; })) << "a task runs its work once";
    ASSERT_TRUE(waitFinished(task, finished));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(ranElsewhere.load());
    EXPECT_TRUE(onObjectThread);
    EXPECT_EQ(seen, (QList<int> { 0, 20, 40, 60, 80, 100 }));
    EXPECT_TRUE(finishedAfterProgress);
    EXPECT_TRUE(task.outcome().ok());
    EXPECT_FALSE(task.isRunning());
}

TEST(BackgroundTask, CancelStopsTheWorkAtItsNextProgressPoint)
{
    BackgroundTask task;
    QSignalSpy finished(&task, &BackgroundTask::finished);
    std::atomic<int> steps { 0 };
    // Holds the work after its first report until the slot has called cancel(), which is what
    // limits the number of steps.
    QSemaphore cancelled;
    // Cancelled from the first progress signal, as a user would from the progress display; the
    // work goes on to its next progress point once that is done.
    QObject::connect(&task, &BackgroundTask::progressChanged, &task, [&](int) {
        task.cancel();
        cancelled.release();
    });
    ASSERT_TRUE(task.start([&](BackgroundTask::Control &control) -> Outcome {
        // Goes 0 to 99 and round again, so only a refused report ends the loop, and two reports in
        // a row never carry the same value.
        for (int i = 0;; i = (i + 1) % 100) {
            ++steps;
            if (!control.report(i))
                return fail(FailureKind::Cancelled);
            cancelled.tryAcquire(1, kWorkWaitMs);
        }
    }));
    ASSERT_TRUE(waitFinished(task, finished));
    EXPECT_TRUE(task.cancelRequested());
    EXPECT_TRUE(task.outcome().cancelled());
    // A cancelled task gives the refusal code, not the error code.
    EXPECT_EQ(task.outcome().legacyResult(), xxresKO);
    EXPECT_TRUE(task.outcome().detail().isEmpty());
    // The stop is seen at the first progress point after it was asked: the one that reported,
    // when the stop came before it returned, else the next.
    EXPECT_GE(steps.load(), 1);
    EXPECT_LE(steps.load(), 2);

    // After a stop was asked: work that completes anyway keeps its success, work that fails keeps
    // its failure, and work that ends without finishing is cancelled, whatever it answered.
    const struct {
        const char *name;
        Outcome returned;
        std::optional<FailureKind> handedOver; // none: success
        const char *detail;
    } afterStop[] = {
        { "finished anyway", Outcome(), std::nullopt, "" },
        { "failed", fail(FailureKind::WriteFailed, QStringLiteral("disque plein")), FailureKind::WriteFailed,
            "disque plein" },
        { "cancelled", fail(FailureKind::Cancelled, QStringLiteral("arrêt")), FailureKind::Cancelled, "arrêt" },
        { "not done", fail(FailureKind::Refused, QStringLiteral("rien")), FailureKind::Cancelled, "rien" },
    };
    for (const auto &c : afterStop) {
        SCOPED_TRACE(c.name);
        BackgroundTask late;
        QSignalSpy lateFinished(&late, &BackgroundTask::finished);
        QSemaphore release;
        ASSERT_TRUE(late.start([&](BackgroundTask::Control &control) {
            release.tryAcquire(1, kWorkWaitMs);
            // cancel() comes before the semaphore is released, so the work must already see the
            // stop here.
            EXPECT_TRUE(control.stopRequested());
            return c.returned;
        }));
        // This order matters: released first, the work could return before any stop was asked.
        late.cancel();
        release.release();
        ASSERT_TRUE(waitFinished(late, lateFinished));
        const Outcome &outcome = late.outcome();
        // An expected kind means a failure, an empty one a success; the detail is compared for
        // failures only.
        ASSERT_EQ(outcome.ok(), !c.handedOver.has_value());
        if (c.handedOver) {
            EXPECT_EQ(outcome.kind(), *c.handedOver) << failureKindName(outcome.kind());
            EXPECT_EQ(outcome.detail(), QString::fromUtf8(c.detail));
        }
    }
}

TEST(BackgroundTask, FailuresAndExceptionsAreHandedOverWithTheirKind)
{
    // Here no stop is asked of the task. An exception must not leave the work's thread: it becomes
    // a failure with its own text as detail, and a thrown value that is not a standard exception
    // gets a fixed text.
    const struct {
        const char *name;
        BackgroundTask::Work work;
        FailureKind kind;
        // UTF-8 text. The memory row takes its text from the standard library, whose wording
        // differs between implementations.
        const char *detail;
    } cases[] = {
        { "failure",
            [](BackgroundTask::Control &) -> Outcome { return fail(FailureKind::WriteFailed, "disque plein"); },
            FailureKind::WriteFailed, "disque plein" },
        { "standard exception",
            [](BackgroundTask::Control &) -> Outcome { throw std::runtime_error("mémoire épuisée"); },
            FailureKind::Internal, "mémoire épuisée" },
        { "memory exhausted", [](BackgroundTask::Control &) -> Outcome { throw std::bad_alloc(); },
            FailureKind::OutOfMemory, std::bad_alloc().what() },
        { "other exception", [](BackgroundTask::Control &) -> Outcome { throw 42; }, FailureKind::Internal,
            "Exception inconnue" },
        // Without a stop asked of the task, nothing is cancelled: not done, without an error.
        { "not done", [](BackgroundTask::Control &) -> Outcome { return fail(FailureKind::Refused, "rien"); },
            FailureKind::Refused, "rien" },
        { "stopped by something else",
            [](BackgroundTask::Control &) -> Outcome { return fail(FailureKind::Cancelled, "ailleurs"); },
            FailureKind::Refused, "ailleurs" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundTask task;
        QSignalSpy finished(&task, &BackgroundTask::finished);
        ASSERT_TRUE(task.start(c.work));
        ASSERT_TRUE(waitFinished(task, finished));
        ASSERT_FALSE(task.outcome().ok());
        EXPECT_EQ(task.outcome().kind(), c.kind) << failureKindName(task.outcome().kind());
        EXPECT_EQ(task.outcome().detail(), QString::fromUtf8(c.detail));
        // Holds even for the row whose work answers Cancelled: without a stop asked of the task,
        // that answer is handed over as Refused.
        EXPECT_FALSE(task.outcome().cancelled());
    }
}

TEST(BackgroundTask, DestroyedWhileRunningStopsAndWaitsForTheWork)
{
    QSemaphore started;
    std::atomic<bool> ended { false };
    // Counts both signals, progress as well as finished, and must stay at 0.
    int finishedCalls = 0;
    // Lives longer than the task, so a call delivered late would still find a receiver and be
    // counted.
    QObject receiver;
    auto task = std::make_unique<BackgroundTask>();
    QObject::connect(task.get(), &BackgroundTask::finished, &receiver, [&] { ++finishedCalls; });
    QObject::connect(task.get(), &BackgroundTask::progressChanged, &receiver, [&] { ++finishedCalls; });
    ASSERT_TRUE(task->start([&](BackgroundTask::Control &control) -> Outcome {
        started.release();
        // The same value each time: repeats are not forwarded but answer true, so the loop turns
        // until the destructor asks for the stop.
        while (control.report(10))
            std::this_thread::yield();
        // The work lingers after the stop, so that a destructor that did not wait for it would
        // return first.
        QThread::msleep(50);
        ended = true;
        return fail(FailureKind::Cancelled);
    }));
    // The work must be under way before the task is destroyed, or the test would not cover a
    // running task.
    ASSERT_TRUE(started.tryAcquire(1, kWorkWaitMs));
    // The work uses locals of this test by reference, so the destructor may return only after the
    // work has ended.
    task.reset();
    EXPECT_TRUE(ended.load());
    // The event loop has not run so far, so any signal still queued for the task would come out
    // here.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(finishedCalls, 0) << "nothing is delivered for a task that no longer exists";
}

TEST(BackgroundTask, WaitForFinishedHandsOverAtOnceAndDropsQueuedProgress)
{
    BackgroundTask task;
    QList<int> seen;
    int finishedCalls = 0;
    QObject::connect(&task, &BackgroundTask::progressChanged, [&](int p) { seen.append(p); });
    QObject::connect(&task, &BackgroundTask::finished, [&] { ++finishedCalls; });
    // Keeps the work at its first progress point until cancel() has been called, so it can never
    // reach 100 and succeed.
    QSemaphore cancelled;
    ASSERT_TRUE(task.start([&](BackgroundTask::Control &control) -> Outcome {
        for (int p = 0; p <= 100; p += 10) {
            if (!control.report(p))
                return fail(FailureKind::Cancelled);
            cancelled.tryAcquire(1, kWorkWaitMs);
        }
        return {};
    }));
    task.cancel();
    cancelled.release();
    // Emits finished inside the call, without the event loop. The progress queued before it must
    // then be dropped, or it would arrive after the end.
    task.waitForFinished();
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_FALSE(task.isRunning());
    EXPECT_TRUE(task.outcome().cancelled());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(finishedCalls, 1) << "the queued hand-over is not delivered a second time";
    EXPECT_TRUE(seen.isEmpty()) << "no progress after the end";
    // Once the task is over, waiting or cancelling again changes nothing and emits nothing.
    task.waitForFinished();
    task.cancel();
    EXPECT_EQ(finishedCalls, 1);
}
