#pragma once

#include <QDateTime>

#include <memory>

// Source of the current local date and time, replaceable so that tests fix time stamps.
class Clock
{
public:
    virtual ~Clock();
    virtual QDateTime now() const = 0;
};

// The system's local time.
class SystemClock : public Clock
{
public:
    QDateTime now() const override;
};

// A clock that shows a set time until told otherwise.
class FixedClock : public Clock
{
public:
    explicit FixedClock(const QDateTime &at)
        : m_at(at)
    {
    }
    QDateTime now() const override { return m_at; }
    void set(const QDateTime &at) { m_at = at; }
    void advanceMs(qint64 ms) { m_at = m_at.addMSecs(ms); }

private:
    QDateTime m_at;
};

// The clock of the run (the system clock unless a test replaces it). Process-wide on purpose: it
// is the seam through which tests fix the time stamps of logs and PDF files, which are written
// deep inside the core.
const Clock &appClock();
// Replaces the process-wide clock; nothing restores the system clock.
void setAppClock(std::shared_ptr<const Clock> clock);
