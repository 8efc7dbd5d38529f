#pragma once
// The bytes each connection carries: counted from the interface's own counters, which the
// service reads once a second, and shown as "12.3 MB".

#include <QLocale>
#include <QString>

#include "sharedstate.h"

#include <array>
#include <cstdint>
#include <vector>

// Sums one connection's traffic from successive readings of its interface's counters. The
// first reading is the starting point. A counter that reads less than before was made anew
// (the interface was re-created): it counts from zero again. A reading of another
// connection handle is a new starting point, and a missing reading (the interface is gone)
// changes nothing. The sums never go down and never wrap.
class TrafficMeter {
public:
    // A new connection: nothing counted, no starting point.
    void restart();
    // A connection whose interface is new: its counters started at zero, and so does the sum.
    void startFromZero(std::int32_t handle);
    // One poll's reading of the connection's counters; ok is false when there was none.
    void sample(std::int32_t handle, bool ok, std::uint64_t received, std::uint64_t sent);

    // Whether any reading was taken for this connection.
    bool known() const { return m_known; }
    std::uint64_t received() const { return m_received; }
    std::uint64_t sent() const { return m_sent; }

private:
    bool m_known = false;
    bool m_based = false;
    std::int32_t m_handle = 0;
    std::uint64_t m_lastReceived = 0, m_lastSent = 0;
    std::uint64_t m_received = 0, m_sent = 0;
};

// How fast a connection goes: its byte counts of the last ten minutes, one a poll, kept in a
// ring of fixed size (nothing grows however long the connection lasts).
class TrafficRate {
public:
    static constexpr int kept = 601; // polls: the ten minutes between them

    // One poll's counts so far of the connection (-1: not counted, which forgets the others:
    // a speed is only told across counted polls).
    void add(std::int64_t down, std::int64_t up);
    // Bytes a second each way over the last polls, at most `polls` of them (fewer at the
    // start), rounded half up; -1 each until two counted polls.
    std::int64_t downPerSecond(int polls = 5) const { return perSecond(m_down, polls); }
    std::int64_t upPerSecond(int polls = 5) const { return perSecond(m_up, polls); }
    // The counted polls kept (at most kept).
    int size() const { return m_count; }
    // The last ten minutes in `buckets` equal spans, oldest first: bytes a second each way
    // over each span (rounded half up), -1 where its polls were not counted.
    struct Speed {
        std::int64_t down = -1, up = -1;
    };
    std::vector<Speed> history(int buckets) const;

private:
    std::int64_t perSecond(const std::array<std::int64_t, kept>& counts, int polls) const;

    std::array<std::int64_t, kept> m_down{}, m_up{};
    int m_next = 0; // where the next poll goes
    int m_count = 0;
};

// A byte count for people: "512 B", "1.5 kB", "12.3 MB", "2.0 GB" (powers of 1000, one
// decimal, rounded half up).
QString trafficText(std::uint64_t bytes);

// The online connection as people read it, from what the tracker shows of it:
// "NAME 0:12:3, 12.3 MB down, 1.1 MB up, cost 0.25", the traffic left out where it is not
// counted, with its speed where it is known ("12.3 MB down (4.5 kB/s), 1.1 MB up (300 B/s)"),
// and the cost so far where its entry has a price (in locale's way, as every cost is shown).
QString onlineText(const SharedState& state, const QLocale& locale);

// The tray icon's tip: the program's name, then while online the connection as onlineText
// gives it ("Dialtally — NAME 0:12:3, 12.3 MB down, 1.1 MB up, cost 0.25"). A log problem
// follows on its own line.
QString trayTipText(const SharedState& state, const QString& problem, const QLocale& locale);
