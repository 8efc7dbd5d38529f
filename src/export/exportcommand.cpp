#include "exportcommand.h"

#include "duration.h"
#include "exportrows.h"
#include "logdatabase.h"

#include "outputfile.h"

#include <QBuffer>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// A row's cost as the grid and the report show it.
Money exportRowCost(const ExportRow& row)
{
    return cost(row.prices, row.use());
}

// Bytes at the end of a buffer that has room for them: a copy (QByteArray's own append makes
// the checks of an insertion anywhere, which a million rows' fields feel).
void appendRaw(QByteArray& out, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), std::size_t(bytes.size()));
}

// A CSV field: quoted when it holds a comma, a quote or a line end, quotes doubled.
void appendCsv(QByteArray& out, QByteArrayView bytes)
{
    const bool plain = std::none_of(bytes.begin(), bytes.end(), [](char c) {
        return c == ',' || c == '"' || c == '\n' || c == '\r';
    });
    if (plain) {
        appendRaw(out, bytes);
        return;
    }
    out += '"';
    for (char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8.
void appendJsonString(QByteArray& out, QByteArrayView text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    qsizetype plain = 0; // the start of the run of bytes that need no escape
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x20 && u != '"' && u != '\\')
            continue;
        out.append(text.sliced(plain, i - plain));
        plain = i + 1;
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    out.append(text.sliced(plain));
    out += '"';
}

// A whole number's digits, without a temporary text.
void appendNumber(QByteArray& out, qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    appendRaw(out, QByteArrayView(digits, end - digits));
}

// Cents as plain decimal text with two decimals ("-0.05", "12345.60"), whatever the locale.
void appendMoney(QByteArray& out, const Money& amount)
{
    const qint64 cents = amount.cents();
    const qint64 magnitude = cents < 0 ? -cents : cents;
    if (cents < 0)
        out += '-';
    appendNumber(out, magnitude / 100);
    out += '.';
    out += char('0' + magnitude % 100 / 10);
    out += char('0' + magnitude % 10);
}

// Cents as a JSON number, exactly: the two decimals without trailing zeros ("1.5", "3").
void appendJsonMoney(QByteArray& out, const Money& amount)
{
    appendMoney(out, amount);
    while (out.endsWith('0')) // decimals only: the point stops it
        out.chop(1);
    if (out.endsWith('.'))
        out.chop(1);
}

// A byte count of table traffic: empty (CSV) or null (JSON) where it was not counted.
void appendBytes(QByteArray& out, const std::optional<qint64>& value, const char* none)
{
    if (value)
        appendNumber(out, *value);
    else
        out += none;
}

// Writes the listed rows to a device as they are read, in one of the two formats: each line
// made in one reused buffer, each stored date read once.
class ExportWriter {
public:
    ExportWriter(QIODevice* out, bool traffic)
        : m_out(out)
        , m_traffic(traffic)
    {}

    void writeCsv(ExportRowReader& rows);
    void writeJson(ExportRowReader& rows, const LogFilter& filter, const LogTotals& totals);
    // Names on stderr the rows whose date could not be read.
    void reportUnreadable() const;
    bool written() const { return m_writing; }
    // The rows read and written.
    qint64 rows() const { return m_rows; }

private:
    void put(const QByteArray& bytes)
    {
        if (m_writing && m_out->write(bytes) != bytes.size())
            m_writing = false;
    }
    QByteArray isoDate(const ExportRow& row);

    QIODevice* m_out;
    bool m_traffic; // logs written before traffic was counted have no traffic columns
    bool m_writing = true;
    QByteArray m_line;
    ExportRowDays m_days;
    QList<qint64> m_unreadable;
    qint64 m_rows = 0;
    // The traffic of the rows written, each way, and how many had none counted.
    qint64 m_down = 0, m_up = 0, m_uncounted = 0;
};

QByteArray ExportWriter::isoDate(const ExportRow& row)
{
    const QByteArray day = m_days.of(row);
    if (day.isEmpty())
        m_unreadable << row.id;
    return day;
}

void ExportWriter::writeCsv(ExportRowReader& rows)
{
    put(m_traffic ? "date,date_iso,time,entry,duration,seconds,cost,bytes_down,bytes_up\r\n"
                  : "date,date_iso,time,entry,duration,seconds,cost\r\n");
    // Lines are written a few dozen kilobytes at a time.
    constexpr qsizetype batch = 64 * 1024;
    m_line.clear();
    m_line.reserve(batch + 4096);
    ExportRow row;
    while (m_writing && rows.next(row)) {
        ++m_rows;
        appendCsv(m_line, row.date);
        m_line += ',';
        appendCsv(m_line, isoDate(row));
        m_line += ',';
        appendCsv(m_line, row.time);
        m_line += ',';
        appendCsv(m_line, row.entry);
        m_line += ',';
        appendCsv(m_line, row.duration);
        m_line += ',';
        appendNumber(m_line, row.seconds);
        m_line += ',';
        appendMoney(m_line, exportRowCost(row));
        if (m_traffic) {
            m_line += ',';
            appendBytes(m_line, row.down, "");
            m_line += ',';
            appendBytes(m_line, row.up, "");
        }
        appendRaw(m_line, "\r\n");
        if (m_line.size() >= batch) {
            put(m_line);
            m_line.resize(0);
        }
    }
    put(m_line);
}

void ExportWriter::writeJson(ExportRowReader& rows, const LogFilter& filter,
                             const LogTotals& totals)
{
    m_line = "{\n    \"filter\": {\"entry\":";
    if (filter.entry.isEmpty())
        m_line += "null";
    else
        appendJsonString(m_line, filter.entry.toUtf8());
    m_line += ",\"month\":" + (filter.month == LogFilter::any()
                                   ? QByteArray("null")
                                   : QByteArray::number(filter.month.toInt()));
    m_line += ",\"year\":" + (filter.year == LogFilter::any()
                                  ? QByteArray("null")
                                  : QByteArray::number(2000 + filter.year.toInt()));
    m_line += "},\n    \"rows\": [";
    put(m_line);
    bool first = true;
    ExportRow row;
    while (m_writing && rows.next(row)) {
        ++m_rows;
        const QByteArray dateIso = isoDate(row);
        m_line.clear();
        m_line += first ? "\n        {" : ",\n        {";
        if (m_traffic) {
            if (row.down && row.up) {
                m_down += *row.down;
                m_up += *row.up;
            } else {
                ++m_uncounted;
            }
            m_line += "\"bytes_down\":";
            appendBytes(m_line, row.down, "null");
            m_line += ",\"bytes_up\":";
            appendBytes(m_line, row.up, "null");
            m_line += ',';
        }
        m_line += "\"cost\":";
        appendJsonMoney(m_line, exportRowCost(row));
        m_line += ",\"date\":";
        appendJsonString(m_line, row.date);
        m_line += ",\"date_iso\":";
        if (dateIso.isEmpty())
            m_line += "null";
        else
            appendJsonString(m_line, dateIso);
        m_line += ",\"duration\":";
        appendJsonString(m_line, row.duration);
        m_line += ",\"entry\":";
        appendJsonString(m_line, row.entry);
        m_line += ",\"seconds\":";
        appendNumber(m_line, row.seconds);
        m_line += ",\"time\":";
        appendJsonString(m_line, row.time);
        m_line += '}';
        put(m_line);
        first = false;
    }
    m_line = first ? "],\n    \"totals\": {" : "\n    ],\n    \"totals\": {";
    // The traffic of the rows listed, where the log counts traffic: of those whose traffic was
    // counted, with how many were not (the traffic is then at least this).
    if (m_traffic)
        m_line += "\"bytes_down\":" + QByteArray::number(m_down) +
                  ",\"bytes_up\":" + QByteArray::number(m_up) + ',';
    m_line += "\"cost\":";
    appendJsonMoney(m_line, totals.cost.total());
    m_line += ",\"count\":" + QByteArray::number(totals.count) +
              ",\"seconds\":" + QByteArray::number(totals.seconds) + ",\"time\":";
    appendJsonString(m_line,
                     (totals.count > 0 ? olahwaktu(totals.seconds) : QStringLiteral("0")).toUtf8());
    if (m_traffic)
        m_line += ",\"uncounted_connections\":" + QByteArray::number(m_uncounted);
    m_line += "}\n}\n";
    put(m_line);
}

void ExportWriter::reportUnreadable() const
{
    if (m_unreadable.isEmpty())
        return;
    QStringList ids;
    for (qsizetype i = 0; i < m_unreadable.size() && i < 10; ++i)
        ids << QString::number(m_unreadable[i]);
    qWarning("dialtally: the date of %lld listed row(s) could not be read (id %s%s); their "
             "date_iso is empty",
             static_cast<long long>(m_unreadable.size()),
             qUtf8Printable(ids.join(QStringLiteral(", "))),
             m_unreadable.size() > 10 ? ", ..." : "");
}

} // namespace

bool writeExportRows(ExportRowReader& rows, bool traffic, const LogFilter& filter,
                     const LogTotals& totals, ExportFormat format, QIODevice* out, QString& error)
{
    ExportWriter writer(out, traffic);
    if (format == ExportFormat::Csv)
        writer.writeCsv(rows);
    else
        writer.writeJson(rows, filter, totals);
    writer.reportUnreadable();
    if (!rows.error().isEmpty()) {
        error = QStringLiteral("the usage log cannot be read: ") + rows.error();
        return false;
    }
    if (!writer.written()) {
        error = out->errorString();
        return false;
    }
    // A log damaged where the count does not look gives fewer rows than it counts, without
    // an error: such an export would pass for complete.
    if (writer.rows() != totals.count) {
        error = damagedLogText(writer.rows(), totals.count);
        return false;
    }
    return true;
}

bool exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                  ExportFormat format, QIODevice* out, QString& error)
{
    const std::unique_ptr<ExportRowReader> rows = openExportRows(db, listed);
    // A log from before traffic was counted has no bytes columns (an empty table standing in
    // for its traffic does not count).
    return writeExportRows(*rows, LogDatabase::fileHasTable(db, QStringLiteral("traffic")),
                           listed.filter, totals, format, out, error);
}

QByteArray exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                        ExportFormat format, QString& error)
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    if (!exportListed(db, listed, totals, format, &buffer, error))
        return {};
    return content;
}

bool writeExport(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                 ExportFormat format, const QString& path, QString& error)
{
    OutputFile file(path);
    if (!file.open(error))
        return false;
    QString why;
    if (!exportListed(db, listed, totals, format, file.device(), why)) {
        file.cancel();
        error = why.startsWith(QLatin1String("the usage log"))
                    ? why
                    : QStringLiteral("cannot write \"%1\": %2").arg(path, why);
        return false;
    }
    return file.commit(error);
}
