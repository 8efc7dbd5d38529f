#include "logfilter.h"

#include "billingperiod.h"
#include "pricebook.h"
#include "sqlrun.h"
#include "storeddate.h"

#include <QSqlQuery>

namespace {

// "%" for All or nothing selected, else the index as two digits.
QString indexPattern(int index, const QString& text)
{
    if (index <= 0 || text.isEmpty())
        return LogFilter::any();
    return QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
}

// The months a range of days touches, as the log's year and month texts.
QList<std::pair<QString, QString>> monthsOf(QDate from, QDate to)
{
    QList<std::pair<QString, QString>> months;
    for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1))
        months.append({m.toString(QStringLiteral("yy")), m.toString(QStringLiteral("MM"))});
    return months;
}

// Those months as a condition the index on year and month serves.
QString monthTerms(const QString& a, const QList<std::pair<QString, QString>>& months,
                   QVariantList& values)
{
    QStringList terms;
    for (const auto& [year, month] : months) {
        terms << QStringLiteral("(%1tahun = ? AND %1bulan = ?)").arg(a);
        values << year << month;
    }
    return QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// A row's kept start, as a day that reads: the start's first ten characters when they are a
// real date (SQLite keeps "2026-04-31" as it is; moved by no days, it is another date).
const char* const keptDay = "date(d, '+0 days') = d";

} // namespace

QStringList dayRangeNames()
{
    return {QStringLiteral("Today"), QStringLiteral("This week"), QStringLiteral("7 days"),
            QStringLiteral("30 days"), QStringLiteral("This period")};
}

std::pair<QDate, QDate> dayRangeDays(DayRange range, QDate today, int billingDay)
{
    switch (range) {
    case DayRange::Today:
        break;
    case DayRange::ThisWeek:
        return {today.addDays(1 - today.dayOfWeek()), today};
    case DayRange::Last7Days:
        return {today.addDays(-6), today};
    case DayRange::Last30Days:
        return {today.addDays(-29), today};
    case DayRange::BillingPeriod: {
        const BillingPeriod period = billingPeriod(billingDay, today);
        return {period.start, period.end};
    }
    }
    return {today, today};
}

bool sameName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += 32;
        if (y >= u'A' && y <= u'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

LogFilter sortlog(const FilterChoice& choice, QDate today, int billingDay)
{
    LogFilter filter;
    const int range = choice.monthIndex - firstRangeIndex;
    if (range >= 0 && range < dayRangeNames().size() && today.isValid()) {
        std::tie(filter.from, filter.to) = dayRangeDays(DayRange(range), today, billingDay);
    } else {
        filter.month = indexPattern(choice.monthIndex, choice.monthText);
        filter.year = indexPattern(choice.yearIndex, choice.yearText);
    }
    if (!choice.entryText.isEmpty() && choice.entryText != QStringLiteral("All"))
        filter.entry = choice.entryText;
    return filter;
}

SqlCondition logCondition(const LogFilter& filter, const QString& alias, qint64 maxId)
{
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    SqlCondition c;
    QStringList terms;
    // "%" matches every value but NULL; two digits hold no wildcard and compare as text.
    auto add = [&](const QString& column, const QString& pattern) {
        if (pattern == LogFilter::any()) {
            terms << a + column + QStringLiteral(" IS NOT NULL");
            return;
        }
        terms << a + column + QStringLiteral(" = ?");
        c.values << pattern;
    };
    add(QStringLiteral("bulan"), filter.month);
    add(QStringLiteral("tahun"), filter.year);
    if (filter.isRange()) {
        const QString table = alias.isEmpty() ? QStringLiteral("log") : alias;
        terms << monthTerms(a, monthsOf(filter.from, filter.to), c.values);
        QString dated = QStringLiteral("0");
        if (!filter.datedTexts.isEmpty()) {
            dated = QStringLiteral("(%1.tahun || '/' || %1.bulan || '/' || %1.tanggal) IN (")
                        .arg(table);
            for (qsizetype i = 0; i < filter.datedTexts.size(); ++i) {
                dated += i ? QStringLiteral(", ?") : QStringLiteral("?");
                c.values << filter.datedTexts[i];
            }
            dated += QLatin1Char(')');
        }
        // Values bound in the order they appear: the range's days, then the date texts.
        const qsizetype at = c.values.size() - filter.datedTexts.size();
        c.values.insert(at, filter.to.toString(Qt::ISODate));
        c.values.insert(at, filter.from.toString(Qt::ISODate));
        terms << QStringLiteral("COALESCE((SELECT CASE WHEN %1 THEN d BETWEEN ? AND ? END FROM "
                                "(SELECT substr(started, 1, 10) AS d FROM rowstart WHERE id = "
                                "%2.id)), %3)")
                     .arg(QLatin1String(keptDay), table, dated);
    }
    if (filter.entry.isEmpty()) {
        add(QStringLiteral("entry"), LogFilter::any());
    } else {
        // An entry name is literal text: "%" and "_" in it match only themselves. Its rows in
        // any case, as the prices beside the log know the ways it is written.
        terms << entryMatchSql(a + QStringLiteral("entry"));
        c.values << entryMatchValues(filter.entry);
    }
    add(QStringLiteral("usera"), LogFilter::any());
    if (!filter.machine.isEmpty()) {
        terms << a + QStringLiteral("machine = ?");
        c.values << filter.machine;
    }
    if (maxId >= 0) {
        terms << a + QStringLiteral("id <= ?");
        c.values << maxId;
    }
    c.text = QStringLiteral("WHERE ") + terms.join(QStringLiteral(" AND "));
    return c;
}

bool resolveDatedTexts(const QSqlDatabase& db, LogFilter& filter)
{
    filter.datedTexts.clear();
    if (!filter.isRange())
        return true;
    QVariantList values;
    const QString months =
        monthTerms(QStringLiteral("a."), monthsOf(filter.from, filter.to), values);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!execWith(q,
                  QStringLiteral("SELECT DISTINCT a.tahun, a.bulan, a.tanggal FROM log a WHERE %1 "
                                 "AND NOT EXISTS (SELECT 1 FROM (SELECT substr(started, 1, 10) "
                                 "AS d FROM rowstart WHERE id = a.id) WHERE %2)")
                      .arg(months, QLatin1String(keptDay)),
                  values))
        return false;
    while (q.next()) {
        const QString year = q.value(0).toString(), month = q.value(1).toString();
        const QString text = q.value(2).toString();
        const QDate day = storedDate(text, month, year);
        if (day.isValid() && day >= filter.from && day <= filter.to)
            filter.datedTexts << year + QLatin1Char('/') + month + QLatin1Char('/') + text;
    }
    return true;
}
