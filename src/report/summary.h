#pragma once
// The listed rows summed by day, month or year: a line per period with its connections,
// seconds, bytes and cost, the same figures as the chart's bars of those periods, and the
// totals of them all; or by the hour of the day the connections began (use by hour, "14:00"
// for those begun from 14:00 to 14:59, whatever their day). Read in one pass over the rows,
// whatever their number.

#include "listedrows.h"
#include "money.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

enum class SummaryPeriod { Hour, Day, Month, Year };

// "hour", "day", "month" or "year"; nothing for another word.
std::optional<SummaryPeriod> summaryPeriodNamed(const QString& name);

struct SummaryLine {
    QString period; // "14:00", "2026-03-07", "2026-03", "2026"; empty: rows whose day (or
                    // time) cannot be read
    qint64 count = 0, seconds = 0, bytes = 0;
    CostSum cost;
};

struct Summary {
    std::vector<SummaryLine> lines; // by period, the rows of no known day last
    SummaryLine totals;
};

// Nothing, with why in error, when the log cannot be read.
std::optional<Summary> querySummary(const QSqlDatabase& db, const ListedRows& listed,
                                    SummaryPeriod by, QString& error);

// "period,count,seconds,bytes,cost" and a line per period (CSV); or
// {"rows": [{"period", "count", "seconds", "bytes", "cost"}], "totals": {...}} (JSON). Costs
// in plain decimals.
QByteArray summaryText(const Summary& summary, bool json);
