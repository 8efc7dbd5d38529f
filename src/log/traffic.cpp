/*
 * Counts one connection's bytes and speed and puts them into text. TrafficMeter adds the
 * differences between successive cumulative readings; TrafficRate keeps each poll's cumulative
 * counts in a ring and divides differences by the polls between them; putTraffic writes a byte
 * count by hand into a Latin-1 buffer, which trafficText, onlineText and trayTipText build on.
 */
#include "traffic.h"

#include "money.h"

#include <algorithm>
#include <charconv>
#include <iterator>

void TrafficMeter::restart()
{
    *this = TrafficMeter{};
}

// With the last readings at 0 and a base set, the first sample for this handle counts its whole
// value.
void TrafficMeter::startFromZero(std::int32_t handle)
{
    *this = TrafficMeter{};
    m_based = true;
    m_handle = handle;
}

void TrafficMeter::sample(std::int32_t handle, bool ok, std::uint64_t received, std::uint64_t sent)
{
    if (!ok)
        return;
    m_known = true;
    if (m_based && handle == m_handle) {
        // Example: last 1000 and a reading of 1500 add 500; a reading of 300 after that adds 300,
        // the counter having started anew. A reading of another handle adds nothing and only
        // becomes the new base.
        m_received += received >= m_lastReceived ? received - m_lastReceived : received;
        m_sent += sent >= m_lastSent ? sent - m_lastSent : sent;
    }
    m_based = true;
    m_handle = handle;
    m_lastReceived = received;
    m_lastSent = sent;
}

void TrafficRate::add(std::int64_t down, std::int64_t up)
{
    // An uncounted poll empties the ring's count, so speeds wait for two new counted polls; m_next
    // stays where it is.
    if (down < 0 || up < 0) {
        m_count = 0;
        return;
    }
    m_down[std::size_t(m_next)] = down;
    m_up[std::size_t(m_next)] = up;
    m_next = (m_next + 1) % kept;
    m_count = std::min(m_count + 1, kept);
}

std::int64_t TrafficRate::perSecond(const std::array<std::int64_t, kept>& counts, int polls) const
{
    // Example: polls 5 with ten counted polls, the newest count 10,000 and the one five back
    // 7,500: (2500 + 2) / 5 = 500 bytes a second. The max turns a count that went down into 0.
    const int span = std::min(polls, m_count - 1);
    if (span <= 0)
        return -1;
    const auto at = [&](int back) {
        return counts[std::size_t((m_next - 1 - back + kept) % kept)];
    };
    const std::int64_t bytes = std::max<std::int64_t>(0, at(0) - at(span));
    return (bytes + span / 2) / span;
}

std::vector<TrafficRate::Speed> TrafficRate::history(int buckets) const
{
    std::vector<Speed> speeds(std::size_t(std::max(buckets, 0)));
    if (buckets <= 0)
        return speeds;
    // Each bucket spans (kept - 1) / buckets polls: 60 buckets give 10, bucket 59 covering back 0
    // to 10 and bucket 0 back 590 to 600; polls left over by an uneven division are left out.
    const int polls = (kept - 1) / buckets;
    // back: polls before the newest; the counts known reach back m_count - 1 polls.
    const auto at = [this](const std::array<std::int64_t, kept>& counts, int back) {
        return counts[std::size_t((m_next - 1 - back + kept) % kept)];
    };
    for (int b = 0; b < buckets; ++b) {
        const int newer = (buckets - 1 - b) * polls, older = newer + polls;
        if (older > m_count - 1)
            continue; // not counted so far back
        const auto speed = [&](const std::array<std::int64_t, kept>& counts) {
            const std::int64_t bytes =
                std::max<std::int64_t>(0, at(counts, newer) - at(counts, older));
            return (bytes + polls / 2) / polls;
        };
        speeds[std::size_t(b)] = {speed(m_down), speed(m_up)};
    }
    return speeds;
}

namespace {

// A byte count as text ("512 B", "1.3 MB") at the end of a Latin-1 buffer; returns its end.
// Made by hand: the tray's tip and the live line ask for four of them every second.
char* putTraffic(char* at, std::uint64_t bytes)
{
    if (bytes < 1000) {
        at = std::to_chars(at, at + 24, bytes).ptr;
        *at++ = ' ';
        *at++ = 'B';
        return at;
    }
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    // Tenths of unit, rounded half up.
    const auto tenthsOf = [bytes](std::uint64_t unit) {
        const std::uint64_t tenth = unit / 10;
        // Example: 1,250,000 bytes at unit 1,000,000: tenth 100,000, quotient 12, remainder 50,000
        // rounds up to 13, shown as "1.3 MB".
        return bytes / tenth + ((bytes % tenth) * 2 >= tenth ? 1 : 0);
    };
    // The smallest unit that keeps the figure below 1000.0 once rounded.
    std::uint64_t unit = 1000;
    std::size_t i = 0;
    // The test uses the rounded figure: 999,950 bytes give 10000 tenths of kB, so it moves on and
    // shows "1.0 MB" instead of "1000.0 kB". EB is the last unit tried.
    while (i + 1 < std::size(units) && tenthsOf(unit) >= 10000) {
        unit *= 1000;
        ++i;
    }
    const std::uint64_t tenths = tenthsOf(unit);
    at = std::to_chars(at, at + 24, tenths / 10).ptr;
    *at++ = '.';
    *at++ = char('0' + tenths % 10);
    *at++ = ' ';
    *at++ = units[i][0];
    *at++ = units[i][1];
    return at;
}

// ", 1.2 MB down, 30.0 kB up", each with its speed where it is known: " (4.5 kB/s)".
void appendTraffic(QString& text, std::int64_t down, std::int64_t up, std::int64_t downRate,
                   std::int64_t upRate)
{
    char buffer[160];
    char* at = buffer;
    const auto put = [&at](const char* words) {
        while (*words)
            *at++ = *words++;
    };
    const auto putRate = [&](std::int64_t rate) {
        if (rate < 0)
            return;
        put(" (");
        at = putTraffic(at, std::uint64_t(rate));
        put("/s)");
    };
    put(", ");
    at = putTraffic(at, std::uint64_t(down));
    put(" down");
    putRate(downRate);
    put(", ");
    at = putTraffic(at, std::uint64_t(up));
    put(" up");
    putRate(upRate);
    text.append(QLatin1StringView(buffer, at - buffer));
}

} // namespace

QString trafficText(std::uint64_t bytes)
{
    char buffer[32];
    const char* end = putTraffic(buffer, bytes);
    return QString::fromLatin1(buffer, end - buffer);
}

QString onlineText(const SharedState& state, const QLocale& locale)
{
    QString text;
    text.reserve(state.OnlineEntry.size() + state.DurationText.size() + 64);
    text.append(state.OnlineEntry).append(QLatin1Char(' ')).append(state.DurationText);
    if (state.trafficDown >= 0 && state.trafficUp >= 0)
        appendTraffic(text, state.trafficDown, state.trafficUp, state.speedDown, state.speedUp);
    if (state.runningCost >= 0)
        text.append(QLatin1StringView(", cost "))
            .append(Money::fromUnits(state.runningCost).display(locale));
    return text;
}

QString trayTipText(const SharedState& state, const QString& problem, const QLocale& locale)
{
    QString text = QStringLiteral("Dialtally");
    // The connection is shown only while it has an entry and its row is being recorded (Recording
    // 1).
    if (!state.OnlineEntry.isEmpty() && state.Recording == 1)
        text.append(QStringView(u" \u2014 ")).append(onlineText(state, locale));
    if (!problem.isEmpty())
        text.append(QLatin1Char('\n')).append(problem);
    return text;
}
