#include "planperiod.h"

#include "pricebook.h"

#include "sqlrun.h"
#include "storeddate.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

QDate firstOfMonth(QDate day)
{
    return QDate(day.year(), day.month(), 1);
}

// used against an allowance, in per cent: see PlanStanding::percent.
double percentOf(qint64 used, qint64 allowance)
{
    if (allowance == 0)
        return used > 0 ? PlanLimits::maxPercent : 0;
    return std::min<double>(PlanLimits::maxPercent, double(used) * 100.0 / double(allowance));
}

bool reaches(qint64 used, qint64 allowance, int percent)
{
    if (allowance == 0)
        return used > 0;
    return used * 100 >= qint64(percent) * allowance;
}

// A figure of the days so far stretched over the whole period, rounded half up.
qint64 atThisPace(qint64 used, qint64 daysSoFar, qint64 days)
{
    if (daysSoFar <= 0)
        return used;
    // used × days without overflow for any figure the log holds: days is at most 31.
    return (used / daysSoFar) * days +
           ((used % daysSoFar) * days * 2 + daysSoFar) / (2 * daysSoFar);
}

} // namespace

void PeriodUsage::add(const Use& more)
{
    seconds += more.seconds;
    bytes += more.bytes;
    addCost(cost, prices, more);
}

std::optional<PeriodUsage> queryPeriodUsage(const QSqlDatabase& db, const Plan& plan,
                                            const BillingPeriod& period)
{
    StatementCache statements(db);
    return queryPeriodUsage(statements, plan, period);
}

namespace {

// Sums of the entry's rows that began in the period, in as many figures as sums gives (each a
// SUM over "log a" and what joins names; leading: the values of the placeholders in joins).
// Each month's rows are found through the index on month, year and entry. A month wholly in
// the period is summed as it is (the index holds the seconds); of a month in part, the rows are
// summed by the day they began (the start kept beside the row, else its date text): a few
// dozen sums however many rows it has. False when the log cannot be read.
bool sumPeriod(StatementCache& statements, const Plan& plan, const BillingPeriod& period,
               const QString& sums, const QString& joins, const QVariantList& leading,
               std::vector<qint64>& totals)
{
    const QString from = QStringLiteral(" FROM log a ") + joins;
    const QString where = QStringLiteral(" WHERE a.tahun = ? AND a.bulan = ? AND ") +
                          entryMatchSql(QStringLiteral("a.Entry"));
    const QString whole = QStringLiteral("SELECT NULL, NULL, ") + sums + from + where;
    const QString byDay = QStringLiteral("SELECT substr(s.started, 1, 10), a.tanggal, ") + sums +
                          from + QStringLiteral(" LEFT JOIN rowstart s ON s.id = a.id") + where +
                          QStringLiteral(" GROUP BY 1, 2");
    for (QDate month = firstOfMonth(period.start); month <= period.end;
         month = month.addMonths(1)) {
        const bool wholeMonth =
            period.contains(month) && period.contains(month.addDays(month.daysInMonth() - 1));
        const QString year = month.toString(QStringLiteral("yy"));
        const QString monthNumber = month.toString(QStringLiteral("MM"));
        QSqlQuery* q =
            statements.run(wholeMonth ? whole : byDay, leading + QVariantList{year, monthNumber} +
                                                           entryMatchValues(plan.entry));
        if (!q) {
            qWarning("dialtally: the period's use cannot be read: %s",
                     qUtf8Printable(statements.lastError().text()));
            return false;
        }
        while (q->next()) {
            if (!wholeMonth) {
                QDate day = QDate::fromString(q->value(0).toString(), Qt::ISODate);
                if (!day.isValid()) // no start kept: the date text, read in every locale's format
                    day = storedDate(q->value(1).toString(), monthNumber, year);
                if (!period.contains(day))
                    continue;
            }
            for (std::size_t i = 0; i < totals.size(); ++i)
                totals[i] += q->value(int(i) + 2).toLongLong();
        }
        q->finish();
    }
    return true;
}

} // namespace

std::optional<PeriodUsage> queryPeriodUsage(StatementCache& statements, const Plan& plan,
                                            const BillingPeriod& period)
{
    PeriodUsage usage;
    if (QString error; !ensurePricing(statements.database(), error)) {
        qWarning("dialtally: the period's prices cannot be read: %s", qUtf8Printable(error));
        return std::nullopt;
    }
    usage.prices = pricesOf(statements.database(), plan.entry);
    usage.prices.perMegabyte = plan.perMegabyte; // the plan's as given
    // Seconds, counted bytes, connections without counts, and an entry billed by a tariff:
    // its rows' charges too.
    const QString sums =
        QStringLiteral(
            "SUM(a.waktua), "
            "SUM(CASE WHEN t.rx IS NOT NULL AND t.tx IS NOT NULL THEN t.rx + t.tx ELSE 0 END), "
            "SUM(t.rx IS NULL OR t.tx IS NULL), %1")
            .arg(usage.prices.tariffed
                     ? QStringLiteral("SUM(%1)").arg(chargeSql(QStringLiteral("a")))
                     : QStringLiteral("NULL"));
    const QString joins = QStringLiteral("LEFT JOIN traffic t ON t.id = a.id ") +
                          (usage.prices.tariffed ? pricesJoin(QStringLiteral("a")) : QString());
    std::vector<qint64> totals(4, 0);
    if (!sumPeriod(statements, plan, period, sums, joins, {}, totals))
        return std::nullopt;
    usage.uncounted = totals[2];
    // Summed first, then priced: exactly what pricing each row and adding would give.
    usage.add(Use{totals[0], totals[1], totals[3]});
    // The user's correction to the provider's meter counts in the traffic, not in its cost:
    // the rows' bytes are what they are priced by.
    usage.adjustedBytes = plan.byteAdjustments.value(period.start);
    if (!plan.bands.empty()) {
        std::optional<std::vector<BandUse>> bands = queryBandUsage(statements, plan, period);
        if (!bands)
            return std::nullopt;
        usage.bands = std::move(*bands);
    }
    return usage;
}

std::optional<std::vector<BandUse>> queryBandUsage(StatementCache& statements, const Plan& plan,
                                                   const BillingPeriod& period)
{
    std::vector<BandUse> bands;
    for (const BandAllowance& allowance : plan.bands) {
        std::vector<qint64> totals(2, 0);
        if (!sumPeriod(statements, plan, period, QStringLiteral("SUM(b.seconds), SUM(b.bytes)"),
                       QStringLiteral("JOIN rowband b ON b.id = a.id AND b.band = ? COLLATE "
                                      "NOCASE"),
                       {allowance.band}, totals))
            return std::nullopt;
        bands.push_back({totals[0], totals[1]});
    }
    return bands;
}

qint64 PlanStanding::usedIn(Measure measure, int band) const
{
    if (band >= 0) {
        const BandUse use =
            std::size_t(band) < used.bands.size() ? used.bands[std::size_t(band)] : BandUse{};
        return inMeasure<qint64>(measure, use.seconds, 0, use.bytes);
    }
    qint64 figure =
        inMeasure(measure, used.seconds, used.cost.total().units(), used.trafficBytes());
    if (!plan.mainCountsAll)
        for (std::size_t b = 0; b < plan.bands.size(); ++b)
            if (inMeasure<bool>(measure, plan.bands[b].seconds.has_value(), false,
                                plan.bands[b].bytes.has_value()))
                figure -= usedIn(measure, int(b)); // left to the band's own allowance
    return figure;
}

std::optional<qint64> PlanStanding::allowedIn(Measure measure, int band) const
{
    // A traffic allowance measures the bytes counted, also where some connections had no
    // counters: the use is then at least that, and an allowance passed is passed.
    if (band >= 0) {
        const BandAllowance& b = plan.bands[std::size_t(band)];
        return inMeasure<std::optional<qint64>>(measure, b.seconds, std::nullopt, b.bytes);
    }
    return inMeasure(measure, plan.allowedSeconds,
                     plan.allowedMoney ? std::optional<qint64>(plan.allowedMoney->units())
                                       : std::nullopt,
                     plan.allowedBytes);
}

qint64 PlanStanding::projectedIn(Measure measure, int band) const
{
    const qint64 daysSoFar = std::clamp<qint64>(period.start.daysTo(today) + 1, 1, period.days());
    return atThisPace(usedIn(measure, band), daysSoFar, period.days());
}

double PlanStanding::percent(int band) const
{
    double highest = 0;
    for (const Measure m : measures)
        if (const std::optional<qint64> allowed = allowedIn(m, band))
            highest = std::max(highest, percentOf(usedIn(m, band), *allowed));
    return highest;
}

double PlanStanding::projectedPercent(int band) const
{
    double highest = 0;
    for (const Measure m : measures)
        if (const std::optional<qint64> allowed = allowedIn(m, band))
            highest = std::max(highest, percentOf(projectedIn(m, band), *allowed));
    return highest;
}

bool PlanStanding::exceeded(int band) const
{
    for (const Measure m : measures)
        if (const std::optional<qint64> allowed = allowedIn(m, band);
            allowed && usedIn(m, band) > *allowed)
            return true;
    return false;
}

bool PlanStanding::anyExceeded() const
{
    for (int band = -1; band < int(plan.bands.size()); ++band)
        if (exceeded(band))
            return true;
    return false;
}

bool PlanStanding::reaches(int p, int band) const
{
    for (const Measure m : measures)
        if (const std::optional<qint64> allowed = allowedIn(m, band);
            allowed && ::reaches(usedIn(m, band), *allowed, p))
            return true;
    return false;
}

QList<int> PlanStanding::reached(int band) const
{
    QList<int> percents;
    for (const int p : plan.warnAt)
        if (reaches(p, band))
            percents << p;
    return percents;
}

qint64 PlanStanding::daysLeft() const
{
    return std::max<qint64>(1, today.daysTo(period.end) + 1);
}
