#pragma once

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace testenv {

// Runs the event loop until a precise timer of `ms` started now has fired, for a check that
// something did not happen. The loop handles posted calls in order and its timers in the order
// they fall due, so every zero-timer posted before and every timer due earlier (a coarse one
// within its 5 % slack) has been handled by then, however long a busy machine makes it take.
inline void runPast(int ms)
{
    bool fired = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, [&fired] { fired = true; });
    ASSERT_TRUE(QTest::qWaitFor([&fired] { return fired; }, 60000)) << "the event loop did not run";
}

} // namespace testenv
