/*
 * Runs BackgroundTask on small pieces of work and checks what comes back: progress signals, one
 * finished signal and an outcome with a result, an error text and a cancelled flag. The work runs
 * on another thread and reaches the test through the Control it is given and through atomics,
 * while signals arrive on the task's own thread. That delivery needs a running event loop, which
 * waitFinished provides, or a call to waitForFinished. Cancelling is cooperative: the work learns
 * of it when a progress report returns false.
 */
#include "core/common/background_task.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

namespace {

// Waits for `finished` with the event loop running.
bool waitFinished(BackgroundTask &task, QSignalSpy &spy)
{
    // A finished signal already delivered will not come again, and waiting for it would sit out
    // the ten seconds, so in that case the count kept by the spy decides.
    return task.isRunning() ? spy.wait(10000) : spy.count() > 0;
}

} // namespace

TEST(BackgroundTask, ProgressArrivesOnTheObjectsThreadInOrderBeforeFinished)
{
    BackgroundTask task;
    QList<int> seen;
    bool onObjectThread = true;
    bool finishedAfterProgress = false;
    // No context object is given, so Qt calls this lambda directly on whatever thread emits the
    // signal; that is what makes the thread comparison meaningful.
    QObject::connect(&task, &BackgroundTask::progressChanged, [&](int p) {
        onObjectThread = onObjectThread && QThread::currentThread() == task.thread();
        seen.append(p);
    });
    QObject::connect(&task, &BackgroundTask::finished, [&] {
        onObjectThread = onObjectThread && QThread::currentThread() == task.thread();
        // Six signals are due by now: -5 is clamped to 0, the next two 0s and the second 40 are
        // repeats, and 150 becomes 100, which leaves 0, 20, 40, 60, 80, 100.
        finishedAfterProgress = seen.size() == 6;
    });
    QSignalSpy finished(&task, &BackgroundTask::finished);
    std::atomic<bool> ranElsewhere { false };
    QThread *const uiThread = QThread::currentThread();
    ASSERT_TRUE(task.start([&](BackgroundTask::Control &control, QString *) {
        ranElsewhere = QThread::currentThread() != uiThread;
        const auto progress = control.progress();
        // Repeats are not forwarded; out-of-range values are clamped.
        for (int p : { -5, 0, 0, 20, 40, 40, 60, 80, 150 })
            if (!progress(p))
                return xxresKO;
        return xxresOK;
    }));
    // The event loop has not run since start, so the task must count as running even if the worker
    // has already returned.
    EXPECT_TRUE(task.isRunning());
    EXPECT_FALSE(task.start([](BackgroundTask::Control &, QString *) { return xxresOK; }))
        << "a task runs its work once";
    ASSERT_TRUE(waitFinished(task, finished));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(ranElsewhere.load());
    EXPECT_TRUE(onObjectThread);
    EXPECT_EQ(seen, (QList<int> { 0, 20, 40, 60, 80, 100 }));
    EXPECT_TRUE(finishedAfterProgress);
    EXPECT_EQ(task.outcome().result, xxresOK);
    EXPECT_FALSE(task.outcome().cancelled);
    EXPECT_FALSE(task.isRunning());
}

TEST(BackgroundTask, CancelStopsTheWorkAtItsNextProgressPoint)
{
    BackgroundTask task;
    QSignalSpy finished(&task, &BackgroundTask::finished);
    std::atomic<int> steps { 0 };
    // Cancelled from the first progress signal, as a user would from the progress display.
    QObject::connect(&task, &BackgroundTask::progressChanged, &task, [&](int) { task.cancel(); });
    ASSERT_TRUE(task.start([&](BackgroundTask::Control &control, QString *) {
        // The loop has no end of its own: i wraps from 99 to 0, so each report carries a new value
        // within range and only a refused report ends the work.
        for (int i = 0;; i = (i + 1) % 100) {
            ++steps;
            if (!control.report(i))
                return xxresKO;
            QThread::msleep(1);
        }
    }));
    ASSERT_TRUE(waitFinished(task, finished));
    EXPECT_TRUE(task.cancelRequested());
    EXPECT_EQ(task.outcome().result, xxresKO);
    EXPECT_TRUE(task.outcome().cancelled);
    EXPECT_TRUE(task.outcome().error.isEmpty());
    EXPECT_GT(steps.load(), 0);

    // Work that completes although a stop was asked keeps its result.
    BackgroundTask late;
    QSignalSpy lateFinished(&late, &BackgroundTask::finished);
    std::atomic<bool> release { false };
    ASSERT_TRUE(late.start([&](BackgroundTask::Control &, QString *) {
        // This work does not look at its control and holds until release is set, so the cancel
        // below is sure to arrive before it ends.
        while (!release)
            QThread::msleep(1);
        return xxresOK;
    }));
    late.cancel();
    release = true;
    ASSERT_TRUE(waitFinished(late, lateFinished));
    EXPECT_EQ(late.outcome().result, xxresOK);
    EXPECT_FALSE(late.outcome().cancelled);
}

TEST(BackgroundTask, ErrorsAndExceptionsBecomeAnErrorOutcome)
{
    const struct {
        const char *name;
        BackgroundTask::Work work;
        const char *error;
    } cases[] = {
        { "error text",
            [](BackgroundTask::Control &, QString *error) {
                *error = QStringLiteral("disque plein");
                return xxresERROR;
            },
            "disque plein" },
        { "standard exception",
            [](BackgroundTask::Control &, QString *) -> TxxResult { throw std::runtime_error("mémoire épuisée"); },
            "mémoire épuisée" },
        { "other exception", [](BackgroundTask::Control &, QString *) -> TxxResult { throw 42; },
            "Exception inconnue" },
        { "not done, not cancelled", [](BackgroundTask::Control &, QString *) { return xxresKO; }, "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundTask task;
        QSignalSpy finished(&task, &BackgroundTask::finished);
        ASSERT_TRUE(task.start(c.work));
        ASSERT_TRUE(waitFinished(task, finished));
        // Only the last case keeps xxresKO: without a cancel request it is neither an error nor a
        // cancellation. QByteArray compares the text, where two char pointers would compare
        // addresses.
        const bool ko = QByteArray(c.name) == "not done, not cancelled";
        EXPECT_EQ(task.outcome().result, ko ? xxresKO : xxresERROR);
        EXPECT_EQ(task.outcome().error, QString::fromUtf8(c.error));
        EXPECT_FALSE(task.outcome().cancelled);
    }
}

TEST(BackgroundTask, DestroyedWhileRunningStopsAndWaitsForTheWork)
{
    std::atomic<bool> started { false };
    std::atomic<bool> ended { false };
    int finishedCalls = 0;
    QObject receiver;
    auto task = std::make_unique<BackgroundTask>();
    QObject::connect(task.get(), &BackgroundTask::finished, &receiver, [&] { ++finishedCalls; });
    // One counter serves both signals, so a late progress delivery fails the test just as a late
    // finished would.
    QObject::connect(task.get(), &BackgroundTask::progressChanged, &receiver, [&] { ++finishedCalls; });
    ASSERT_TRUE(task->start([&](BackgroundTask::Control &control, QString *) {
        started = true;
        while (control.report(10))
            QThread::msleep(1);
        QThread::msleep(50); // the destructor must wait for this too
        ended = true;
        return xxresKO;
    }));
    // The task must not be destroyed before the work has begun, or ended might stay false for a
    // reason that has nothing to do with waiting.
    while (!started)
        QThread::msleep(1);
    task.reset();
    EXPECT_TRUE(ended.load());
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
    ASSERT_TRUE(task.start([](BackgroundTask::Control &control, QString *) {
        for (int p = 0; p <= 100; p += 10) {
            if (!control.report(p))
                return xxresKO;
            // Eleven steps of at least 2 ms leave time for the cancel to land before the last
            // report; work that got through first would return xxresOK and not count as cancelled.
            QThread::msleep(2);
        }
        return xxresOK;
    }));
    task.cancel();
    task.waitForFinished();
    // No event loop has run since start, so this one call was made from inside waitForFinished.
    EXPECT_EQ(finishedCalls, 1);
    EXPECT_FALSE(task.isRunning());
    EXPECT_TRUE(task.outcome().cancelled);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(finishedCalls, 1) << "the queued hand-over is not delivered a second time";
    EXPECT_TRUE(seen.isEmpty()) << "no progress after the end";
    task.waitForFinished();
    task.cancel();
    EXPECT_EQ(finishedCalls, 1);
}
