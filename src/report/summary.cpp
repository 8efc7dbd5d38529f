/*
 * Sums the listed usage-log rows by period and writes the sums as CSV or JSON. querySummary reads
 * the rows once and works out each row's period as an hour, day, month or year. It adds the row to
 * that period's line and also to the totals. Rows whose period comes out empty share one undated
 * line. The lines come out sorted by period text, with the undated line last, and summaryText
 * writes them in either format.
 */
#include "summary.h"

#include "charges.h"
#include "exportrows.h"
#include "logview.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

std::optional<SummaryPeriod> summaryPeriodNamed(const QString& name)
{
    // Trimmed and lower-cased first, so " Day " and "DAY" both name SummaryPeriod::Day.
    const QString word = name.trimmed().toLower();
    if (word == QLatin1String("hour"))
        return SummaryPeriod::Hour;
    if (word == QLatin1String("day"))
        return SummaryPeriod::Day;
    if (word == QLatin1String("month"))
        return SummaryPeriod::Month;
    if (word == QLatin1String("year"))
        return SummaryPeriod::Year;
    return std::nullopt;
}

namespace {

// Adds one row to a line: one connection, its seconds, the bytes of its use, and that use priced
// at the row's own prices.
void addRow(SummaryLine& line, const ExportRow& row)
{
    ++line.count;
    line.seconds += row.seconds;
    const Use use = row.use();
    line.bytes += use.bytes;
    addCost(line.cost, row.prices, use);
}

} // namespace

std::optional<Summary> querySummary(const QSqlDatabase& db, const ListedRows& listed,
                                    SummaryPeriod by, QString& error)
{
    const std::unique_ptr<ExportRowReader> rows = openExportRows(db, listed);
    // A std::map keeps the periods sorted as text, so zero-padded hours such as "09:00" come
    // before "14:00".
    std::map<QString, SummaryLine> byPeriod;
    SummaryLine undated;
    Summary summary;
    ExportRowDays days;
    ExportRow row;
    while (rows->next(row)) {
        // The row keeps a short year, so "26" becomes "2026"; the hour case passes only its last
        // two digits on.
        const QString year = QStringLiteral("20") + QString::fromUtf8(row.year);
        QString period;
        if (by == SummaryPeriod::Hour) {
            const QDateTime start = rowStartTime(
                QString::fromUtf8(row.started), QString::fromUtf8(row.date),
                QString::fromUtf8(row.time), QString::fromUtf8(row.month), year.right(2));
            // A start that cannot be read leaves the period empty, so the row goes to the undated
            // line.
            if (start.isValid())
                period = QStringLiteral("%1:00").arg(start.time().hour(), 2, 10, QLatin1Char('0'));
        } else if (by == SummaryPeriod::Year) {
            period = year;
        } else if (by == SummaryPeriod::Month) {
            period = year + QLatin1Char('-') + QString::fromUtf8(row.month);
        } else {
            period = QString::fromLatin1(days.of(row));
        }
        // Indexing the map creates a zeroed line the first time a period is seen.
        addRow(period.isEmpty() ? undated : byPeriod[period], row);
        // The totals take every row, the undated ones too.
        addRow(summary.totals, row);
    }
    // Checked only after the loop: a read failure discards every sum gathered so far.
    if (!rows->error().isEmpty()) {
        error = QStringLiteral("the usage log cannot be read: ") + rows->error();
        return std::nullopt;
    }
    // The lines were summed without their period text, so each one takes its map key here.
    for (auto& [period, line] : byPeriod) {
        line.period = period;
        summary.lines.push_back(line);
    }
    // The undated line is added only when some row had no period, and always after the dated
    // lines.
    if (undated.count > 0)
        summary.lines.push_back(undated);
    return summary;
}

QByteArray summaryText(const Summary& summary, bool json)
{
    if (json) {
        // Totals are written without a period; an undated line writes its period as JSON null. The
        // cost is written in units, so 1234 cents gives 12.34.
        const auto object = [](const SummaryLine& line, bool withPeriod) {
            QJsonObject o;
            if (withPeriod)
                o.insert(QStringLiteral("period"),
                         line.period.isEmpty() ? QJsonValue() : QJsonValue(line.period));
            o.insert(QStringLiteral("count"), line.count);
            o.insert(QStringLiteral("seconds"), line.seconds);
            o.insert(QStringLiteral("bytes"), line.bytes);
            // Cents as a number, exactly as the text says it (the shortest double that reads
            // back the same).
            o.insert(QStringLiteral("cost"), double(line.cost.total().cents()) / 100.0);
            return o;
        };
        QJsonArray lines;
        for (const SummaryLine& line : summary.lines)
            lines.append(object(line, true));
        QJsonObject whole;
        whole.insert(QStringLiteral("rows"), lines);
        whole.insert(QStringLiteral("totals"), object(summary.totals, false));
        return QJsonDocument(whole).toJson(QJsonDocument::Indented);
    }
    // Rows end in CRLF. The undated line has an empty first field, and the totals appear only in
    // the JSON form.
    QByteArray text = "period,count,seconds,bytes,cost\r\n";
    for (const SummaryLine& line : summary.lines)
        text += line.period.toUtf8() + ',' + QByteArray::number(line.count) + ',' +
                QByteArray::number(line.seconds) + ',' + QByteArray::number(line.bytes) + ',' +
                line.cost.total().plain().toUtf8() + "\r\n";
    return text;
}
