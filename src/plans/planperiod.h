#pragma once
// A plan's current period and what it has used: the days from one billing day to the day
// before the next, the connections that began on those days (a row's own date decides, as the
// filters decide by its month and year), and where the period stands against its allowances.

#include "billingperiod.h"
#include "measure.h"
#include "money.h"
#include "plan.h"

#include <QDate>
#include <QSqlDatabase>

#include <optional>

class StatementCache;

struct PeriodUsage {
    qint64 seconds = 0;
    qint64 bytes = 0; // both ways, where counted
    // The connections whose traffic is not counted (their backend keeps no counters): while
    // there is one, the period's traffic is not known, and a traffic allowance cannot be
    // measured.
    qint64 uncounted = 0;
    bool trafficCounted() const { return uncounted == 0; }
    CostSum cost; // time at the entry's cost per hour, traffic at the plan's price per MB
    // The prices the use is counted at, each where there is one.
    std::optional<Money> perHour, perMegabyte;
    // The entry is billed by a tariff: its rows' charges, not seconds × perHour, are the
    // cost of its time.
    bool tariffed = false;
    // More (or less) use, priced as the rest (time by a tariff is priced by its charges).
    void add(qint64 moreSeconds, qint64 moreBytes);
};

// What the entry's connections of the period used; nothing when the log cannot be read.
std::optional<PeriodUsage> queryPeriodUsage(const QSqlDatabase& db, const Plan& plan,
                                            const BillingPeriod& period);
// The same through statements prepared once for several plans.
std::optional<PeriodUsage> queryPeriodUsage(StatementCache& statements, const Plan& plan,
                                            const BillingPeriod& period);

// Where a period stands on a day: per cents of each allowance set (the highest counts), what
// is left a day until the period ends, and where the period ends at the pace so far.
struct PlanStanding {
    Plan plan;
    BillingPeriod period;
    QDate today;
    PeriodUsage used;

    // The highest share of the allowances set, in per cent (at most 1000; 0 without one). A
    // zero allowance is over as soon as anything is used.
    double percent() const;
    // The same at the period's end at the pace of its days so far.
    double projectedPercent() const;
    bool exceeded() const;
    // Whether a per cent of an allowance is reached; the per cents of the plan's warnings
    // reached, rising.
    bool reaches(int percent) const;
    QList<int> reached() const;
    qint64 daysLeft() const; // today included

    // In a measure: the period's use, its allowance (none where the plan sets none, or where
    // the use is not counted: traffic that is not), and the use at the period's end at the
    // pace of its days so far.
    qint64 usedIn(Measure measure) const;
    std::optional<qint64> allowedIn(Measure measure) const;
    qint64 projectedIn(Measure measure) const;
    static constexpr Measure measures[] = {Measure::Time, Measure::Traffic, Measure::Cost};
};
