#include "traffic.h"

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

QString trafficText(std::uint64_t bytes)
{
    if (bytes < 1000)
        return QString::number(bytes) + QStringLiteral(" B");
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
    return QString::number(tenths / 10) + QLatin1Char('.') + QLatin1Char(char('0' + tenths % 10)) +
           QLatin1Char(' ') + QLatin1String(units[i]);
}

QString onlineText(const QString& onlineEntry, const QString& duration, std::int64_t down,
                   std::int64_t up)
{
    QString text = onlineEntry + QLatin1Char(' ') + duration;
    if (down >= 0 && up >= 0)
        text += QStringLiteral(", ") + trafficText(std::uint64_t(down)) +
                QStringLiteral(" down, ") + trafficText(std::uint64_t(up)) + QStringLiteral(" up");
    return text;
}

QString trayTipText(const QString& onlineEntry, const QString& duration, std::int64_t down,
                    std::int64_t up, const QString& problem)
{
    QString text = QStringLiteral("Dialtally");
    if (!onlineEntry.isEmpty())
        text += QStringLiteral(" \u2014 ") + onlineText(onlineEntry, duration, down, up);
    if (!problem.isEmpty())
        text += QLatin1Char('\n') + problem;
    return text;
}
