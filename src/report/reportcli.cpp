/*
 * Runs one command-line request against the usage log without a window. It opens the log read-only
 * and builds a LogFilter and a ReportHeading from the request's month, year, entry, days or range,
 * and machine. After checking that the listed rows can be priced, it hands the filter to the
 * summary, chart, export or PDF writer that the request's kind names. Each failure returns 1 with
 * a reason in error; otherwise the chosen writer's success gives 0.
 */
#include "reportcli.h"

#include "chartfile.h"
#include "exportcommand.h"
#include "logdatabase.h"
#include "logview.h"
#include "outputfile.h"
#include "plan.h"
#include "pricebook.h"
#include "reportcommand.h"
#include "reportpdf.h"
#include "summary.h"
#include "usagereport.h"

int writeRequestedReport(const ReportRequest& request, const QString& logPath, QString& error)
{
    // Read only: a running copy keeps recording undisturbed.
    auto log = LogDatabase::open(logPath, error, LogDatabase::ReadOnly);
    if (!log)
        return 1;

    LogFilter filter;
    ReportHeading heading;
    if (request.month) {
        // The month is filtered as two digits, so 3 becomes "03"; the heading shows its English
        // month name.
        filter.month = QStringLiteral("%1").arg(*request.month, 2, 10, QLatin1Char('0'));
        heading.month = QLocale(QLocale::English).standaloneMonthName(*request.month);
    }
    if (request.year) {
        // The year is filtered by its last two digits, so 2031 becomes "31".
        filter.year = QStringLiteral("%1").arg(*request.year % 100, 2, 10, QLatin1Char('0'));
        heading.year = QString::number(*request.year);
    }
    if (request.entry) {
        filter.entry = *request.entry;
        heading.entry = *request.entry;
    }
    // Days: from one to another, or counted back from today as the window's filter counts
    // them (a billing period: the entry's plan's).
    if (request.range) {
        // Without an entry, periods start on day 1; an entry with no stored plan takes a default
        // Plan's billing day.
        const int billingDay =
            request.entry ? readPlan(log->connection(), *request.entry).value_or(Plan{}).billingDay
                          : 1;
        // The DayRange is the range name's position in reportRangeNames; a name not in that list
        // gives position -1.
        std::tie(filter.from, filter.to) = dayRangeDays(
            DayRange(reportRangeNames().indexOf(*request.range)), QDate::currentDate(), billingDay);
    } else if (request.from) {
        filter.from = *request.from;
        // The end day is read whenever a start day is given, so request.to must hold a value then.
        filter.to = *request.to;
    }
    if (filter.isRange()) {
        // A one-day range is headed with that day, a longer one with "first to last", both as ISO
        // dates, in the month caption.
        heading.month = filter.from == filter.to ? filter.from.toString(Qt::ISODate)
                                                 : QStringLiteral("%1 to %2")
                                                       .arg(filter.from.toString(Qt::ISODate),
                                                            filter.to.toString(Qt::ISODate));
        // The reason in why is dropped; the error names only the log.
        if (QString why; !ensurePricing(log->connection(), why) ||
                         !resolveDatedTexts(log->connection(), filter)) {
            error = QStringLiteral("the usage log \"%1\" cannot be read").arg(logPath);
            return 1;
        }
    }
    if (request.machine) {
        heading.machine = *request.machine;
        // "All" goes into the heading but leaves the machine filter unset, so every machine's rows
        // are listed.
        if (*request.machine != QLatin1String("All"))
            filter.machine = *request.machine;
    }
    const QString unreadable = QStringLiteral("the usage log \"%1\" cannot be read").arg(logPath);
    // No row is shown unpriced: a tariff of a listed entry that cannot be read stops the
    // command before anything is written.
    if (const QStringList problems = pricingProblems(log->connection(), filter);
        !problems.isEmpty()) {
        error = problems.join(QStringLiteral("; "));
        return 1;
    }
    // Each command computes what it prints: the summary its periods, the chart its bars, the
    // CSV export its rows (and
    // their count, to tell a damaged log), the JSON export and the report the totals too.
    if (request.kind == ReportRequest::Summary) {
        // An unknown period name falls back to months.
        const std::optional<Summary> summary =
            querySummary(log->connection(), ListedRows{filter, -1},
                         summaryPeriodNamed(request.by).value_or(SummaryPeriod::Month), error);
        if (!summary)
            return 1;
        OutputFile out(request.pdfPath);
        if (!out.open(error))
            return 1;
        out.device()->write(summaryText(*summary, request.json));
        // The summary's file counts as written only once commit succeeds.
        return out.commit(error) ? 0 : 1;
    }
    if (request.kind == ReportRequest::Chart) {
        const std::optional<UsageChart> chart =
            queryUsageChart(log->connection(), filter, QLocale::system());
        if (!chart) {
            error = unreadable;
            return 1;
        }
        // An unknown measure name charts time.
        return writeChartFile(*chart, measureNamed(request.measure).value_or(Measure::Time),
                              request.pdfPath, QLocale::system(), error)
                   ? 0
                   : 1;
    }
    // The CSV export needs only the counts; the JSON export and the PDF need the full totals.
    // maxId from either bounds the rows listed below.
    const std::optional<LogTotals> totals = request.kind == ReportRequest::Csv
                                                ? queryCounts(log->connection(), filter)
                                                : queryTotals(log->connection(), filter);
    if (!totals) {
        error = unreadable;
        return 1;
    }
    if (request.kind != ReportRequest::Pdf) {
        const ExportFormat format =
            request.kind == ReportRequest::Csv ? ExportFormat::Csv : ExportFormat::Json;
        return writeExport(log->connection(), ListedRows{filter, totals->maxId}, *totals, format,
                           request.pdfPath, error)
                   ? 0
                   : 1;
    }
    UsageReport form;
    // The totals are formatted in the system locale, as the rows' costs are by prepareReport's
    // default.
    prepareReport(form, heading, totalsText(*totals, QLocale::system()), log->connection(),
                  ListedRows{filter, totals->maxId});
    return writeReportPdf(form, request.pdfPath, error) ? 0 : 1;
}
