#pragma once

#include <functional>

// Progress of a long image operation in percent (0..100, never going back). Returning false
// asks the operation to stop; it then ends cancelled (FailureKind::Cancelled, xxresKO for those
// still returning a TxxResult) and leaves its output unspecified.
// Always called on the thread that started the operation.
using TImageProgress = std::function<bool(int percent)>;

// Forwards progress to a TImageProgress only when the percentage grows, and remembers a cancel.
class ProgressTicker
{
public:
    explicit ProgressTicker(const TImageProgress &progress)
        : m_progress(progress)
    {
    }

    // Reports `percent` (clamped to 0..100) if it is above the last one reported. Returns false
    // once the callback has asked to stop.
    bool report(int percent)
    {
        if (m_cancelled)
            return false;
        percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
        if (percent <= m_last)
            return true;
        m_last = percent;
        if (m_progress && !m_progress(percent))
            m_cancelled = true;
        return !m_cancelled;
    }

    // Reports done / total as a percentage.
    bool step(long long done, long long total) { return report(total > 0 ? int(done * 100 / total) : 100); }

    bool cancelled() const { return m_cancelled; }

private:
    const TImageProgress &m_progress;
    int m_last = -1;
    bool m_cancelled = false;
};
