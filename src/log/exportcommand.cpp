#include "exportcommand.h"

#include "duration.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// A CSV field: quoted when it holds a comma, a quote or a line end, quotes doubled.
QByteArray csvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

// The stored date (the short date format of the locale of the day it was written) as ISO 8601,
// when it reads as a date in this locale's format; empty otherwise.
QString isoDate(const QString& stored, const QLocale& locale)
{
    QDate date = locale.toDate(stored, QLocale::ShortFormat);
    if (date.isValid() && date.year() < 1970)
        date = date.addYears(100); // two-digit years are this century's
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// A byte count of table traffic: empty (CSV) or null (JSON) where it was not counted.
QByteArray bytesField(const QVariant& value)
{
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

} // namespace

QByteArray exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                        const QLocale& locale, ExportFormat format, QString* error)
{
    // Logs written before traffic was counted have no traffic table: no traffic columns.
    const bool traffic = db.tables().contains(QStringLiteral("traffic"));
    QSqlQuery q =
        queryListedRows(db, listed, traffic ? ListedColumns::WithTraffic : ListedColumns::Plain);
    if (!q.isActive()) {
        if (error)
            *error = QStringLiteral("the usage log cannot be read: ") + q.lastError().text();
        return {};
    }
    if (format == ExportFormat::Csv) {
        QByteArray out = "date,date_iso,time,entry,duration,seconds";
        out += traffic ? ",bytes_down,bytes_up\r\n" : "\r\n";
        while (q.next()) {
            const QString date = q.value(0).toString();
            out += csvField(date) + ',' + csvField(isoDate(date, locale)) + ',' +
                   csvField(q.value(1).toString()) + ',' + csvField(q.value(2).toString()) + ',' +
                   csvField(q.value(3).toString()) + ',' +
                   QByteArray::number(q.value(4).toLongLong());
            if (traffic)
                out += ',' + bytesField(q.value(5)) + ',' + bytesField(q.value(6));
            out += "\r\n";
        }
        return out;
    }

    QJsonArray rows;
    while (q.next()) {
        const QString date = q.value(0).toString();
        const QString iso = isoDate(date, locale);
        QJsonObject row{
            {QStringLiteral("date"), date},
            {QStringLiteral("date_iso"), iso.isEmpty() ? QJsonValue() : QJsonValue(iso)},
            {QStringLiteral("time"), q.value(1).toString()},
            {QStringLiteral("entry"), q.value(2).toString()},
            {QStringLiteral("duration"), q.value(3).toString()},
            {QStringLiteral("seconds"), QJsonValue(qint64(q.value(4).toLongLong()))},
        };
        if (traffic) {
            row.insert(QStringLiteral("bytes_down"), bytesValue(q.value(5)));
            row.insert(QStringLiteral("bytes_up"), bytesValue(q.value(6)));
        }
        rows.append(row);
    }
    const QJsonObject filter{
        {QStringLiteral("month"), listed.filter.month == LogFilter::any()
                                      ? QJsonValue()
                                      : QJsonValue(listed.filter.month.toInt())},
        {QStringLiteral("year"), listed.filter.year == LogFilter::any()
                                     ? QJsonValue()
                                     : QJsonValue(2000 + listed.filter.year.toInt())},
        {QStringLiteral("entry"),
         listed.filter.entry.isEmpty() ? QJsonValue() : QJsonValue(listed.filter.entry)},
    };
    const QJsonObject sums{
        {QStringLiteral("count"), QJsonValue(qint64(totals.count))},
        {QStringLiteral("seconds"), QJsonValue(qint64(totals.seconds))},
        {QStringLiteral("time"),
         totals.count > 0 ? olahwaktu(totals.seconds) : QStringLiteral("0")},
        {QStringLiteral("cost"), money(totals.cost.total())},
    };
    return QJsonDocument(QJsonObject{{QStringLiteral("filter"), filter},
                                     {QStringLiteral("rows"), rows},
                                     {QStringLiteral("totals"), sums}})
        .toJson(QJsonDocument::Indented);
}

bool writeExport(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                 const QLocale& locale, ExportFormat format, const QString& path, QString* error)
{
    const QByteArray content = exportListed(db, listed, totals, locale, format, error);
    if (content.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
