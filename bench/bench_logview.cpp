// The log view on a large log: one million rows over ten years and twenty entries.
// Prints the requery times beside the same statements run through SQLite's C API in this
// process, the grid's memory after scrolling to the end, the CPU time of a connection's write
// with "All" shown beside an empty log, and the report's time for growing row counts.
#include "connectionrecords.h"
#include "logdatabase.h"
#include "logpagemodel.h"
#include "logview.h"
#include "reportcommand.h"
#include "reportpdf.h"
#include "usagechart.h"
#include "usagereport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

namespace {

constexpr int rowCount = 1000000;

void fill(const QSqlDatabase& db, int rows)
{
    std::mt19937 random(42);
    QSqlQuery q(db);
    q.exec(QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral(
        "insert into log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,waktua) "
        "values ('10:00:00','Local',?,'0:1:0','1/1/20',0,?,?,?)"));
    for (int i = 0; i < rows; ++i) {
        const int month = i % 12 + 1;
        const int year = 16 + (i / 12) % 10;
        q.addBindValue(
            QStringLiteral("ISP %1").arg(int(random() % 20) + 1, 2, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
        q.addBindValue(QString::number(year));
        q.addBindValue(int(random() % 7200));
        q.exec();
    }
    q.exec(QStringLiteral("COMMIT"));
    for (int i = 1; i <= 20; ++i)
        q.exec(QStringLiteral("insert into harga (entry,harga) values ('ISP %1', %2)")
                   .arg(i, 2, 10, QLatin1Char('0'))
                   .arg(1000 + i));
}

long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds SQLite's C API takes, in this process, for what showlog asks: the totals and
// the cost (the grid's first page is a few index steps besides).
double rawSqliteMs(const QString& file, const QString& where)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return -1;
    const QByteArray statements[] = {
        (QStringLiteral("SELECT COUNT(*), SUM(a.waktua), MAX(a.id) FROM log a ") + where).toUtf8(),
        (QStringLiteral("SELECT b.harga, SUM(a.waktua) FROM log a, harga b ") + where +
         QStringLiteral(" AND a.entry = b.entry GROUP BY b.harga"))
            .toUtf8()};
    double best = 1e9;
    for (int run = 0; run < 2; ++run) { // the second run, with a warm cache, as showlogMs
        QElapsedTimer timer;
        timer.start();
        for (const QByteArray& sql : statements) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
            while (sqlite3_step(statement) == SQLITE_ROW) {
            }
            sqlite3_finalize(statement);
        }
        best = timer.nsecsElapsed() / 1e6;
    }
    sqlite3_close(db);
    return best;
}

// CPU milliseconds per write of a connection's row (its insert, then its rewrites) while the
// view lists "All" and follows the writes.
double writeCpuMs(LogDatabase& log, LogView& view, int rewrites)
{
    SharedState state;
    SystemClock clock;
    ConnectionRecords records(log, state, clock);
    QObject::connect(&records, &ConnectionRecords::written, &view, &LogView::applyWrite);
    state.OnlineEntry = QStringLiteral("ISP 03");
    state.DurationText = QStringLiteral("0:0:0");
    records.writelog(ConnectionRecords::Insert);
    const double start = cpuMs();
    for (int i = 1; i <= rewrites; ++i) {
        state.OnlineSeconds = i * 60;
        state.DurationText = QStringLiteral("0:%1:0").arg(i);
        records.writelog(ConnectionRecords::Rewrite);
    }
    return (cpuMs() - start) / rewrites;
}

double showlogMs(LogView& view, const FilterChoice& choice)
{
    view.sortlog(choice);
    view.showlog(); // warm the cache as the shell's second run would be
    QElapsedTimer timer;
    timer.start();
    view.showlog();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

// The chart beside the totals of the same rows, for each filter: the best of three runs.
void compareChart(const QSqlDatabase& db,
                  std::initializer_list<std::pair<const char*, FilterChoice>> choices,
                  const char* suffix)
{
    const auto bestMs = [](const auto& work) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            work();
            best = std::min(best, timer.nsecsElapsed() / 1e6);
        }
        return best;
    };
    for (const auto& [name, choice] : choices) {
        const LogFilter filter = ::sortlog(choice);
        const double totalsMs = bestMs([&] { queryTotals(db, filter); });
        const double chartMs = bestMs([&] { queryUsageChart(db, filter, QLocale::system()); });
        std::printf("BENCH totals_%s%s %.2f ms\n", name, suffix, totalsMs);
        std::printf("BENCH chart_%s%s %.2f ms\n", name, suffix, chartMs);
        std::printf("BENCH chart_over_totals_%s%s %.2f x%s\n", name, suffix, chartMs / totalsMs,
                    std::strcmp(name, "all") == 0 ? " (goal: at most 1)" : "");
    }
}

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const FilterChoice all{QStringLiteral("All"), 0, QStringLiteral("All"), 0,
                           QStringLiteral("All")};
    QString error; // a failure below ends the benchmark
    // --chart LOG: the chart beside the totals on a log of one's own.
    if (argc == 3 && QByteArray(argv[1]) == "--chart") {
        auto log = LogDatabase::open(QString::fromLocal8Bit(argv[2]), error, LogDatabase::ReadOnly);
        if (!log)
            return 1;
        compareChart(log->connection(), {{"all", all}}, "_in_time_order");
        return 0;
    }

    // A write with "All" shown, on an empty log first.
    {
        auto empty = LogDatabase::open(dir.filePath(QStringLiteral("empty/log.db")), error);
        LogView view(empty->connection(), QLocale::system());
        view.sortlog(all);
        view.showlog();
        std::printf("BENCH write_cpu_empty_log %.3f ms\n", writeCpuMs(*empty, view, 60));
        QElapsedTimer names;
        names.start();
        loggedEntries(empty->connection());
        std::printf("BENCH entry_list_empty_log %.3f ms\n", names.nsecsElapsed() / 1e6);
    }

    const QString file = dir.filePath(QStringLiteral("config/log.db"));
    auto log = LogDatabase::open(file, error);
    fill(log->connection(), rowCount);

    {
        // The entry list the filter shows at start-up: beside the empty log's above.
        QElapsedTimer names;
        names.start();
        const QStringList found = loggedEntries(log->connection());
        std::printf("BENCH entry_list_1m_rows %.3f ms (%lld names)\n", names.nsecsElapsed() / 1e6,
                    static_cast<long long>(found.size()));
    }

    LogView view(log->connection(), QLocale::system());
    const FilterChoice oneMonth{QStringLiteral("ISP 07"), 3, QStringLiteral("March"), 21,
                                QStringLiteral("2021")};

    const double monthMs = showlogMs(view, oneMonth);
    const double monthRaw = rawSqliteMs(
        file, QStringLiteral(
                  "WHERE a.bulan = '03' AND a.tahun = '21' AND a.entry = 'ISP 07' COLLATE NOCASE "
                  "AND a.usera IS NOT NULL"));
    const long before = rssKiB();
    const double allMs = showlogMs(view, all);
    const double allRaw =
        rawSqliteMs(file, QStringLiteral("WHERE a.bulan IS NOT NULL AND a.tahun IS NOT NULL AND "
                                         "a.entry IS NOT NULL AND a.usera IS NOT NULL"));
    std::printf("BENCH showlog_one_month_one_entry %.2f ms\n", monthMs);
    std::printf("BENCH sqlite_c_one_month_one_entry %.2f ms\n", monthRaw);
    std::printf("BENCH showlog_one_month_ratio %.2f x\n", monthMs / monthRaw);
    std::printf("BENCH showlog_all %.2f ms\n", allMs);
    std::printf("BENCH sqlite_c_all %.2f ms\n", allRaw);
    std::printf("BENCH showlog_all_ratio %.2f x\n", allMs / allRaw);

    // The chart of "All" (a bar a year) and of a month (a bar a day) beside the totals of the
    // same rows: one grouped query each, whatever the number of bars. This log's rows are
    // not in time order (its years and months take turns), the worst case for reading them
    // along the index on year, month and entry; run-benchmarks also measures a log as it
    // grows, in time order (--chart).
    compareChart(log->connection(), {{"all", all}, {"one_month", oneMonth}}, "");

    // The grid scrolled from the first row to the last, page by page, then to the end again.
    LogPageModel* model = view.model();
    model->fetchAll();
    QElapsedTimer scroll;
    scroll.start();
    for (int row = 0; row < model->rowCount(); row += LogPageModel::pageSize / 2)
        model->index(row, 2).data();
    model->index(model->rowCount() - 1, 2).data();
    const double scrollMs = scroll.nsecsElapsed() / 1e6;
    const long after = rssKiB();
    std::printf("BENCH grid_rows_held_after_scrolling_to_the_end %d rows\n", model->rowsHeld());
    std::printf("BENCH grid_rss_growth_after_scrolling_to_the_end %ld KiB\n", after - before);
    std::printf("BENCH grid_scroll_per_page %.3f ms\n",
                scrollMs / (double(model->rowCount()) / (LogPageModel::pageSize / 2)));
    QElapsedTimer jump;
    jump.start();
    model->reset(view.listed(), model->rowCount());
    model->fetchAll();
    model->index(model->rowCount() / 2, 2).data();
    std::printf("BENCH grid_jump_to_the_middle %.2f ms\n", jump.nsecsElapsed() / 1e6);

    // A write with "All" shown on the million rows: followed, not requeried.
    std::printf("BENCH write_cpu_1m_rows_all_shown %.3f ms\n", writeCpuMs(*log, view, 60));

    // The report: its time per row should not grow with the number of rows.
    for (const int rows : {1000, 10000}) {
        QSqlDatabase db = log->connection();
        const ListedRows listed{LogFilter{}, rows};
        UsageReport form;
        prepareReport(form, {}, view.totals(), db, listed);
        QElapsedTimer timer;
        timer.start();
        QString error;
        writeReportPdf(form, dir.filePath(QStringLiteral("report.pdf")), error);
        const double ms = timer.nsecsElapsed() / 1e6;
        std::printf("BENCH report_pdf_%d_rows %.1f ms\n", rows, ms);
        std::printf("BENCH report_pdf_per_row_%d %.3f ms\n", rows, ms / rows);
    }

    // The same with the bytes of every connection kept: the chart reads them in a second
    // grouped query; the totals read them only for the entries priced per MB (none, then
    // every one).
    {
        QSqlQuery q(log->connection());
        q.exec(QStringLiteral("INSERT INTO traffic (id, rx, tx) "
                              "SELECT id, waktua * 4000, waktua * 400 FROM log"));
        compareChart(log->connection(), {{"all", all}, {"one_month", oneMonth}},
                     "_with_traffic_not_priced");
        q.exec(QStringLiteral("INSERT INTO plan (entry, billing_day, per_mb, warn_at) "
                              "SELECT entry, 1, 100, '80,90,100' FROM harga"));
        compareChart(log->connection(), {{"all", all}, {"one_month", oneMonth}},
                     "_with_traffic_priced");
    }
    return 0;
}
