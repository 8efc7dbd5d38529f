#include "exportcommand.h"

#include "duration.h"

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

bool exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                  const QLocale& locale, ExportFormat format, QIODevice* out, QString* error)
{
    // Logs written before traffic was counted have no traffic table: no traffic columns.
    const bool traffic = db.tables().contains(QStringLiteral("traffic"));
    ListedRowCursor rows(db, listed, traffic ? ListedColumns::WithTraffic : ListedColumns::Plain);
    bool writing = true;
    auto put = [&](const QByteArray& bytes) {
        if (writing && out->write(bytes) != bytes.size())
            writing = false;
    };
    // Rows of one day follow each other: their date is converted once.
    QString lastDate, lastIso;
    auto iso = [&](const QString& date) {
        if (date != lastDate) {
            lastDate = date;
            lastIso = isoDate(date, locale);
        }
        return lastIso;
    };

    if (format == ExportFormat::Csv) {
        put(traffic ? "date,date_iso,time,entry,duration,seconds,bytes_down,bytes_up\r\n"
                    : "date,date_iso,time,entry,duration,seconds\r\n");
        while (writing && rows.next()) {
            const QSqlRecord& r = rows.record();
            const QString date = r.value(0).toString();
            QByteArray line =
                csvField(date) + ',' + csvField(iso(date)) + ',' + csvField(r.value(1).toString()) +
                ',' + csvField(r.value(2).toString()) + ',' + csvField(r.value(3).toString()) +
                ',' + QByteArray::number(r.value(4).toLongLong());
            if (traffic)
                line += ',' + bytesField(r.value(5)) + ',' + bytesField(r.value(6));
            put(line + "\r\n");
        }
    } else {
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
        put("{\n    \"filter\": " + QJsonDocument(filter).toJson(QJsonDocument::Compact) +
            ",\n    \"rows\": [");
        bool first = true;
        while (writing && rows.next()) {
            const QSqlRecord& r = rows.record();
            const QString date = r.value(0).toString();
            const QString dateIso = iso(date);
            QJsonObject row{
                {QStringLiteral("date"), date},
                {QStringLiteral("date_iso"),
                 dateIso.isEmpty() ? QJsonValue() : QJsonValue(dateIso)},
                {QStringLiteral("time"), r.value(1).toString()},
                {QStringLiteral("entry"), r.value(2).toString()},
                {QStringLiteral("duration"), r.value(3).toString()},
                {QStringLiteral("seconds"), QJsonValue(qint64(r.value(4).toLongLong()))},
            };
            if (traffic) {
                row.insert(QStringLiteral("bytes_down"), bytesValue(r.value(5)));
                row.insert(QStringLiteral("bytes_up"), bytesValue(r.value(6)));
            }
            put((first ? "\n        " : ",\n        ") +
                QJsonDocument(row).toJson(QJsonDocument::Compact));
            first = false;
        }
        const QJsonObject sums{
            {QStringLiteral("count"), QJsonValue(qint64(totals.count))},
            {QStringLiteral("seconds"), QJsonValue(qint64(totals.seconds))},
            {QStringLiteral("time"),
             totals.count > 0 ? olahwaktu(totals.seconds) : QStringLiteral("0")},
            {QStringLiteral("cost"), money(totals.cost.total())},
        };
        put((first ? "],\n    \"totals\": " : "\n    ],\n    \"totals\": ") +
            QJsonDocument(sums).toJson(QJsonDocument::Compact) + "\n}\n");
    }
    if (!rows.error().isEmpty()) {
        if (error)
            *error = QStringLiteral("the usage log cannot be read: ") + rows.error();
        return false;
    }
    if (!writing) {
        if (error)
            *error = out->errorString();
        return false;
    }
    return true;
}

QByteArray exportListed(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                        const QLocale& locale, ExportFormat format, QString* error)
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    if (!exportListed(db, listed, totals, locale, format, &buffer, error))
        return {};
    return content;
}

bool writeExport(const QSqlDatabase& db, const ListedRows& listed, const LogTotals& totals,
                 const QLocale& locale, ExportFormat format, const QString& path, QString* error)
{
    OutputFile file(path);
    if (!file.open(error))
        return false;
    QString why;
    if (!exportListed(db, listed, totals, locale, format, file.device(), &why)) {
        file.cancel();
        if (error)
            *error = why.startsWith(QLatin1String("the usage log"))
                         ? why
                         : QStringLiteral("cannot write \"%1\": %2").arg(path, why);
        return false;
    }
    return file.commit(error);
}
