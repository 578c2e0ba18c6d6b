/*
 * Keeps the process-wide clock in a function-local static. Replacing it drops the slot's ownership
 * of the old clock, so references from XXClock() should not be kept.
 */
#include "core/common/clock.h"

TXXClock::~TXXClock() = default;

QDateTime TXXSystemClock::now() const
{
    return QDateTime::currentDateTime();
}

namespace {
std::shared_ptr<const TXXClock> &clockSlot()
{
    static std::shared_ptr<const TXXClock> clock = std::make_shared<TXXSystemClock>();
    return clock;
}
} // namespace

const TXXClock &XXClock()
{
    return *clockSlot();
}

void SetXXClock(std::shared_ptr<const TXXClock> clock)
{
    clockSlot() = clock ? std::move(clock) : std::make_shared<TXXSystemClock>();
}
