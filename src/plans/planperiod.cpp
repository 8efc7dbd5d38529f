#include "planperiod.h"

#include "charges.h"
#include "entryprice.h"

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

void PeriodUsage::add(qint64 moreSeconds, qint64 moreBytes)
{
    seconds += moreSeconds;
    bytes += moreBytes;
    if (perHour && !tariffed)
        cost.add(moreSeconds, *perHour);
    if (perMegabyte)
        cost.addVolume(moreBytes, *perMegabyte);
}

std::optional<PeriodUsage> queryPeriodUsage(const QSqlDatabase& db, const Plan& plan,
                                            const BillingPeriod& period)
{
    StatementCache statements(db);
    return queryPeriodUsage(statements, plan, period);
}

std::optional<PeriodUsage> queryPeriodUsage(StatementCache& statements, const Plan& plan,
                                            const BillingPeriod& period)
{
    PeriodUsage usage;
    usage.perHour = entryPricePerHour(statements.database(), plan.entry);
    usage.perMegabyte = plan.perMegabyte;
    QSqlQuery* tariffed =
        statements.run(QStringLiteral("SELECT ") + tariffedSql(QStringLiteral("?")), {plan.entry});
    if (!tariffed || !tariffed->next()) {
        qWarning("dialtally: the period's tariff cannot be read: %s",
                 qUtf8Printable(statements.lastError().text()));
        return std::nullopt;
    }
    usage.tariffed = tariffed->value(0).toBool();
    tariffed->finish();
    qint64 seconds = 0, bytes = 0, charges = 0;
    // Each month's rows found through the index on month, year and entry. A month wholly in
    // the period is summed as it is (the index holds the seconds); of a month in part, the
    // rows are summed by the day they began (the start kept beside the row, else its date
    // text): a few dozen sums however many rows it has.
    // An entry billed by a tariff: its rows' charges too.
    const QString sums =
        QStringLiteral(
            "SUM(a.waktua), "
            "SUM(CASE WHEN t.rx IS NOT NULL AND t.tx IS NOT NULL THEN t.rx + t.tx ELSE 0 END), "
            "SUM(t.rx IS NULL OR t.tx IS NULL), %1 FROM log a LEFT JOIN traffic t ON t.id = a.id "
            "%2 ")
            .arg(usage.tariffed ? QStringLiteral("SUM(c.charge)") : QStringLiteral("NULL"),
                 usage.tariffed ? QStringLiteral("LEFT JOIN rowcharge c ON c.id = a.id")
                                : QString());
    const QString where = QStringLiteral(" WHERE a.tahun = ? AND a.bulan = ? AND a.Entry = ?");
    const QString whole = QStringLiteral("SELECT NULL, NULL, NULL, NULL, ") + sums + where;
    const QString byDay =
        QStringLiteral("SELECT substr(s.started, 1, 10), a.tanggal, NULL, NULL, ") + sums +
        QStringLiteral("LEFT JOIN rowstart s ON s.id = a.id") + where +
        QStringLiteral(" GROUP BY 1, 2");
    for (QDate month = firstOfMonth(period.start); month <= period.end;
         month = month.addMonths(1)) {
        const bool wholeMonth =
            period.contains(month) && period.contains(month.addDays(month.daysInMonth() - 1));
        const QString year = month.toString(QStringLiteral("yy"));
        const QString monthNumber = month.toString(QStringLiteral("MM"));
        QSqlQuery* q = statements.run(wholeMonth ? whole : byDay, {year, monthNumber, plan.entry});
        if (!q) {
            qWarning("dialtally: the period's use cannot be read: %s",
                     qUtf8Printable(statements.lastError().text()));
            return std::nullopt;
        }
        while (q->next()) {
            if (!wholeMonth) {
                QDate day = QDate::fromString(q->value(0).toString(), Qt::ISODate);
                if (!day.isValid()) // no start kept: the date text, read in every locale's format
                    day = storedDate(q->value(1).toString(), monthNumber, year);
                if (!period.contains(day))
                    continue;
            }
            seconds += q->value(4).toLongLong();
            bytes += q->value(5).toLongLong();
            usage.uncounted += q->value(6).toLongLong();
            charges += q->value(7).toLongLong();
        }
        q->finish();
    }
    // Summed first, then priced: exactly what pricing each row and adding would give.
    usage.add(seconds, bytes);
    usage.cost.add(Money::fromUnits(charges));
    return usage;
}

qint64 PlanStanding::usedIn(Measure measure) const
{
    return inMeasure(measure, used.seconds, used.cost.total().units(), used.bytes);
}

std::optional<qint64> PlanStanding::allowedIn(Measure measure) const
{
    return inMeasure(measure, plan.allowedSeconds,
                     plan.allowedMoney ? std::optional<qint64>(plan.allowedMoney->units())
                                       : std::nullopt,
                     used.trafficCounted() ? plan.allowedBytes : std::nullopt);
}

qint64 PlanStanding::projectedIn(Measure measure) const
{
    const qint64 daysSoFar = std::clamp<qint64>(period.start.daysTo(today) + 1, 1, period.days());
    return atThisPace(usedIn(measure), daysSoFar, period.days());
}

double PlanStanding::percent() const
{
    double highest = 0;
    for (const Measure m : measures)
        if (const std::optional<qint64> allowed = allowedIn(m))
            highest = std::max(highest, percentOf(usedIn(m), *allowed));
    return highest;
}

double PlanStanding::projectedPercent() const
{
    double highest = 0;
    for (const Measure m : measures)
        if (const std::optional<qint64> allowed = allowedIn(m))
            highest = std::max(highest, percentOf(projectedIn(m), *allowed));
    return highest;
}

bool PlanStanding::exceeded() const
{
    for (const Measure m : measures)
        if (const std::optional<qint64> allowed = allowedIn(m); allowed && usedIn(m) > *allowed)
            return true;
    return false;
}

bool PlanStanding::reaches(int p) const
{
    for (const Measure m : measures)
        if (const std::optional<qint64> allowed = allowedIn(m);
            allowed && ::reaches(usedIn(m), *allowed, p))
            return true;
    return false;
}

QList<int> PlanStanding::reached() const
{
    QList<int> percents;
    for (const int p : plan.warnAt)
        if (reaches(p))
            percents << p;
    return percents;
}

qint64 PlanStanding::daysLeft() const
{
    return std::max<qint64>(1, today.daysTo(period.end) + 1);
}
