#include "traffic.h"

#include <charconv>
#include <iterator>

void TrafficMeter::restart()
{
    *this = TrafficMeter{};
}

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
        m_received += received >= m_lastReceived ? received - m_lastReceived : received;
        m_sent += sent >= m_lastSent ? sent - m_lastSent : sent;
    }
    m_based = true;
    m_handle = handle;
    m_lastReceived = received;
    m_lastSent = sent;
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
        return bytes / tenth + ((bytes % tenth) * 2 >= tenth ? 1 : 0);
    };
    // The smallest unit that keeps the figure below 1000.0 once rounded.
    std::uint64_t unit = 1000;
    std::size_t i = 0;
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

// ", 1.2 MB down, 30.0 kB up"
void appendTraffic(QString& text, std::int64_t down, std::int64_t up)
{
    char buffer[96];
    char* at = buffer;
    const auto put = [&at](const char* words) {
        while (*words)
            *at++ = *words++;
    };
    put(", ");
    at = putTraffic(at, std::uint64_t(down));
    put(" down, ");
    at = putTraffic(at, std::uint64_t(up));
    put(" up");
    text.append(QLatin1StringView(buffer, at - buffer));
}

} // namespace

QString trafficText(std::uint64_t bytes)
{
    char buffer[32];
    const char* end = putTraffic(buffer, bytes);
    return QString::fromLatin1(buffer, end - buffer);
}

QString onlineText(const QString& onlineEntry, const QString& duration, std::int64_t down,
                   std::int64_t up)
{
    QString text;
    text.reserve(onlineEntry.size() + duration.size() + 48);
    text.append(onlineEntry).append(QLatin1Char(' ')).append(duration);
    if (down >= 0 && up >= 0)
        appendTraffic(text, down, up);
    return text;
}

QString trayTipText(const QString& onlineEntry, const QString& duration, std::int64_t down,
                    std::int64_t up, const QString& problem)
{
    QString text;
    text.reserve(onlineEntry.size() + duration.size() + problem.size() + 64);
    text.append(QLatin1StringView("Dialtally"));
    if (!onlineEntry.isEmpty()) {
        text.append(QStringView(u" \u2014 "))
            .append(onlineEntry)
            .append(QLatin1Char(' '))
            .append(duration);
        if (down >= 0 && up >= 0)
            appendTraffic(text, down, up);
    }
    if (!problem.isEmpty())
        text.append(QLatin1Char('\n')).append(problem);
    return text;
}
