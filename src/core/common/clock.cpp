/*
 * Keeps the process-wide clock in one slot, made as the system clock on first use; passing null to
 * setAppClock puts a new system clock there.
 */
#include "core/common/clock.h"

Clock::~Clock() = default;

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

namespace {
std::shared_ptr<const Clock> &clockSlot()
{
    static std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
    return clock;
}
} // namespace

const Clock &appClock()
{
    return *clockSlot();
}

void setAppClock(std::shared_ptr<const Clock> clock)
{
    clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}
