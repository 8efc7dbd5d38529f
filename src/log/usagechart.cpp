/*
 * Builds the usage chart for a log filter. The filter's year and month pick a span of days, months
 * or years. One grouped SQL query sums seconds and received and sent bytes for each bar key and
 * price, and those sums are priced and placed into a full row of empty bars. For one entry's
 * month, its plan's allowances are divided over its billing period's days, and daysSoFar counts
 * the month's bars begun by today, which paceADay averages over. value and allowanceADay read one
 * measure from a bar or the chart, so callers can switch among time, cost and traffic.
 */
#include "usagechart.h"

#include "plan.h"
#include "planperiod.h"
#include "sqlrun.h"
#include "storeddate.h"

#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>

#include <map>

namespace {

// Two digits as a number; -1 for "%" or anything else.
int twoDigits(const QString& pattern)
{
    bool ok = false;
    // Any text toInt rejects, such as "%" or an empty string, yields -1, which queryUsageChart
    // reads as no year or no month.
    const int n = pattern.toInt(&ok);
    return ok ? n : -1;
}

// The bars of the span, empty, in order: each day of the month, each month, or each year
// from first to last.
std::vector<ChartBar> emptyBars(UsageChart::Span span, int year, int month, int firstYear,
                                int lastYear, const QLocale& locale)
{
    std::vector<ChartBar> bars;
    if (span == UsageChart::Days) {
        const QDate first(year, month, 1);
        // One bar per day of the month, so a 29-day February yields 29 bars, each indexed by its
        // day minus one.
        for (int d = 1; d <= first.daysInMonth(); ++d) {
            ChartBar bar;
            bar.label = QString::number(d);
            bar.title = locale.toString(QDate(year, month, d), QStringLiteral("d MMM yyyy"));
            bars.push_back(bar);
        }
    } else if (span == UsageChart::Months) {
        for (int m = 1; m <= 12; ++m) {
            ChartBar bar;
            bar.label = locale.standaloneMonthName(m, QLocale::ShortFormat);
            bar.title = locale.standaloneMonthName(m, QLocale::LongFormat) + QLatin1Char(' ') +
                        QString::number(year);
            bars.push_back(bar);
        }
    } else {
        // Years run from the smallest year found to the largest, and years between them with no
        // rows still get an empty bar; a firstYear of -1 (no rows at all) gives no bars.
        for (int y = firstYear; y <= lastYear && firstYear > 0; ++y) {
            ChartBar bar;
            bar.label = bar.title = QString::number(y);
            bars.push_back(bar);
        }
    }
    return bars;
}

} // namespace

std::optional<ChartMeasure> chartMeasure(const QString& name)
{
    // Matching ignores case and surrounding spaces, so " Time " gives Time; any other name gives
    // nothing.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("time"))
        return ChartMeasure::Time;
    if (n == QLatin1String("cost"))
        return ChartMeasure::Cost;
    if (n == QLatin1String("traffic"))
        return ChartMeasure::Traffic;
    return std::nullopt;
}

QString chartMeasureName(ChartMeasure measure)
{
    switch (measure) {
    case ChartMeasure::Time:
        return QStringLiteral("time");
    case ChartMeasure::Cost:
        return QStringLiteral("cost");
    case ChartMeasure::Traffic:
        break;
    }
    // Traffic, and any value outside the three cases, is named "traffic".
    return QStringLiteral("traffic");
}

qint64 UsageChart::value(const ChartBar& bar, ChartMeasure measure)
{
    switch (measure) {
    case ChartMeasure::Time:
        return bar.seconds;
    case ChartMeasure::Cost:
        // Cost is the priced total in Money's units, the same units allowanceADay gives for Cost.
        return bar.cost.total().units();
    case ChartMeasure::Traffic:
        break;
    }
    return bar.down + bar.up;
}

std::optional<qint64> UsageChart::allowanceADay(ChartMeasure measure) const
{
    switch (measure) {
    case ChartMeasure::Time:
        return allowedSecondsADay;
    case ChartMeasure::Cost:
        // No money allowance gives nothing rather than zero, so paceADay then gives nothing too.
        return allowedMoneyADay ? std::optional<qint64>(allowedMoneyADay->units()) : std::nullopt;
    case ChartMeasure::Traffic:
        break;
    }
    return allowedBytesADay;
}

std::optional<qint64> UsageChart::paceADay(ChartMeasure measure) const
{
    if (!allowanceADay(measure) || daysSoFar <= 0)
        return std::nullopt;
    qint64 sum = 0;
    // Averages the first daysSoFar bars, e.g. values 10, 20, 0 and 30 over four days give 60 / 4 =
    // 15; integer division drops any remainder.
    for (int i = 0; i < daysSoFar && i < int(bars.size()); ++i)
        sum += value(bars[std::size_t(i)], measure);
    return sum / daysSoFar;
}

std::optional<UsageChart> queryUsageChart(const QSqlDatabase& db, const LogFilter& filter,
                                          const QLocale& locale, QDate today)
{
    UsageChart chart;
    const int month = twoDigits(filter.month), yy = twoDigits(filter.year);
    // Two digits yy become 2000 + yy, e.g. 5 gives 2005; no year charts every year, and a year
    // without a month charts its months.
    const int year = yy >= 0 ? 2000 + yy : -1;
    chart.span = year < 0 ? UsageChart::Years : month < 0 ? UsageChart::Months : UsageChart::Days;

    // One grouped query: the bar's key (the day a connection began, its month or its year),
    // and for each price the seconds and bytes, priced exactly below as the totals are.
    QString key;
    switch (chart.span) {
    case UsageChart::Days:
        // Each key is four columns, so the later SELECT positions are the same in every span: 0 is
        // the started text, and 1 to 3 are a.tanggal, a.bulan and a.tahun, with NULL wherever a
        // span does not group by them.
        key = QStringLiteral("substr(s.started, 1, 10), a.tanggal, a.bulan, a.tahun");
        break;
    case UsageChart::Months:
        key = QStringLiteral("NULL, NULL, a.bulan, a.tahun");
        break;
    case UsageChart::Years:
        key = QStringLiteral("NULL, NULL, NULL, a.tahun");
        break;
    }
    const SqlCondition where = logCondition(filter, QStringLiteral("a"));
    // Only the day span joins rowstart, whose started text is the first choice for a row's day.
    const bool started = chart.span == UsageChart::Days;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Grouping by the key and both prices gives each result row a single price pair, so its
    // seconds and bytes can be priced with that row's prices; columns 4 and 5 are the prices, and
    // 6 to 8 are the summed seconds, received bytes and sent bytes.
    if (!execWith(
            q,
            QStringLiteral(
                "SELECT %1, (SELECT b.harga FROM harga b WHERE b.entry = a.Entry LIMIT 1), "
                "(SELECT p.per_mb FROM plan p WHERE p.entry = a.Entry), SUM(a.waktua), "
                "SUM(COALESCE(t.rx, 0)), SUM(COALESCE(t.tx, 0)) FROM log a "
                "LEFT JOIN traffic t ON t.id = a.id %2 %3 GROUP BY 1, 2, 3, 4, 5, 6")
                .arg(key,
                     started ? QStringLiteral("LEFT JOIN rowstart s ON s.id = a.id") : QString(),
                     where.text),
            where.values)) {
        qWarning("dialtally: the chart cannot be read: %s", qUtf8Printable(q.lastError().text()));
        return std::nullopt;
    }
    struct Sums {
        qint64 seconds, down, up;
        CostSum cost;
    };
    std::map<int, Sums> byKey; // day of the month, month, or year
    while (q.next()) {
        int at = -1;
        if (chart.span == UsageChart::Days) {
            // The day comes from the started text first, and from the stored date columns only
            // where that text is not a valid ISO date; a day outside the filter's month stays at
            // -1.
            QDate day = QDate::fromString(q.value(0).toString(), Qt::ISODate);
            if (!day.isValid())
                day =
                    storedDate(q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
            if (day.isValid() && day.year() == year && day.month() == month)
                at = day.day();
        } else if (chart.span == UsageChart::Months) {
            // A null a.bulan reads as 0 here, which later falls outside the bars and is dropped.
            at = q.value(2).toInt();
        } else {
            at = 2000 + q.value(3).toInt();
        }
        const qint64 seconds = q.value(6).toLongLong();
        const qint64 down = q.value(7).toLongLong(), up = q.value(8).toLongLong();
        if (at < 0) {
            // A row that cannot be placed is counted in undated only when it has seconds, once per
            // grouped row rather than once per connection.
            chart.undated += seconds > 0 ? 1 : 0;
            continue;
        }
        // operator[] value-initialises the Sums of a new key, so its counters start at zero.
        Sums& sums = byKey[at];
        sums.seconds += seconds;
        sums.down += down;
        sums.up += up;
        // Time is priced at the row's per-hour price only when that price is present and Money
        // accepts it; traffic is priced separately at the per-megabyte price, on received plus
        // sent bytes.
        if (!q.value(4).isNull())
            if (const std::optional<Money> perHour = Money::fromStored(q.value(4).toDouble()))
                sums.cost.add(seconds, *perHour);
        if (const std::optional<Money> perMegabyte = storedPerMegabyte(q.value(5)))
            sums.cost.addVolume(down + up, *perMegabyte);
    }

    // byKey is ordered, so its first and last keys are the smallest and largest years; these are
    // used only for the Years span.
    const int firstYear = byKey.empty() ? -1 : byKey.begin()->first;
    const int lastYear = byKey.empty() ? -1 : byKey.rbegin()->first;
    chart.bars = emptyBars(chart.span, year, month, firstYear, lastYear, locale);
    for (const auto& [at, sums] : byKey) {
        const std::size_t i =
            chart.span == UsageChart::Years ? std::size_t(at - firstYear) : std::size_t(at - 1);
        if (i >= chart.bars.size())
            continue;
        chart.bars[i].seconds = sums.seconds;
        chart.bars[i].down = sums.down;
        chart.bars[i].up = sums.up;
        chart.bars[i].cost = sums.cost;
    }

    // An empty entry means all entries, and the chart is headed "All".
    const QString entry = filter.entry.isEmpty() ? QStringLiteral("All") : filter.entry;
    chart.heading = chart.span == UsageChart::Days
                        ? QStringLiteral("%1, %2 %3")
                              .arg(entry, locale.standaloneMonthName(month, QLocale::LongFormat))
                              .arg(year)
                    : chart.span == UsageChart::Months
                        ? QStringLiteral("%1, %2").arg(entry).arg(year)
                        : QStringLiteral("%1, every year").arg(entry);

    // The days of one entry with a plan: its allowance spread over its period's days.
    if (chart.span == UsageChart::Days && !filter.entry.isEmpty())
        if (const std::optional<Plan> plan = readPlan(db, filter.entry)) {
            // Each allowance is divided, truncating, by the length of the billing period that
            // holds the month's first day, e.g. 3000 seconds over a 30-day period give 100 a day.
            const qint64 days = billingPeriod(plan->billingDay, QDate(year, month, 1)).days();
            if (plan->allowedSeconds)
                chart.allowedSecondsADay = *plan->allowedSeconds / days;
            if (plan->allowedBytes)
                chart.allowedBytesADay = *plan->allowedBytes / days;
            if (plan->allowedMoney)
                chart.allowedMoneyADay = Money::fromUnits(plan->allowedMoney->units() / days);
            const QDate first(year, month, 1);
            // A month after today has 0 days so far, today's month has today's day number, and an
            // earlier month counts all its days; today.addDays(1 - today.day()) is the first of
            // today's month.
            chart.daysSoFar = today < first                             ? 0
                              : today.addDays(1 - today.day()) == first ? today.day()
                                                                        : first.daysInMonth();
        }
    return chart;
}
