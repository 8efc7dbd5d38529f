#pragma once
// A plan's current period and what it has used: the days from one billing day to the day
// before the next, the connections that began on those days (a row's own date decides, as the
// filters decide by its month and year), and where the period stands against its allowances.

#include "billingperiod.h"
#include "cost.h"
#include "measure.h"
#include "money.h"
#include "plan.h"

#include <QDate>
#include <QSqlDatabase>

#include <algorithm>
#include <optional>

class StatementCache;

// A band's use in a period: the seconds and bytes kept by band beside the entry's rows.
struct BandUse {
    qint64 seconds = 0, bytes = 0;
    bool operator==(const BandUse&) const = default;
};

struct PeriodUsage {
    qint64 seconds = 0;
    qint64 bytes = 0; // both ways, where counted
    // The connections whose traffic is not counted (their backend keeps no counters): while
    // there is one, the period's traffic is at least the bytes counted, and a traffic
    // allowance measures those.
    qint64 uncounted = 0;
    bool trafficCounted() const { return uncounted == 0; }
    // The plan's correction for the period, in bytes (more or less), and the traffic it
    // makes of the bytes counted (never below zero): what allowances, warnings and limits
    // measure. bytes stays what the rows counted, so that following writes adds to it.
    qint64 adjustedBytes = 0;
    qint64 trafficBytes() const { return std::max<qint64>(0, bytes + adjustedBytes); }
    CostSum cost; // what it costs at the entry's prices, by the one rule (cost.h)
    EntryPrices prices;
    // The use of each band the plan has an allowance of, in the plan's order.
    std::vector<BandUse> bands;
    // More (or less) use, and its cost.
    void add(const Use& more);
};

// The use of each band the plan has an allowance of, in the period; nothing when the log
// cannot be read.
std::optional<std::vector<BandUse>> queryBandUsage(StatementCache& statements, const Plan& plan,
                                                   const BillingPeriod& period);

// What the entry's connections of the period used; nothing when the log cannot be read.
std::optional<PeriodUsage> queryPeriodUsage(const QSqlDatabase& db, const Plan& plan,
                                            const BillingPeriod& period);
// The same through statements prepared once for several plans.
std::optional<PeriodUsage> queryPeriodUsage(StatementCache& statements, const Plan& plan,
                                            const BillingPeriod& period);

// Where a period stands on a day: per cents of each allowance set (the highest counts), what
// is left a day until the period ends, and where the period ends at the pace so far. The
// figures are the main allowances' (band -1, the default) or a band's allowances' (its place
// in the plan's bands), each counted apart.
struct PlanStanding {
    Plan plan;
    BillingPeriod period;
    QDate today;
    PeriodUsage used;

    // The highest share of the allowances set, in per cent (at most 1000; 0 without one). A
    // zero allowance is over as soon as anything is used.
    double percent(int band = -1) const;
    // The same at the period's end at the pace of its days so far.
    double projectedPercent(int band = -1) const;
    bool exceeded(int band = -1) const;
    // Whether any allowance is exceeded, the main ones' or a band's.
    bool anyExceeded() const;
    // Whether a per cent of an allowance is reached; the per cents of the plan's warnings
    // reached, rising.
    bool reaches(int percent, int band = -1) const;
    QList<int> reached(int band = -1) const;
    qint64 daysLeft() const; // today included

    // In a measure: the period's use (of traffic, the bytes counted), its allowance (none where
    // the plan sets none), and the use at the period's end at the
    // pace of its days so far. The main allowances count the bands' use in the measures the
    // bands have an allowance in only where the plan says so (mainCountsAll). A band has no
    // allowance in cost.
    qint64 usedIn(Measure measure, int band = -1) const;
    std::optional<qint64> allowedIn(Measure measure, int band = -1) const;
    qint64 projectedIn(Measure measure, int band = -1) const;
    static constexpr Measure measures[] = {Measure::Time, Measure::Traffic, Measure::Cost};
};
