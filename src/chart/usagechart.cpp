// One unit on purpose: the chart's bars are read and followed write by write by the same
// rules, which must agree to the byte and the ten-thousandth with a fresh reading.
#include "usagechart.h"

#include "logview.h"
#include "plan.h"
#include "planperiod.h"
#include "pricebook.h"
#include "sqlrun.h"
#include "storeddate.h"

#include <QHash>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

#include <map>

namespace {

// Two digits as a number; -1 for "%" or anything else.
int twoDigits(const QString& pattern)
{
    bool ok = false;
    const int n = pattern.toInt(&ok);
    return ok ? n : -1;
}

// A bar for each day from first to last, empty.
std::vector<ChartBar> dayBars(QDate first, QDate last, const QLocale& locale)
{
    std::vector<ChartBar> bars;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        ChartBar bar;
        bar.label = QString::number(day.day());
        bar.title = locale.toString(day, QStringLiteral("d MMM yyyy"));
        bars.push_back(bar);
    }
    return bars;
}

// The bars of months or years, empty, in order: each month of the year, or each year from
// first to last.
std::vector<ChartBar> emptyBars(UsageChart::Span span, int year, int firstYear, int lastYear,
                                const QLocale& locale)
{
    std::vector<ChartBar> bars;
    if (span == UsageChart::Months) {
        for (int m = 1; m <= 12; ++m) {
            ChartBar bar;
            bar.label = locale.standaloneMonthName(m, QLocale::ShortFormat);
            bar.title = locale.standaloneMonthName(m, QLocale::LongFormat) + QLatin1Char(' ') +
                        QString::number(year);
            bars.push_back(bar);
        }
    } else {
        for (int y = firstYear; y <= lastYear && firstYear > 0; ++y) {
            ChartBar bar;
            bar.label = bar.title = QString::number(y);
            bars.push_back(bar);
        }
    }
    return bars;
}

} // namespace

qint64 UsageChart::value(const ChartBar& bar, Measure measure)
{
    return inMeasure(measure, bar.seconds, bar.cost.total().units(), bar.down + bar.up);
}

std::optional<qint64> UsageChart::allowanceADay(Measure measure) const
{
    return inMeasure(measure, allowedSecondsADay,
                     allowedMoneyADay ? std::optional<qint64>(allowedMoneyADay->units())
                                      : std::nullopt,
                     allowedBytesADay);
}

std::optional<qint64> UsageChart::paceADay(Measure measure) const
{
    if (!allowanceADay(measure) || daysSoFar <= 0)
        return std::nullopt;
    qint64 sum = 0;
    for (int i = 0; i < daysSoFar && i < int(bars.size()); ++i)
        sum += value(bars[std::size_t(i)], measure);
    return sum / daysSoFar;
}

namespace {

// What the filter charts: the span, and for days the dates, read month by month.
struct ChartRange {
    UsageChart::Span span = UsageChart::Days;
    int month = -1, year = -1;
    std::optional<Plan> plan; // of the one entry charted by days, when it has one
    bool dates = false;       // the days are a range of the filter's (today, last 7 days, ...)
    QDate first, last;
    std::vector<LogFilter> parts; // the filter, month by month for days
    bool days() const { return span == UsageChart::Days; }
};

ChartRange chartRange(const QSqlDatabase& db, const LogFilter& filter)
{
    ChartRange range;
    if (filter.isRange()) {
        // A range of days: a bar a day, read a month at a time, each group placed by its day.
        range.first = filter.from;
        range.last = filter.to;
        range.year = filter.to.year();
        range.dates = true;
        if (!filter.entry.isEmpty())
            range.plan = readPlan(db, filter.entry);
        for (QDate m(range.first.year(), range.first.month(), 1); m <= range.last;
             m = m.addMonths(1)) {
            LogFilter part = filter;
            part.from = part.to = QDate();
            part.datedTexts.clear();
            part.month = m.toString(QStringLiteral("MM"));
            part.year = m.toString(QStringLiteral("yy"));
            range.parts.push_back(part);
        }
        return range;
    }
    range.month = twoDigits(filter.month);
    const int yy = twoDigits(filter.year);
    range.year = yy >= 0 ? 2000 + yy : -1;
    range.span = range.year < 0    ? UsageChart::Years
                 : range.month < 0 ? UsageChart::Months
                                   : UsageChart::Days;
    if (!range.days()) {
        range.parts = {filter};
        return range;
    }
    // The days charted: the month's, as listed (a plan's billing period is a range of days of
    // its own in the filter).
    if (!filter.entry.isEmpty())
        range.plan = readPlan(db, filter.entry);
    range.first = QDate(range.year, range.month, 1);
    range.last = range.first.addMonths(1).addDays(-1);
    for (QDate m(range.first.year(), range.first.month(), 1); m <= range.last; m = m.addMonths(1)) {
        LogFilter part = filter;
        part.month = m.toString(QStringLiteral("MM"));
        part.year = m.toString(QStringLiteral("yy"));
        range.parts.push_back(part);
    }
    return range;
}

struct Sums {
    qint64 seconds = 0, down = 0, up = 0;
    CostSum cost;
};
// The sums by the day's place from the first, the month, or the year.
using SumsByKey = std::map<int, Sums>;

// The day a group of rows began: from when it started, else its stored date.
QDate groupDay(const QSqlQuery& q)
{
    const QDate day = QDate::fromString(q.value(0).toString(), Qt::ISODate);
    return day.isValid()
               ? day
               : storedDate(q.value(1).toString(), q.value(3).toString(), q.value(2).toString());
}

// Two grouped queries a month read, whatever the number of bars: the log's seconds along the
// index on year, month, entry, user and seconds, which holds all they need (no row is read);
// then the bytes, from the traffic table's rows only. Each group is keyed by the day a
// connection began (else its month and year) and the entry; each entry is priced exactly, as
// the totals price it. Nothing when the log cannot be read.
std::optional<SumsByKey> readSums(const QSqlDatabase& db, const ChartRange& range, qint64& undated)
{
    const bool days = range.days();
    const QString dayKey =
        days ? QStringLiteral("substr(s.started, 1, 10), a.tanggal") : QStringLiteral("NULL, NULL");
    const QString dayJoin =
        days ? QStringLiteral("LEFT JOIN rowstart s ON s.id = a.id") : QString();
    const QString groups = QStringLiteral("GROUP BY a.tahun, a.bulan, a.Entry") +
                           (days ? QStringLiteral(", 1, 2") : QString());
    SumsByKey byKey;
    // The bar a group belongs to, or -1 when its day cannot be told (or is not charted).
    const auto barOf = [&](const QSqlQuery& q) {
        if (days) {
            const QDate day = groupDay(q);
            return day.isValid() && day >= range.first && day <= range.last
                       ? int(range.first.daysTo(day))
                       : -1;
        }
        return range.span == UsageChart::Months ? q.value(3).toInt() : 2000 + q.value(2).toInt();
    };
    // Each query's groups, each with its entry's prices in its last columns, are priced by
    // the one rule: the seconds, the bytes and the charges each add their part.
    const auto read = [&](const QString& statement, const SqlCondition& where, const auto& add) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!execWith(q, statement.arg(where.text), where.values)) {
            qWarning("dialtally: the chart cannot be read: %s",
                     qUtf8Printable(q.lastError().text()));
            return false;
        }
        while (q.next())
            add(q, barOf(q), pricesAt(q, q.record().count() - 3));
        return true;
    };
    const auto addSeconds = [&](const QSqlQuery& q, int at, const EntryPrices& prices) {
        const qint64 seconds = q.value(5).toLongLong();
        if (at < 0) {
            // A row of the month that is in no day charted: undated.
            // (A range of days lists no row without a day: none to tell of.)
            undated += !range.dates && !groupDay(q).isValid() && seconds > 0 ? 1 : 0;
            return;
        }
        Sums& sums = byKey[at];
        sums.seconds += seconds;
        addCost(sums.cost, prices, Use{seconds, 0, 0});
    };
    const auto addCharges = [&](const QSqlQuery& q, int at, const EntryPrices& prices) {
        if (at >= 0)
            addCost(byKey[at].cost, prices, Use{0, 0, q.value(5).toLongLong()});
    };
    const auto addBytes = [&](const QSqlQuery& q, int at, const EntryPrices& prices) {
        if (at < 0)
            return;
        const qint64 down = q.value(5).toLongLong(), up = q.value(6).toLongLong();
        Sums& sums = byKey[at];
        sums.down += down;
        sums.up += up;
        addCost(sums.cost, prices, Use{0, down + up, 0});
    };
    // Over months and years the traffic table leads, read in its order, with no lookup for a
    // row without bytes (all of a log written before they were kept); a month's few rows are
    // found along the index and their bytes looked up.
    // Each group joined to its entry's prices once it is summed (the sums of seconds still
    // come from the index alone).
    const auto priced = [](const QString& grouped) {
        return QStringLiteral("SELECT g.*, %1 FROM (%2) g %3")
            .arg(pricesColumns(), grouped, pricesJoin(QStringLiteral("g")));
    };
    const QString secondsQuery = priced(
        QStringLiteral("SELECT %1, a.tahun, a.bulan, a.Entry AS Entry, SUM(a.waktua) FROM log a "
                       "%2 %3 %4")
            .arg(dayKey, dayJoin, QStringLiteral("%1"), groups));
    const QString bytesQuery = priced(
        QStringLiteral("SELECT %1, a.tahun, a.bulan, a.Entry AS Entry, SUM(t.rx), SUM(t.tx) FROM "
                       "%2 %3 %4 %5")
            .arg(dayKey,
                 days ? QStringLiteral("log a JOIN traffic t ON t.id = a.id")
                      : QStringLiteral("traffic t CROSS JOIN log a ON a.id = t.id"),
                 dayJoin, QStringLiteral("%1"), groups));
    // And the charges of the rows of entries billed by a tariff.
    const QString chargesQuery = priced(
        QStringLiteral("SELECT %1, a.tahun, a.bulan, a.Entry AS Entry, SUM(%5) FROM log a %2 %6 "
                       "%3 AND ep.tariffed %4")
            .arg(dayKey, dayJoin, QStringLiteral("%1"), groups, chargeSql(QStringLiteral("a")),
                 pricesJoin(QStringLiteral("a"))));
    QSqlQuery any(db);
    const bool anyTariff = any.exec(QStringLiteral("SELECT 1 FROM temp.entryprice WHERE tariffed "
                                                   "LIMIT 1")) &&
                           any.next();
    for (const LogFilter& part : range.parts) {
        const SqlCondition where = logCondition(part, QStringLiteral("a"));
        if (!read(secondsQuery, where, addSeconds) || !read(bytesQuery, where, addBytes) ||
            (anyTariff && !read(chargesQuery, where, addCharges)))
            return std::nullopt;
    }
    return byKey;
}

// A bar for each day, month or year charted, with the sums that fall in it.
std::vector<ChartBar> placeBars(const ChartRange& range, const SumsByKey& byKey,
                                const QLocale& locale)
{
    const int firstYear = byKey.empty() ? -1 : byKey.begin()->first;
    const int lastYear = byKey.empty() ? -1 : byKey.rbegin()->first;
    std::vector<ChartBar> bars =
        range.days() ? dayBars(range.first, range.last, locale)
                     : emptyBars(range.span, range.year, firstYear, lastYear, locale);
    for (const auto& [at, sums] : byKey) {
        const std::size_t i = range.span == UsageChart::Years  ? std::size_t(at - firstYear)
                              : range.span == UsageChart::Days ? std::size_t(at)
                                                               : std::size_t(at - 1);
        if (i >= bars.size())
            continue;
        bars[i].seconds = sums.seconds;
        bars[i].down = sums.down;
        bars[i].up = sums.up;
        bars[i].cost = sums.cost;
    }
    return bars;
}

// What is charted: "Home ISP, March 2026", "All, 2026", a range's dates.
QString chartHeading(const ChartRange& range, const QString& filterEntry, const QLocale& locale)
{
    const QString entry = filterEntry.isEmpty() ? QStringLiteral("All") : filterEntry;
    const QDate first = range.first, last = range.last;
    if (range.dates && first != last)
        return QStringLiteral("%1, %2 \u2013 %3")
            .arg(entry,
                 locale.toString(first, first.year() == last.year() ? QStringLiteral("d MMM")
                                                                    : QStringLiteral("d MMM yyyy")),
                 locale.toString(last, QStringLiteral("d MMM yyyy")));
    if (range.dates)
        return QStringLiteral("%1, %2").arg(entry,
                                            locale.toString(first, QStringLiteral("d MMM yyyy")));
    if (range.days())
        return QStringLiteral("%1, %2 %3")
            .arg(entry, locale.standaloneMonthName(range.month, QLocale::LongFormat))
            .arg(range.year);
    if (range.span == UsageChart::Months)
        return QStringLiteral("%1, %2").arg(entry).arg(range.year);
    return QStringLiteral("%1, every year").arg(entry);
}

// The days of one entry with a plan: its allowance spread over its period's days, and how many
// of the charted days have passed.
void addAllowance(UsageChart& chart, const ChartRange& range, QDate today)
{
    const Plan& plan = *range.plan;
    const QDate first = range.first, last = range.last;
    const qint64 periodDays = billingPeriod(plan.billingDay, first).days();
    if (plan.allowedSeconds)
        chart.allowedSecondsADay = *plan.allowedSeconds / periodDays;
    if (plan.allowedBytes)
        chart.allowedBytesADay = *plan.allowedBytes / periodDays;
    if (plan.allowedMoney)
        chart.allowedMoneyADay = Money::fromUnits(plan.allowedMoney->units() / periodDays);
    chart.daysSoFar = today < first  ? 0
                      : today > last ? int(first.daysTo(last) + 1)
                                     : int(first.daysTo(today) + 1);
}

} // namespace

std::optional<UsageChart> queryUsageChart(const QSqlDatabase& db, const LogFilter& filter,
                                          const QLocale& locale, QDate today)
{
    if (QString error; !ensurePricing(db, error)) {
        qWarning("dialtally: the chart cannot be priced: %s", qUtf8Printable(error));
        return std::nullopt;
    }
    const ChartRange range = chartRange(db, filter);
    UsageChart chart;
    chart.span = range.span;
    const std::optional<SumsByKey> sums = readSums(db, range, chart.undated);
    if (!sums)
        return std::nullopt;
    chart.bars = placeBars(range, *sums, locale);
    chart.heading = chartHeading(range, filter.entry, locale);
    chart.firstDay = range.first;
    chart.year = range.year;
    chart.firstYear = sums->empty() ? 0 : sums->begin()->first;
    if (range.plan)
        addAllowance(chart, range, today);
    return chart;
}

namespace {

// The bar of a row of the filter's whose month and year are month and year (2000 + yy) and
// whose connection began on day: its index, -1 for a row the chart does not count, or
// nothing where the chart has no bar for it.
std::optional<qint64> barOfRow(const UsageChart& chart, int month, int year, QDate day)
{
    switch (chart.span) {
    case UsageChart::Years:
        if (chart.bars.empty() || year < chart.firstYear ||
            year - chart.firstYear >= qint64(chart.bars.size()))
            return std::nullopt;
        return year - chart.firstYear;
    case UsageChart::Months:
        return year == chart.year ? month - 1 : -1;
    case UsageChart::Days:
        break;
    }
    // The days are read a month at a time, the rows of each month placed by their day.
    const QDate last = chart.firstDay.addDays(qint64(chart.bars.size()) - 1);
    const QDate rowMonth(year, month, 1);
    if (rowMonth < QDate(chart.firstDay.year(), chart.firstDay.month(), 1) ||
        rowMonth > QDate(last.year(), last.month(), 1))
        return -1;
    if (!day.isValid())
        return std::nullopt; // one more undated row
    const qint64 at = chart.firstDay.daysTo(day);
    return at >= 0 && at < qint64(chart.bars.size()) ? at : -1;
}

} // namespace

bool followWrite(UsageChart& chart, const LogFilter& filter, const LogWrite& write,
                 const QSqlDatabase& db)
{
    if (write.reopened || !filter.machine.isEmpty() || chart.bars.empty())
        return false;
    if (!rowOfFilter(filter, write))
        return true; // not a row of the chart's
    const int month = twoDigits(write.bulan), yy = twoDigits(write.tahun);
    // A count of traffic that stops leaves the row's last bytes in the log.
    if (month < 1 || month > 12 || yy < 0 || (write.previousCounted && !write.counted))
        return false;
    const std::optional<qint64> at = barOfRow(chart, month, 2000 + yy, write.day);
    if (!at)
        return false;
    if (*at < 0)
        return true;
    ChartBar& bar = chart.bars[std::size_t(*at)];
    bar.seconds += write.seconds - write.previousSeconds;
    bar.down += write.down - write.previousDown;
    bar.up += write.up - write.previousUp;
    addCost(bar.cost, pricesOf(db, write.entry), writeUse(write));
    return true;
}
