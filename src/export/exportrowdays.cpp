/*
 * Gives each export row its ISO date, caching the result under a key built in a reused buffer from
 * the row's stored date fields. A timestamp the program wrote is keyed by its own date; any other
 * row is keyed by its date, month, year and start joined by a separator. A day not yet seen is
 * read once through rowIsoDate.
 */
#include "exportrows.h"

#include "storeddate.h"

#include <cstring>

namespace {

// Whether text is an ISO 8601 timestamp as the program writes one ("2026-03-07T21:04:05"
// with "Z" or an offset such as "+01:00"): its first ten characters are then its date.
bool isTimestamp(QByteArrayView text)
{
    // Nineteen characters of date and time plus "Z" make 20; plus an offset such as "+01:00" they
    // make 25.
    if (text.size() != 20 && text.size() != 25)
        return false;
    for (qsizetype i = 0; i < 19; ++i) {
        const char c = text[i];
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        const char expected = i == 10 ? 'T' : (i == 13 || i == 16) ? ':' : '-';
        if (separator ? c != expected : (c < '0' || c > '9'))
            return false;
    }
    return text.size() == 20 ? text[19] == 'Z' : (text[19] == '+' || text[19] == '-');
}

void append(QByteArray& out, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), std::size_t(bytes.size()));
}

} // namespace

QByteArray ExportRowDays::of(const ExportRow& row)
{
    m_key.resize(0);
    if (isTimestamp(row.started)) {
        append(m_key, row.started.first(10));
    } else {
        append(m_key, row.date);
        // The separator keeps the fields apart, so date "1" with month "12" differs from date "11"
        // with month "2".
        m_key += '\x1f';
        append(m_key, row.month);
        m_key += '\x1f';
        append(m_key, row.year);
        if (!row.started.isEmpty()) {
            m_key += '\x1f';
            append(m_key, row.started);
        }
    }
    auto known = m_days.constFind(m_key);
    if (known == m_days.constEnd()) {
        const QString iso = rowIsoDate(QString::fromUtf8(row.started), QString::fromUtf8(row.date),
                                       QString::fromUtf8(row.month), QString::fromUtf8(row.year));
        if (m_days.size() > 100000)
            m_days.clear();
        known = m_days.insert(m_key, iso.toUtf8());
    }
    return *known;
}
