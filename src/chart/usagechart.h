#pragma once
// The usage chart's figures for what the filter lists: a bar per day of a month or of a range
// of days (a plan's billing period among them), per month of a year ("All" months), per year
// ("All" years), each with its connection time, traffic (received and sent)
// and exact cost. Read in a few grouped queries, whatever the number of bars.

#include "logfilter.h"
#include "measure.h"
#include "money.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

struct LogWrite;

struct ChartBar {
    QString label; // under the bar: "7", "Mar", "2026"
    QString title; // in full: "7 Mar 2026", "March 2026", "2026"
    qint64 seconds = 0;
    qint64 down = 0, up = 0; // bytes received and sent, where counted
    CostSum cost;
};

struct UsageChart {
    enum Span { Days, Months, Years };
    Span span = Days;
    QString heading; // what is charted: "Home ISP, March 2026"
    std::vector<ChartBar> bars;
    // Rows whose day cannot be read (their date text is in no known format): in no day's bar.
    qint64 undated = 0;
    // For the days of one entry with a plan: its allowance a day in each measure it sets.
    std::optional<qint64> allowedSecondsADay, allowedBytesADay;
    std::optional<Money> allowedMoneyADay;
    // How many of the days have passed (all of a past month, none of a future one): the pace
    // so far is their average.
    int daysSoFar = 0;
    // Where a row's bar is: the first day charted (days), the year charted (months), the
    // first year with a bar (years).
    QDate firstDay;
    int year = 0, firstYear = 0;

    // A bar's figure in a measure: seconds, bytes both ways, or cost in ten-thousandths.
    static qint64 value(const ChartBar& bar, Measure measure);
    // The allowance a day in a measure, where there is one.
    std::optional<qint64> allowanceADay(Measure measure) const;
    // Where a plan applies, the average a day of the days so far: the pace the period goes at.
    std::optional<qint64> paceADay(Measure measure) const;
};

// Follows one write of a connection's row into the chart of filter made from the log db: the
// row's bar gains what the row gained, priced as the chart prices it, so that the chart is
// what queryUsageChart would now make of the log, without reading it. False where the chart
// cannot tell (a row of a year or day without a bar, a log opened anew, a traffic count
// that came or went): it must be read again.
bool followWrite(UsageChart& chart, const LogFilter& filter, const LogWrite& write,
                 const QSqlDatabase& db);

// The chart of the filter's rows; nothing when the log cannot be read. today decides how
// many of the days charted have passed.
std::optional<UsageChart> queryUsageChart(const QSqlDatabase& db, const LogFilter& filter,
                                          const QLocale& locale,
                                          QDate today = QDate::currentDate());
