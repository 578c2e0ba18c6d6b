#pragma once

#include <ctime>

namespace testenv {

// Processor time this process has used since it was made, in milliseconds: a bound on how much
// work something takes that a busy machine does not stretch, as it stretches the wall clock.
class ProcessorTimer
{
public:
    ProcessorTimer()
        : m_start(std::clock())
    {
    }
    double elapsedMs() const { return double(std::clock() - m_start) * 1000.0 / CLOCKS_PER_SEC; }

private:
    std::clock_t m_start;
};

} // namespace testenv
