#pragma once
// What the command line asks instead of starting: a report, an export or a chart of the log.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// --range's names, in the order of the window's ranges of days (Today, This week, 7 days,
// 30 days, This period).
inline QStringList reportRangeNames()
{
    return {QStringLiteral("today"), QStringLiteral("week"), QStringLiteral("7days"),
            QStringLiteral("30days"), QStringLiteral("period")};
}

// --report-pdf, --export, --chart: write the listed rows to a file instead of starting.
struct ReportRequest {
    enum Kind { Pdf, Csv, Json, Chart, Summary };
    Kind kind = Pdf;
    QString by = QStringLiteral("month");     // the summary's periods: hour, day, month or year
    bool json = false;                        // the summary as JSON (else CSV)
    QString measure = QStringLiteral("time"); // the chart's: time, cost or traffic
    QString pdfPath;                          // the file to write, whatever its kind
    std::optional<int> month;                 // 1..12; none: every month
    std::optional<int> year;                  // 2000..2099; none: every year
    std::optional<QDate> from, to;            // the days listed, in place of month and year
    std::optional<QString> range;             // or counted back from today (reportRangeNames)
    std::optional<QString> entry;
    std::optional<QString> machine; // a machine of the shared log, or "All"; none: this one's log
};
