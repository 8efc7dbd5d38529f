/*
 * Streams the listed rows into CSV or JSON as the cursor reads them, with nothing held beyond the
 * current row. Each row's cost is rowCost of its price and seconds, and its ISO date comes from
 * rowIsoDate, cached across rows of the same stored date. A short device write stops all further
 * writing. exportListed then reports a cursor read error ahead of a write error. The byte-array
 * overload writes into a QBuffer, and writeExport writes through an OutputFile that is committed
 * only after a complete export.
 */
#include "exportcommand.h"

#include "duration.h"
#include "storeddate.h"

#include "outputfile.h"

#include <QBuffer>
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line end, quotes doubled.
QByteArray csvField(const QString& text)
{
    // For example, the text a"b,c becomes "a""b,c" with the quotes around it; text without these
    // characters passes unchanged.
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

// A byte count of table traffic: empty (CSV) or null (JSON) where it was not counted.
QByteArray bytesField(const QVariant& value)
{
    // A null means no traffic row for the id, kept apart from a counted 0.
    return value.isNull() ? QByteArray() : QByteArray::number(value.toLongLong());
}

QJsonValue bytesValue(const QVariant& value)
{
    return value.isNull() ? QJsonValue() : QJsonValue(qint64(value.toLongLong()));
}

// Cents as a JSON number with two decimals, exactly.
QJsonValue money(const Money& amount)
{
    return QJsonValue(double(amount.cents()) / 100.0);
}

// Cents as plain decimal text with two decimals ("-0.05", "12345.60"), whatever the locale.
QByteArray moneyField(const Money& amount)
{
    const qint64 cents = amount.cents();
    // The sign is written apart from the magnitude: -1234 cents gives "-12.34", and 7 gives "0.07"
    // through the padding.
    const qint64 whole = (cents < 0 ? -cents : cents) / 100;
    return (cents < 0 ? "-" : "") + QByteArray::number(whole) + '.' +
           QByteArray::number((cents < 0 ? -cents : cents) % 100).rightJustified(2, '0');
}

// The columns of ListedColumns::ForExport, in their order.
enum Column { Date, Time, Entry, Duration, Seconds, Down, Up, Started, Month, Year, Price, Id };

// Writes the listed rows to a device as they are read, in one of the two formats.
class ExportWriter {
public:
    // traffic is whether the log has table traffic; without it both formats leave out the byte
    // columns.
    ExportWriter(QIODevice* out, bool traffic)
        : m_out(out)
        , m_traffic(traffic)
    {}

    void writeCsv(ListedRowCursor& rows);
    void writeJson(ListedRowCursor& rows, const LogFilter& filter, const LogTotals& totals);
    // Names on stderr the rows whose date could not be read.
    void reportUnreadable() const;
    bool written() const { return m_writing; }

private:
    void put(const QByteArray& bytes)
    {
        // Once a write comes up short, m_writing stays false: later puts write nothing and both
        // loops stop before their next row.
        if (m_writing && m_out->write(bytes) != bytes.size())
            m_writing = false;
    }
    QString isoDate(const QSqlRecord& r);

    QIODevice* m_out;
    bool m_traffic; // logs written before traffic was counted have no traffic columns
    bool m_writing = true;
    QString m_lastDate, m_lastIso;
    QList<qint64> m_unreadable;
};

// Rows of one day follow each other: a stored date is read once.
QString ExportWriter::isoDate(const QSqlRecord& r)
{
    const QString started = r.value(Started).toString();
    QString date = r.value(Date).toString();
    // Only rows without a start time use the cache; a row with one is read on its own and leaves
    // the cache untouched.
    if (started.isEmpty() && date == m_lastDate)
        return m_lastIso;
    const QString result =
        rowIsoDate(started, date, r.value(Month).toString(), r.value(Year).toString());
    if (result.isEmpty())
        m_unreadable << r.value(Id).toLongLong();
    if (started.isEmpty()) {
        m_lastDate = std::move(date);
        m_lastIso = result;
    }
    return result;
}

void ExportWriter::writeCsv(ListedRowCursor& rows)
{
    // CRLF line ends as RFC 4180 has them; the byte columns are named only when the loop writes
    // them.
    put(m_traffic ? "date,date_iso,time,entry,duration,seconds,cost,bytes_down,bytes_up\r\n"
                  : "date,date_iso,time,entry,duration,seconds,cost\r\n");
    while (m_writing && rows.next()) {
        const QSqlRecord& r = rows.record();
        // Seconds and cost are formatted without the locale, so a consumer always finds "." as the
        // decimal separator.
        QByteArray line = csvField(r.value(Date).toString()) + ',' + csvField(isoDate(r)) + ',' +
                          csvField(r.value(Time).toString()) + ',' +
                          csvField(r.value(Entry).toString()) + ',' +
                          csvField(r.value(Duration).toString()) + ',' +
                          QByteArray::number(r.value(Seconds).toLongLong()) + ',' +
                          moneyField(rowCost(r.value(Price), r.value(Seconds).toLongLong()));
        if (m_traffic)
            line += ',' + bytesField(r.value(Down)) + ',' + bytesField(r.value(Up));
        put(line + "\r\n");
    }
}

void ExportWriter::writeJson(ListedRowCursor& rows, const LogFilter& filter,
                             const LogTotals& totals)
{
    // A filter left at any, or an empty entry, becomes null; the stored year counts from 2000, so
    // 24 is written as 2024.
    const QJsonObject chosen{
        {QStringLiteral("month"),
         filter.month == LogFilter::any() ? QJsonValue() : QJsonValue(filter.month.toInt())},
        {QStringLiteral("year"),
         filter.year == LogFilter::any() ? QJsonValue() : QJsonValue(2000 + filter.year.toInt())},
        {QStringLiteral("entry"), filter.entry.isEmpty() ? QJsonValue() : QJsonValue(filter.entry)},
    };
    // The envelope is written by hand around compact row objects, so each row goes out as soon as
    // it is read.
    put("{\n    \"filter\": " + QJsonDocument(chosen).toJson(QJsonDocument::Compact) +
        ",\n    \"rows\": [");
    bool first = true;
    while (m_writing && rows.next()) {
        const QSqlRecord& r = rows.record();
        const QString dateIso = isoDate(r);
        QJsonObject row{
            {QStringLiteral("date"), r.value(Date).toString()},
            {QStringLiteral("date_iso"), dateIso.isEmpty() ? QJsonValue() : QJsonValue(dateIso)},
            {QStringLiteral("time"), r.value(Time).toString()},
            {QStringLiteral("entry"), r.value(Entry).toString()},
            {QStringLiteral("duration"), r.value(Duration).toString()},
            {QStringLiteral("seconds"), QJsonValue(qint64(r.value(Seconds).toLongLong()))},
            {QStringLiteral("cost"), money(rowCost(r.value(Price), r.value(Seconds).toLongLong()))},
        };
        if (m_traffic) {
            row.insert(QStringLiteral("bytes_down"), bytesValue(r.value(Down)));
            row.insert(QStringLiteral("bytes_up"), bytesValue(r.value(Up)));
        }
        // The first row follows the bracket directly; each later one comes after a comma.
        put((first ? "\n        " : ",\n        ") +
            QJsonDocument(row).toJson(QJsonDocument::Compact));
        first = false;
    }
    // The totals come from the caller, not from the rows written; time reads "0" when no row was
    // counted.
    const QJsonObject sums{
        {QStringLiteral("count"), QJsonValue(qint64(totals.count))},
        {QStringLiteral("seconds"), QJsonValue(qint64(totals.seconds))},
        {QStringLiteral("time"),
         totals.count > 0 ? olahwaktu(totals.seconds) : QStringLiteral("0")},
        {QStringLiteral("cost"), money(totals.cost.total())},
    };
    // With no rows the array closes at once as "rows": [], otherwise on its own line.
    put((first ? "],\n    \"totals\": " : "\n    ],\n    \"totals\": ") +
        QJsonDocument(sums).toJson(QJsonDocument::Compact) + "\n}\n");
}

void ExportWriter::reportUnreadable() const
{
    if (m_unreadable.isEmpty())
        return;
    QStringList ids;
    // At most 10 ids are named, followed by ", ..." when there are more; the count includes them
    // all.
    for (qsizetype i = 0; i < m_unreadable.size() && i < 10; ++i)
        ids << QString::number(m_unreadable[i]);
    qWarning("dialtally: the date of %lld listed row(s) could not be read (id %s%s); their "
             "date_iso is empty",
             static_cast<long long>(m_unreadable.size()),
             qUtf8Printable(ids.join(QStringLiteral(", "))),
             m_unreadable.size() > 10 ? ", ..." : "");
}

} // namespace

bool exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                  ExportFormat format, QIODevice* out, QString* error)
{
    ListedRowCursor rows(db, listed, ListedColumns::ForExport);
    // Whether table traffic exists, not what it holds, decides the byte columns.
    ExportWriter writer(out, db.tables().contains(QStringLiteral("traffic")));
    if (format == ExportFormat::Csv)
        writer.writeCsv(rows);
    else
        writer.writeJson(rows, listed.filter, totals);
    writer.reportUnreadable();
    // A cursor error comes first, so an export cut short by an unreadable log is blamed on the
    // log, not the device.
    if (!rows.error().isEmpty()) {
        if (error)
            *error = QStringLiteral("the usage log cannot be read: ") + rows.error();
        return false;
    }
    if (!writer.written()) {
        if (error)
            *error = out->errorString();
        return false;
    }
    return true;
}

QByteArray exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                        ExportFormat format, QString* error)
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    // On failure the partial content is dropped and an empty array is returned.
    if (!exportListed(db, listed, totals, format, &buffer, error))
        return {};
    return content;
}

bool writeExport(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                 ExportFormat format, const QString& path, QString* error)
{
    OutputFile file(path);
    if (!file.open(error))
        return false;
    QString why;
    // The output is cancelled rather than committed. Log errors pass unchanged; device errors get
    // the path in front.
    if (!exportListed(db, listed, totals, format, file.device(), &why)) {
        file.cancel();
        if (error)
            *error = why.startsWith(QLatin1String("the usage log"))
                         ? why
                         : QStringLiteral("cannot write \"%1\": %2").arg(path, why);
        return false;
    }
    return file.commit(error);
}
