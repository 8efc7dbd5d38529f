// The shared log under load: a million rows of history from 200 machines on a PostgreSQL
// server, the 200 machines each rewriting its online row once a minute as the program does,
// and the listing of "All machines" from the copy beside the same listing of a machine's own
// log of the same rows.
//   bench_sharedlog URL   (an empty database the bench may fill)
#include "logdatabase.h"
#include "logfilter.h"
#include "logpagemodel.h"
#include "logview.h"
#include "sharedlog.h"
#include "sharedlogaddress.h"
#include "sharedmirror.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int machines = 200;
constexpr int historyRows = 1000000;

bool run(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    if (q.exec(statement))
        return true;
    std::fprintf(stderr, "bench_sharedlog: %s: %s\n", qUtf8Printable(statement.left(60)),
                 qUtf8Printable(q.lastError().text()));
    return false;
}

template <typename Work> double bestMs(const Work& work, int runs = 3)
{
    double best = 1e12;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The listing as the window makes it (totals, then the grid's first page), best of three.
double showlogMs(const QSqlDatabase& db, const FilterChoice& choice)
{
    LogView view(db, QLocale::system());
    view.sortlog(choice);
    return bestMs([&] {
        view.showlog();
        view.model()->index(0, 2).data();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_sharedlog URL\n");
        return 2;
    }
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QString error;
    const std::optional<SharedLogAddress> address =
        parseSharedLogAddress(QString::fromLocal8Bit(argv[1]), error);
    std::optional<QSqlDatabase> server;
    if (address)
        server = openSharedLog(*address, QStringLiteral("bench"), error);
    if (!server || !prepareSharedLog(*server, true, error)) {
        std::fprintf(stderr, "bench_sharedlog: %s\n", qUtf8Printable(error));
        return 1;
    }

    run(*server, QStringLiteral("SET statement_timeout = 0")); // the history takes longer
    // The history, written on the server at once: its years and months take turns row by row,
    // as in bench_logview's log.
    if (!run(*server,
             QStringLiteral(
                 "INSERT INTO log (machine, local_log, local_id, waktu, usera, entry, duration, "
                 "tanggal, speed, bulan, tahun, waktua, revision) "
                 "SELECT 'machine ' || (g % %1), 'history', g, '10:00:00', 'Local', "
                 "'ISP ' || lpad(((g::bigint * 7919) % 20 + 1)::text, 2, '0'), '0:1:0', '1/1/20', "
                 "0, "
                 "lpad((g % 12 + 1)::text, 2, '0'), (16 + (g / 12) % 10)::text, "
                 "(g::bigint * 104729) % 7200, g FROM generate_series(1, %2) g")
                 .arg(machines)
                 .arg(historyRows)) ||
        !run(*server, QStringLiteral("UPDATE logrevision SET value = %1").arg(historyRows)) ||
        !run(*server, QStringLiteral("INSERT INTO harga (entry, harga) SELECT 'ISP ' || "
                                     "lpad(g::text, 2, '0'), 1000 + g FROM "
                                     "generate_series(1, 20) g")) ||
        !run(*server, QStringLiteral("ANALYZE")))
        return 1;

    // The copy, made once from nothing.
    auto copy = LogDatabase::open(QStringLiteral("config/shared.db"), error);
    if (!copy || !prepareSharedMirror(copy->connection(), address->text(), error))
        return 1;
    QElapsedTimer first;
    first.start();
    std::optional<int> pulled;
    do
        pulled = pullSharedRows(*server, copy->connection(), 5000, error);
    while (pulled && *pulled == 5000);
    if (!pulled) {
        std::fprintf(stderr, "bench_sharedlog: %s\n", qUtf8Printable(error));
        return 1;
    }
    std::printf("BENCH sharedlog_first_copy_1m_rows %.0f ms\n", first.nsecsElapsed() / 1e6);

    // 200 machines, each with its own log and connection, each rewriting its online row once
    // a minute: three minutes' writes, as fast as they go.
    std::vector<std::unique_ptr<LogDatabase>> logs;
    std::vector<std::unique_ptr<SharedLogSender>> senders;
    std::vector<QSqlDatabase> connections;
    for (int m = 0; m < machines; ++m) {
        logs.push_back(LogDatabase::open(QStringLiteral("m%1/log.db").arg(m), error));
        const std::optional<QSqlDatabase> c =
            openSharedLog(*address, QStringLiteral("machine%1").arg(m), error);
        if (!logs.back() || !c) {
            std::fprintf(stderr, "bench_sharedlog: %s\n", qUtf8Printable(error));
            return 1;
        }
        connections.push_back(*c);
        run(logs.back()->connection(),
            QStringLiteral("INSERT INTO log (waktu, Usera, Entry, Duration, tanggal, speed, bulan, "
                           "tahun, waktua) VALUES ('10:00:00', 'Local', 'ISP 01', '0:0:0', "
                           "'3/1/21', 0, '03', '21', 0)"));
        senders.push_back(std::make_unique<SharedLogSender>(logs.back()->connection(),
                                                            QStringLiteral("live %1").arg(m)));
    }
    double slowestSend = 0, minuteMs = 0;
    for (int minute = 1; minute <= 3; ++minute) {
        QElapsedTimer round;
        round.start();
        for (int m = 0; m < machines; ++m) {
            run(logs[std::size_t(m)]->connection(),
                QStringLiteral("UPDATE log SET waktua = %1 WHERE id = 1").arg(minute * 60));
            senders[std::size_t(m)]->rowWritten(1);
            QElapsedTimer send;
            send.start();
            if (!senders[std::size_t(m)]->sendSome(connections[std::size_t(m)], 500, error)) {
                std::fprintf(stderr, "bench_sharedlog: %s\n", qUtf8Printable(error));
                return 1;
            }
            slowestSend = std::max(slowestSend, send.nsecsElapsed() / 1e6);
        }
        minuteMs = std::max(minuteMs, round.nsecsElapsed() / 1e6);
    }
    std::printf("BENCH sharedlog_200_machines_a_minutes_writes %.0f ms (of 60000)\n", minuteMs);
    std::printf("BENCH sharedlog_slowest_send %.2f ms\n", slowestSend);
    QElapsedTimer catchUp;
    catchUp.start();
    pullSharedRows(*server, copy->connection(), 5000, error);
    std::printf("BENCH sharedlog_copy_catch_up_200_rows %.1f ms\n", catchUp.nsecsElapsed() / 1e6);

    // The same rows in a machine's own log: the copy without its machine column.
    copy.reset();
    QDir().mkpath(QStringLiteral("own"));
    QFile::copy(QStringLiteral("config/shared.db"), QStringLiteral("own/log.db"));
    {
        auto own = LogDatabase::open(QStringLiteral("own/log.db"), error);
        if (!own || !run(own->connection(), QStringLiteral("DROP INDEX log_machine")) ||
            !run(own->connection(), QStringLiteral("ALTER TABLE log DROP COLUMN machine")) ||
            !run(own->connection(), QStringLiteral("VACUUM")))
            return 1;
    }
    auto own = LogDatabase::open(QStringLiteral("own/log.db"), error);
    copy = LogDatabase::open(QStringLiteral("config/shared.db"), error);
    const FilterChoice march{QStringLiteral("All"), 3, QStringLiteral("March"), 21,
                             QStringLiteral("2021")};
    const FilterChoice all{QStringLiteral("All"), 0, QStringLiteral("All"), 0,
                           QStringLiteral("All")};
    for (const auto& [name, choice] : {std::pair{"one_month", march}, std::pair{"all", all}}) {
        const double shared = showlogMs(copy->connection(), choice);
        const double local = showlogMs(own->connection(), choice);
        std::printf("BENCH sharedlog_all_machines_%s %.2f ms\n", name, shared);
        std::printf("BENCH own_log_%s %.2f ms\n", name, local);
        std::printf("BENCH sharedlog_over_own_%s %.2f x (goal: at most 2)\n", name, shared / local);
    }
    return 0;
}
