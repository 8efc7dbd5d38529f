#pragma once
// The bytes each connection carries: counted from the interface's own counters, which the
// service reads once a second, and shown as "12.3 MB".

#include <QString>

#include <cstdint>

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

// A byte count for people: "512 B", "1.5 kB", "12.3 MB", "2.0 GB" (powers of 1000, one
// decimal, rounded half up).
QString trafficText(std::uint64_t bytes);

// The online connection as people read it: "NAME 0:12:3, 12.3 MB down, 1.1 MB up", the
// traffic left out where it is not counted (down and up -1).
QString onlineText(const QString& onlineEntry, const QString& duration, std::int64_t down,
                   std::int64_t up);

// The tray icon's tip: the program's name, then while online the entry, its duration and,
// when counted, its traffic ("Dialtally — NAME 0:12:3, 12.3 MB down, 1.1 MB up"); down and
// up are -1 when not counted. A log problem follows on its own line.
QString trayTipText(const QString& onlineEntry, const QString& duration, std::int64_t down,
                    std::int64_t up, const QString& problem);
