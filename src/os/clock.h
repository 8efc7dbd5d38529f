#pragma once
// Where the program reads the time. Tests hand in a clock of their own.
//
// Two readings: the wall clock, which says the date and time of day (rows' dates, tariffs'
// bands, billing periods) and may be set back or on; and the steady time, which only moves
// forward, at the pace of real seconds, whatever the wall clock does and however long the
// program was held (stopped, busy, a machine suspended with the link up): what a connection's
// seconds are counted from.

#include <QDateTime>

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same as milliseconds since the epoch: for a caller that asks every second.
    virtual qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }
    // Milliseconds of steady time from a fixed moment of the clock's choosing.
    virtual qint64 steadyMsecs() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // Without the conversion to local time now() makes.
    qint64 msecsSinceEpoch() const override { return QDateTime::currentMSecsSinceEpoch(); }
    // The system's time since it started, a suspend included (clock_unix.cpp, clock_win.cpp).
    qint64 steadyMsecs() const override;
};

// A clock whose steady time runs faster than the real one by a factor, the wall clock the
// system's: for demonstrations and tests that poll every few milliseconds and count each poll
// as a second (DIALTALLY_POLL_MS).
class FasterClock final : public Clock {
public:
    // A poll period of pollMs counts as a second.
    explicit FasterClock(int pollMs)
        : m_pollMs(qMax(1, pollMs))
        , m_start(m_system.steadyMsecs())
    {}
    QDateTime now() const override { return m_system.now(); }
    qint64 msecsSinceEpoch() const override { return m_system.msecsSinceEpoch(); }
    qint64 steadyMsecs() const override
    {
        return (m_system.steadyMsecs() - m_start) * 1000 / m_pollMs;
    }

private:
    SystemClock m_system;
    int m_pollMs;
    qint64 m_start;
};
