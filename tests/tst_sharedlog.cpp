// The shared log: its address, its tables on the server, and sending a machine's rows to it
// once each, again when they change, and never twice. The server here is an SQLite file
// taking the same statements; the end-to-end test shared_log meets a real PostgreSQL server.
#include "charges.h"
#include "logdatabase.h"
#include "logview.h"
#include "ownwrites.h"
#include "sharedlog.h"
#include "sharedlogaddress.h"
#include "sharedmirror.h"
#include "sharedsync.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

namespace {

qint64 insertRow(const QSqlDatabase& db, const QString& entry, int seconds,
                 std::optional<qint64> bytes = {})
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "insert into log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,waktua) "
        "values ('10:00:00','Local',?,'0:0:0','12/13/26',0,'12','26',?)"));
    q.addBindValue(entry);
    q.addBindValue(seconds);
    if (!q.exec())
        return -1;
    const qint64 id = q.lastInsertId().toLongLong();
    if (bytes) {
        q.prepare(QStringLiteral("insert into traffic (id, rx, tx) values (?, ?, 7)"));
        q.addBindValue(id);
        q.addBindValue(*bytes);
        q.exec();
    }
    q.prepare(QStringLiteral("insert into rowstart (id, started) values (?, ?)"));
    q.addBindValue(id);
    q.addBindValue(QStringLiteral("2026-12-13T10:00:00+01:00"));
    q.exec();
    return id;
}

void exec(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    QVERIFY2(q.exec(statement), qPrintable(q.lastError().text() + QLatin1Char(' ') + statement));
}

QString one(const QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement) || !q.next())
        return QStringLiteral("(none: %1)").arg(q.lastError().text());
    return q.value(0).toString();
}

// The server's rows as "machine local_id entry seconds rx/tx started", in order.
QStringList serverRows(const QSqlDatabase& server)
{
    QStringList rows;
    QSqlQuery q(server);
    q.exec(QStringLiteral(
        "SELECT a.machine, a.local_id, a.entry, a.waktua, t.rx, t.tx, s.started FROM log a "
        "LEFT JOIN traffic t ON t.id = a.id LEFT JOIN rowstart s ON s.id = a.id "
        "ORDER BY a.machine, a.local_log, a.local_id"));
    // A NULL as empty: PostgreSQL's driver gives a typed null, whose text is "0".
    const auto text = [&](int column) {
        return q.isNull(column) ? QString() : q.value(column).toString();
    };
    while (q.next())
        rows << QStringLiteral("%1 %2 %3 %4 %5/%6 %7")
                    .arg(text(0), text(1), text(2), text(3), text(4), text(5), text(6).left(10));
    return rows;
}

} // namespace

class TestSharedLog : public QObject {
    Q_OBJECT

private slots:
    void address_data();
    void address();
    void serverCheckedUnlessWrittenOut_data();
    void serverCheckedUnlessWrittenOut();
    void tablesMadeOnceAndChecked();
    void machineNamesAsGiven_data();
    void machineNamesAsGiven();
    void passwordSentAsTheServerKeepsIt();
    void foreignOrOtherDatabaseRefused_data();
    void foreignOrOtherDatabaseRefused();
    void rowsSentOnceAndAgainWhenWritten();
    void sentTwiceIsOneRow();
    void failedBatchIsSentAgain();
    void freshLogNeverOverwritesTheOldOnesRows();
    void copyFollowsTheServer();
    void idlePullAsksOnlyTheRevision();
    void unreachableServerIsTriedLessAndLessOften();
    void sendingLeavesTheLogFileItsOwn();
    void erasingManyRowsTakesEveryOne();
    void rowsChangedOnTheServerAreSentAgain();
    void bandsTravelWithTheirRows();

private:
    // The server: an SQLite file here; with $DIALTALLY_TEST_SHARED_LOG (the URL of a
    // PostgreSQL database whose role may make databases, as the end-to-end test gives), a
    // database made afresh on that server, so that every case checks the stand-in against
    // the real thing.
    QSqlDatabase serverDb(const QString& file)
    {
        const QString url = qEnvironmentVariable("DIALTALLY_TEST_SHARED_LOG");
        if (url.isEmpty()) {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), file);
            db.setDatabaseName(m_work->file(file));
            db.open();
            return db;
        }
        QString error;
        std::optional<SharedLogAddress> address = parseSharedLogAddress(url, error);
        if (!address)
            qFatal("%s", qPrintable(error));
        if (!QSqlDatabase::contains(QStringLiteral("admin")) &&
            !openSharedLog(*address, QStringLiteral("admin"), error))
            qFatal("%s", qPrintable(error));
        const QString name = QStringLiteral("case_") + QString(file).remove(QLatin1Char('.'));
        QSqlQuery admin(QSqlDatabase::database(QStringLiteral("admin")));
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
        admin.exec(QStringLiteral("CREATE DATABASE %1").arg(name));
        address->database = name;
        const std::optional<QSqlDatabase> db = openSharedLog(*address, file, error);
        if (!db)
            qFatal("%s", qPrintable(error));
        return *db;
    }
    static bool postgres(const QSqlDatabase& db)
    {
        return db.driverName() == QLatin1String("QPSQL");
    }
    // A server with the shared log's tables.
    QSqlDatabase preparedServer()
    {
        QSqlDatabase server = serverDb(QStringLiteral("server.db"));
        QString error;
        if (!prepareSharedLog(server, true, error))
            qWarning("%s", qPrintable(error));
        return server;
    }
    std::unique_ptr<TempWorkdir> m_work;

private slots:
    void init() { m_work = std::make_unique<TempWorkdir>(); }
    void cleanup()
    {
        for (const QString& name : QSqlDatabase::connectionNames())
            if (name.endsWith(QLatin1String(".db")))
                QSqlDatabase::removeDatabase(name);
        m_work.reset();
    }
};

void TestSharedLog::address_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown"); // the address as read back; empty: refused
    QTest::addColumn<QString>("why");   // a part of the refusal's text

    QTest::newRow("host and database") << "postgresql://db.example/meter"
                                       << "postgresql://db.example/meter"
                                       << "";
    QTest::newRow("user, port, sslmode")
        << "postgresql://anna@10.0.0.5:6543/meter?sslmode=verify-full"
        << "postgresql://anna@10.0.0.5:6543/meter?sslmode=verify-full"
        << "";
    QTest::newRow("short scheme") << "postgres://h/d"
                                  << "postgresql://h/d"
                                  << "";
    QTest::newRow("socket folder") << "postgresql:///meter?host=/run/postgresql"
                                   << "postgresql:///meter?host=/run/postgresql"
                                   << "";
    QTest::newRow("password") << "postgresql://anna:secret@h/d"
                              << ""
                              << "~/.pgpass";
    QTest::newRow("no database") << "postgresql://h"
                                 << ""
                                 << "one database";
    QTest::newRow("two levels") << "postgresql://h/a/b"
                                << ""
                                << "one database";
    QTest::newRow("no server") << "postgresql:///d"
                               << ""
                               << "no server";
    QTest::newRow("other scheme") << "mysql://h/d"
                                  << ""
                                  << "postgresql://[user@]host";
    QTest::newRow("a file") << "/home/anna/log.db"
                            << ""
                            << "postgresql://[user@]host";
    QTest::newRow("wrong sslmode") << "postgresql://h/d?sslmode=maybe"
                                   << ""
                                   << "sslmode must be one of";
    QTest::newRow("unknown option") << "postgresql://h/d?password=x"
                                    << ""
                                    << "\"password\" is not an option";
    QTest::newRow("relative socket") << "postgresql:///d?host=run"
                                     << ""
                                     << "begins with /";
    // One of each option: which of two wins is not left to the library
    QTest::newRow("sslmode twice") << "postgresql://h/d?sslmode=verify-full&sslmode=disable"
                                   << ""
                                   << "sslmode twice";
    QTest::newRow("host twice") << "postgresql:///d?host=/run/a&host=/run/b"
                                << ""
                                << "host twice";
    QTest::newRow("server and socket") << "postgresql://h/d?host=/run/postgresql"
                                       << ""
                                       << "names the server twice";
    // A password is never repeated back, wherever it was written
    QTest::newRow("password, no database") << "postgresql://anna:secret@h"
                                           << ""
                                           << "cannot be used";
    QTest::newRow("password as an option") << "postgresql://h/d?password=secret"
                                           << ""
                                           << "\"password\" is not an option";
    QTest::newRow("password, not a URL") << "postgresql://anna:secret@h:port/d"
                                         << ""
                                         << "postgresql://[user@]host";
}

void TestSharedLog::address()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    QFETCH(QString, why);
    QString error;
    const std::optional<SharedLogAddress> address = parseSharedLogAddress(url, error);
    if (shown.isEmpty()) {
        QVERIFY(!address);
        QVERIFY2(error.contains(why), qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String("secret")), qPrintable(error));
    } else {
        QVERIFY2(address, qPrintable(error));
        QCOMPARE(address->text(), shown);
    }
}

void TestSharedLog::serverCheckedUnlessWrittenOut_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("sslmode"); // what libpq is given
    QTest::addColumn<bool>("warned");

    QTest::newRow("nothing written") << "postgresql://h/d"
                                     << "verify-full" << false;
    QTest::newRow("verify-full") << "postgresql://h/d?sslmode=verify-full"
                                 << "verify-full" << false;
    QTest::newRow("require") << "postgresql://h/d?sslmode=require"
                             << "require" << true;
    QTest::newRow("verify-ca") << "postgresql://h/d?sslmode=verify-ca"
                               << "verify-ca" << true;
    QTest::newRow("disable") << "postgresql://h/d?sslmode=disable"
                             << "disable" << true;
    QTest::newRow("prefer") << "postgresql://h/d?sslmode=prefer"
                            << "prefer" << true;
    QTest::newRow("socket, disable") << "postgresql:///d?host=/run/pg&sslmode=disable"
                                     << "disable" << false;
}

void TestSharedLog::serverCheckedUnlessWrittenOut()
{
    QFETCH(QString, url);
    QFETCH(QString, sslmode);
    QFETCH(bool, warned);
    QString error;
    const std::optional<SharedLogAddress> address = parseSharedLogAddress(url, error);
    QVERIFY2(address, qPrintable(error));
    QCOMPARE(address->effectiveSslMode(), sslmode);
    QCOMPARE(!address->tlsWarning().isEmpty(), warned);
    if (warned)
        QVERIFY(address->tlsWarning().contains(QLatin1String("sslmode=") + sslmode));
}

void TestSharedLog::machineNamesAsGiven_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("problem"); // a part of it; empty: taken
    QTest::newRow("plain") << "m1"
                           << "";
    QTest::newRow("a space inside") << "office pc"
                                    << "";
    QTest::newRow("a space after") << "m1 "
                                   << "begins or ends with a space";
    QTest::newRow("a space before") << " m1"
                                    << "begins or ends with a space";
    QTest::newRow("blank") << "  "
                           << "is empty";
    QTest::newRow("a control character") << "m\x01"
                                         << "cannot be shown";
}

void TestSharedLog::machineNamesAsGiven()
{
    QFETCH(QString, name);
    QFETCH(QString, problem);
    const QString said = machineNameProblem(name);
    QVERIFY2(problem.isEmpty() ? said.isEmpty() : said.contains(problem), qPrintable(said));
}

// What PostgreSQL keeps of a password (RFC 7677's SCRAM-SHA-256), made here and sent in its
// place: the vector computed apart (Python's hashlib and hmac) for the salt 0..15.
void TestSharedLog::passwordSentAsTheServerKeepsIt()
{
    QByteArray salt;
    for (char c = 0; c < 16; ++c)
        salt.append(c);
    QCOMPARE(scramVerifier(QStringLiteral("secret"), salt),
             QStringLiteral("SCRAM-SHA-256$4096:AAECAwQFBgcICQoLDA0ODw==$"
                            "THoPhoTAuqyoQsK4dUHncUzgfD8fdmhsgKZhWVqNP5U=:"
                            "7YiHMMi2OcXGRogub03Ek06JRZ9bkhTOdCzHa5iPLiQ="));
}

void TestSharedLog::tablesMadeOnceAndChecked()
{
    QSqlDatabase server = serverDb(QStringLiteral("server.db"));
    QString error;
    QVERIFY(!prepareSharedLog(server, false, error));
    QVERIFY2(error.contains(QLatin1String("--init-log")), qPrintable(error));
    QVERIFY(server.tables().isEmpty());

    QVERIFY2(prepareSharedLog(server, true, error), qPrintable(error));
    exec(server, QStringLiteral("INSERT INTO harga (entry, harga) VALUES ('Home', 1.5)"));
    // One price per entry: a second would count the entry's rows twice in the totals.
    for (const char* again : {"'Home', 2.5", "'HOME', 2.5"})
        QVERIFY2(
            !QSqlQuery(server).exec(QStringLiteral("INSERT INTO harga (entry, harga) VALUES (%1)")
                                        .arg(QLatin1String(again))),
            again);
    // Found right the next time, and left as it was.
    QVERIFY2(prepareSharedLog(server, true, error), qPrintable(error));
    QVERIFY2(prepareSharedLog(server, false, error), qPrintable(error));
    QCOMPARE(one(server, QStringLiteral("SELECT COUNT(*) FROM harga")), QStringLiteral("1"));
}

void TestSharedLog::foreignOrOtherDatabaseRefused_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("why");
    QTest::newRow("another program's log")
        << QStringList{QStringLiteral("CREATE TABLE log (x INTEGER)")} << "tables named log";
    QTest::newRow("another program's prices")
        << QStringList{QStringLiteral("CREATE TABLE harga (a TEXT)"),
                       QStringLiteral("CREATE TABLE plan (b TEXT)")}
        << "tables named harga, plan";
    QTest::newRow("a later format")
        << QStringList{QStringLiteral(
               "UPDATE dialtally_shared SET value = '3' WHERE name = 'format'")}
        << "another format (3)";
    QTest::newRow("a column gone")
        << QStringList{QStringLiteral("ALTER TABLE traffic DROP COLUMN tx")}
        << "traffic has no column tx";
    QTest::newRow("a table gone") << QStringList{QStringLiteral("DROP TABLE rowstart")}
                                  << "rowstart has no column id";
    QTest::newRow("a column of a table added later gone")
        << QStringList{QStringLiteral("ALTER TABLE rowband DROP COLUMN bytes")}
        << "rowband has no column bytes";
}

void TestSharedLog::foreignOrOtherDatabaseRefused()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, why);
    QSqlDatabase server = serverDb(QStringLiteral("server.db"));
    QString error;
    if (!statements.first().startsWith(QLatin1String("CREATE")))
        QVERIFY(prepareSharedLog(server, true, error));
    for (const QString& statement : statements)
        exec(server, statement);
    const QStringList before = server.tables();
    QVERIFY(!prepareSharedLog(server, true, error));
    QVERIFY2(error.contains(why), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("left as it is")), qPrintable(error));
    QCOMPARE(server.tables(), before);
}

void TestSharedLog::rowsSentOnceAndAgainWhenWritten()
{
    auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    QSqlDatabase local = log->connection();
    QSqlDatabase server = preparedServer();
    QString error;
    const qint64 first = insertRow(local, QStringLiteral("Home"), 60, 1000);
    insertRow(local, QStringLiteral("Work"), 120);
    insertRow(local, QStringLiteral("Home"), 30);

    SharedLogSender sender(local, QStringLiteral("alpha"));
    QCOMPARE(sender.waiting(error), std::optional<qint64>(3));
    // Oldest first, a batch at a time.
    QCOMPARE(sender.sendSome(server, 2, error), std::optional<int>(2));
    QCOMPARE(sender.waiting(error), std::optional<qint64>(1));
    QCOMPARE(sender.sendSome(server, 2, error), std::optional<int>(1));
    QCOMPARE(sender.waiting(error), std::optional<qint64>(0));
    QCOMPARE(sender.sendSome(server, 2, error), std::optional<int>(0));
    QCOMPARE(serverRows(server), QStringList({QStringLiteral("alpha 1 Home 60 1000/7 2026-12-13"),
                                              QStringLiteral("alpha 2 Work 120 / 2026-12-13"),
                                              QStringLiteral("alpha 3 Home 30 / 2026-12-13")}));

    // The first connection goes on: its row and traffic are written again, and sent again.
    exec(local, QStringLiteral("UPDATE log SET waktua = 95 WHERE id = %1").arg(first));
    exec(local, QStringLiteral("UPDATE traffic SET rx = 4000 WHERE id = %1").arg(first));
    sender.rowWritten(first);
    QCOMPARE(sender.waiting(error), std::optional<qint64>(1));
    QCOMPARE(sender.sendSome(server, 10, error), std::optional<int>(1));
    QCOMPARE(serverRows(server).first(), QStringLiteral("alpha 1 Home 95 4000/7 2026-12-13"));
    QCOMPARE(one(server, QStringLiteral("SELECT COUNT(*) FROM log")), QStringLiteral("3"));
    QCOMPARE(one(server, QStringLiteral("SELECT COUNT(*) FROM traffic")), QStringLiteral("1"));

    // Another sender on the same log (the program started again) finds nothing to send.
    SharedLogSender again(local, QStringLiteral("alpha"));
    QCOMPARE(again.waiting(error), std::optional<qint64>(0));
}

void TestSharedLog::sentTwiceIsOneRow()
{
    // What was sent is noted after the server took it; should that note be lost, the rows go
    // again and the server keeps one of each, with the figures sent last.
    auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    QSqlDatabase local = log->connection();
    QSqlDatabase server = preparedServer();
    QString error;
    insertRow(local, QStringLiteral("Home"), 60, 500);
    insertRow(local, QStringLiteral("Home"), 70);
    SharedLogSender sender(local, QStringLiteral("alpha"));
    QCOMPARE(sender.sendSome(server, 10, error), std::optional<int>(2));
    exec(local, QStringLiteral("DELETE FROM sharedsent"));
    exec(local, QStringLiteral("UPDATE log SET waktua = 61 WHERE id = 1"));
    SharedLogSender restarted(local, QStringLiteral("alpha"));
    QCOMPARE(restarted.waiting(error), std::optional<qint64>(2));
    QCOMPARE(restarted.sendSome(server, 10, error), std::optional<int>(2));
    QCOMPARE(serverRows(server), QStringList({QStringLiteral("alpha 1 Home 61 500/7 2026-12-13"),
                                              QStringLiteral("alpha 2 Home 70 / 2026-12-13")}));
}

void TestSharedLog::failedBatchIsSentAgain()
{
    auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    QSqlDatabase local = log->connection();
    QSqlDatabase server = preparedServer();
    QString error;
    insertRow(local, QStringLiteral("Home"), 60, 500);
    insertRow(local, QStringLiteral("Home"), 70, 600);
    // The server refuses the second row's traffic: the whole batch is taken back.
    if (postgres(server)) {
        exec(server, QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN "
                                    "IF NEW.rx = 600 THEN RAISE EXCEPTION 'disk full'; END IF; "
                                    "RETURN NEW; END $$ LANGUAGE plpgsql"));
        exec(server, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON traffic FOR EACH ROW "
                                    "EXECUTE FUNCTION refuse()"));
    } else {
        exec(server, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON traffic WHEN "
                                    "new.rx = 600 BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    }
    SharedLogSender sender(local, QStringLiteral("alpha"));
    QVERIFY(!sender.sendSome(server, 10, error));
    QVERIFY2(error.contains(QLatin1String("disk full")), qPrintable(error));
    QCOMPARE(one(server, QStringLiteral("SELECT COUNT(*) FROM log")), QStringLiteral("0"));
    QCOMPARE(sender.waiting(error), std::optional<qint64>(2));
    exec(server, postgres(server) ? QStringLiteral("DROP TRIGGER refuse ON traffic")
                                  : QStringLiteral("DROP TRIGGER refuse"));
    QCOMPARE(sender.sendSome(server, 10, error), std::optional<int>(2));
    QCOMPARE(serverRows(server), QStringList({QStringLiteral("alpha 1 Home 60 500/7 2026-12-13"),
                                              QStringLiteral("alpha 2 Home 70 600/7 2026-12-13")}));
}

void TestSharedLog::freshLogNeverOverwritesTheOldOnesRows()
{
    // A machine whose log was started afresh counts its ids from 1 again: its rows are new
    // rows on the server, beside the old log's, and another machine's rows stay its own.
    QSqlDatabase server = serverDb(QStringLiteral("server.db"));
    QString error;
    QVERIFY(prepareSharedLog(server, true, error));
    for (const QString& folder : {QStringLiteral("old"), QStringLiteral("new")}) {
        auto log = LogDatabase::open(folder + QStringLiteral("/log.db"), IgnoredError{});
        insertRow(log->connection(), folder, 10);
        SharedLogSender sender(log->connection(), QStringLiteral("alpha"));
        QCOMPARE(sender.sendSome(server, 10, error), std::optional<int>(1));
    }
    auto other = LogDatabase::open(QStringLiteral("other/log.db"), IgnoredError{});
    insertRow(other->connection(), QStringLiteral("other"), 20);
    SharedLogSender beta(other->connection(), QStringLiteral("beta"));
    QCOMPARE(beta.sendSome(server, 10, error), std::optional<int>(1));
    QStringList rows = serverRows(server);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.filter(QStringLiteral("alpha 1 ")).size(), 2);
    QVERIFY(rows.contains(QStringLiteral("beta 1 other 20 / 2026-12-13")));
}

void TestSharedLog::copyFollowsTheServer()
{
    // Two machines send; the copy takes their rows a batch at a time, then only what changed,
    // with the prices the server holds; its totals by machine are each machine's own.
    QSqlDatabase server = serverDb(QStringLiteral("server.db"));
    QString error;
    QVERIFY(prepareSharedLog(server, true, error));
    exec(server, QStringLiteral("INSERT INTO harga (entry, harga) VALUES ('Home', 3600)"));
    auto alpha = LogDatabase::open(QStringLiteral("alpha/log.db"), IgnoredError{});
    auto beta = LogDatabase::open(QStringLiteral("beta/log.db"), IgnoredError{});
    const qint64 running = insertRow(alpha->connection(), QStringLiteral("Home"), 10, 100);
    insertRow(alpha->connection(), QStringLiteral("Work"), 20);
    insertRow(beta->connection(), QStringLiteral("Home"), 40);
    SharedLogSender a(alpha->connection(), QStringLiteral("alpha"));
    SharedLogSender b(beta->connection(), QStringLiteral("beta"));
    QVERIFY(a.sendSome(server, 10, error) && b.sendSome(server, 10, error));

    auto copy = LogDatabase::open(QStringLiteral("config/shared.db"), IgnoredError{});
    QSqlDatabase mirror = copy->connection();
    QVERIFY2(prepareSharedMirror(mirror, QStringLiteral("postgresql://h/d"), error),
             qPrintable(error));
    QCOMPARE(pullSharedRows(server, mirror, 2, error), std::optional<int>(2));
    QCOMPARE(pullSharedRows(server, mirror, 2, error), std::optional<int>(1));
    QCOMPARE(pullSharedRows(server, mirror, 2, error), std::optional<int>(0));
    QCOMPARE(mirroredMachines(mirror),
             QStringList({QStringLiteral("alpha"), QStringLiteral("beta")}));

    // The running connection is written again on alpha: only it is copied again.
    exec(alpha->connection(),
         QStringLiteral("UPDATE log SET waktua = 70 WHERE id = %1").arg(running));
    a.rowWritten(running);
    QVERIFY(a.sendSome(server, 10, error));
    QCOMPARE(pullSharedRows(server, mirror, 10, error), std::optional<int>(1));

    LogFilter all;
    const std::optional<LogTotals> totals = queryTotals(mirror, all);
    QVERIFY(totals);
    QCOMPARE(totals->count, 3);
    QCOMPARE(totals->seconds, 130);
    // 3600 an hour: a unit a second, for the Home rows of both machines.
    QCOMPARE(totals->cost.total(), Money::fromUnits(110 * 10000));
    LogFilter onlyBeta;
    onlyBeta.machine = QStringLiteral("BETA");
    QCOMPARE(queryTotals(mirror, onlyBeta)->seconds, 40);
    QCOMPARE(queryTotals(mirror, onlyBeta)->count, 1);

    // A row erased on the server (by any machine) goes from the copy at the next pull, and a
    // copy made afresh never has it.
    const QString betaId = one(server, QStringLiteral("SELECT id FROM log WHERE machine = 'beta'"));
    QVERIFY(eraseSharedRows(server, {betaId.toLongLong()}, error));
    QCOMPARE(one(server, QStringLiteral("SELECT COUNT(*) FROM log")), QStringLiteral("2"));
    QCOMPARE(pullSharedRows(server, mirror, 10, error), std::optional<int>(1));
    QCOMPARE(queryTotals(mirror, onlyBeta)->count, 0);
    QCOMPARE(mirroredMachines(mirror), QStringList{QStringLiteral("alpha")});

    // Another shared log: the copy starts again, empty.
    QVERIFY(prepareSharedMirror(mirror, QStringLiteral("postgresql://other/d"), error));
    QCOMPARE(queryTotals(mirror, all)->count, 0);
    QCOMPARE(pullSharedRows(server, mirror, 10, error), std::optional<int>(3)); // 2 and a mark
    QCOMPARE(queryTotals(mirror, all)->count, 2);
}

void TestSharedLog::idlePullAsksOnlyTheRevision()
{
    // A pull that skips the prices asks the server's count of revisions first and reads
    // nothing more while it is where the copy left it: here the server's log is moved away,
    // and such a pull still finds nothing to do. Revisions taken that the copy cannot see
    // are asked for once, then not again.
    QSqlDatabase server = preparedServer();
    QString error;
    auto alpha = LogDatabase::open(QStringLiteral("alpha/log.db"), IgnoredError{});
    insertRow(alpha->connection(), QStringLiteral("Home"), 10);
    SharedLogSender a(alpha->connection(), QStringLiteral("alpha"));
    QVERIFY(a.sendSome(server, 10, error));
    auto copy = LogDatabase::open(QStringLiteral("config/shared.db"), IgnoredError{});
    QSqlDatabase mirror = copy->connection();
    QVERIFY(prepareSharedMirror(mirror, QStringLiteral("postgresql://h/d"), error));
    QCOMPARE(pullSharedRows(server, mirror, 10, error, SharedTables::Skip), std::optional<int>(1));

    exec(server, QStringLiteral("UPDATE logrevision SET value = value + 5"));
    QCOMPARE(pullSharedRows(server, mirror, 10, error, SharedTables::Skip), std::optional<int>(0));
    exec(server, QStringLiteral("ALTER TABLE log RENAME TO log_away"));
    QCOMPARE(pullSharedRows(server, mirror, 10, error, SharedTables::Skip), std::optional<int>(0));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    exec(server, QStringLiteral("ALTER TABLE log_away RENAME TO log"));

    // A price set on the server takes no revision: a pull that copies the prices finds it;
    // one that skips them does not.
    exec(server, QStringLiteral("INSERT INTO harga (entry, harga) VALUES ('Home', 3600)"));
    QCOMPARE(pullSharedRows(server, mirror, 10, error, SharedTables::Skip), std::optional<int>(0));
    QCOMPARE(one(mirror, QStringLiteral("SELECT COUNT(*) FROM harga")), QStringLiteral("0"));
    QCOMPARE(pullSharedRows(server, mirror, 10, error), std::optional<int>(0));
    QCOMPARE(queryTotals(mirror, LogFilter{})->cost.total(), Money::fromUnits(10 * 10000));

    // A row written: the next pull copies it.
    insertRow(alpha->connection(), QStringLiteral("Home"), 20);
    QVERIFY(a.sendSome(server, 10, error));
    QCOMPARE(pullSharedRows(server, mirror, 10, error, SharedTables::Skip), std::optional<int>(1));
    QCOMPARE(queryTotals(mirror, LogFilter{})->seconds, 30);
}

void TestSharedLog::unreachableServerIsTriedLessAndLessOften()
{
    // Nothing listens on port 1: each pass fails at once. The row waits, and the server is
    // tried again after 5 s, then twice as long each time, at most a minute apart.
    auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    insertRow(log->connection(), QStringLiteral("Home"), 10);
    QString error;
    const std::optional<SharedLogAddress> address =
        parseSharedLogAddress(QStringLiteral("postgresql://nobody@127.0.0.1:1/shared"), error);
    QVERIFY(address);
    SharedLogWorker worker(log->path(), QStringLiteral("config/shared.db"), *address,
                           QStringLiteral("alpha"));
    QSignalSpy states(&worker, &SharedLogWorker::state);
    worker.begin();
    QList<int> delays{worker.nextTryInMs()};
    for (int pass = 0; pass < 5; ++pass) {
        worker.sync();
        delays << worker.nextTryInMs();
    }
    QCOMPARE(delays, (QList<int>{5000, 10000, 20000, 40000, 60000, 60000}));
    QCOMPARE(states.last().at(0).toLongLong(), 1); // one row waiting
    QVERIFY(!states.last().at(1).toString().isEmpty());
    worker.finish();
}

void TestSharedLog::sendingLeavesTheLogFileItsOwn()
{
    // The sync notes what it sent in the machine's log, on a connection of its own: the log's
    // own connection still takes the file as the one it knows, not as another program's copy
    // put in its place, to open afresh (and list again) at its next write.
    auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    insertRow(log->connection(), QStringLiteral("Home"), 10);
    log->noteOwnWrite();
    QSqlDatabase server = preparedServer();
    {
        QSqlDatabase local =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sender.db"));
        local.setDatabaseName(log->path());
        QVERIFY(local.open());
        const std::shared_ptr<OwnWrites> writes = log->otherWrites();
        SharedLogSender sender(local, QStringLiteral("alpha"),
                               [&] { writes->noteWritten(log->path()); });
        QString error;
        QCOMPARE(sender.sendSome(server, 10, error), std::optional<int>(1));
        bool reopened = false;
        QVERIFY(log->ensureCurrent(error, &reopened));
        QVERIFY(!reopened);
        QCOMPARE(one(local, QStringLiteral("SELECT COUNT(*) FROM sharedsent")),
                 QStringLiteral("1"));

        // A write it does not note is another program's.
        exec(local, QStringLiteral("UPDATE log SET waktua = 20"));
        QVERIFY(log->ensureCurrent(error, &reopened));
        QVERIFY(reopened);
        local.close();
    }
}

void TestSharedLog::erasingManyRowsTakesEveryOne()
{
    // More rows than one statement takes: every one goes, in one transaction, and a copy
    // that had them has none left.
    auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    QSqlDatabase server = preparedServer();
    QString error;
    exec(log->connection(), QStringLiteral("BEGIN"));
    for (int i = 0; i < 1201; ++i)
        insertRow(log->connection(), QStringLiteral("Home"), i, i);
    exec(log->connection(), QStringLiteral("COMMIT"));
    SharedLogSender sender(log->connection(), QStringLiteral("alpha"));
    while (sender.sendSome(server, 500, error).value_or(0) > 0) {
    }
    auto copy = LogDatabase::open(QStringLiteral("config/shared.db"), IgnoredError{});
    QVERIFY(prepareSharedMirror(copy->connection(), QStringLiteral("postgresql://h/d"), error));
    QCOMPARE(pullSharedRows(server, copy->connection(), 5000, error), std::optional<int>(1201));

    QList<qint64> ids;
    QSqlQuery q(server);
    QVERIFY(q.exec(QStringLiteral("SELECT id FROM log")));
    while (q.next())
        ids << q.value(0).toLongLong();
    QCOMPARE(ids.size(), 1201);
    QVERIFY2(eraseSharedRows(server, ids, error), qPrintable(error));
    QCOMPARE(one(server, QStringLiteral("SELECT COUNT(*) FROM log")), QStringLiteral("0"));
    QCOMPARE(one(server, QStringLiteral("SELECT COUNT(*) FROM traffic")), QStringLiteral("0"));
    QCOMPARE(one(server, QStringLiteral("SELECT COUNT(*) FROM erasedrows")),
             QStringLiteral("1201"));
    QCOMPARE(pullSharedRows(server, copy->connection(), 5000, error), std::optional<int>(1201));
    QCOMPARE(queryTotals(copy->connection(), LogFilter{})->count, 0);
}

// A row's seconds and bytes by band go to the server with it, and the copy charges them as the
// machine does: a band's price per MB makes the shared listing's cost the machine's own. The
// plans' allowances by band are copied with the plans. A log made before the server kept bands
// takes rows without them, and once its owner brings it up to date a repair sends the bands of
// the rows it took.
void TestSharedLog::bandsTravelWithTheirRows()
{
    QSqlDatabase server = preparedServer();
    QString error;
    // Both bands cost 3.60 an hour (a unit a second is 0.001, wherever the row's start falls);
    // a MB costs 1.00 by night and 0.02 by day.
    const QString tariffText = QStringLiteral("band night all 00:00-06:00 3.60 1.00\n"
                                              "band day all 06:00-24:00 3.60 0.02\n");
    exec(
        server,
        QStringLiteral("INSERT INTO tariff (entry, body) VALUES ('Mobile', '%1')").arg(tariffText));
    exec(server, QStringLiteral("INSERT INTO planband (entry, band, allowed_seconds, "
                                "allowed_bytes, main_counts_all) VALUES "
                                "('Mobile', 'night', NULL, 10000000, 0)"));
    auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    QSqlDatabase local = log->connection();
    const std::optional<Tariff> tariff = parseTariff(tariffText, error);
    QVERIFY2(tariff, qPrintable(error));
    const qint64 id = insertRow(local, QStringLiteral("Mobile"), 120, 2'999'993);
    exec(local, QStringLiteral("INSERT INTO rowband (id, band, seconds, bytes) VALUES "
                               "(%1, 'night', 100, 2000000), (%1, 'day', 20, 1000000)")
                    .arg(id));
    QVERIFY2(setEntryTariff(local, QStringLiteral("Mobile"), tariff, error), qPrintable(error));
    SharedLogSender sender(local, QStringLiteral("alpha"));
    QCOMPARE(sender.sendSome(server, 10, error), std::optional<int>(1));
    const QString bandsOnServer = QStringLiteral(
        "SELECT string_agg(b.band || ' ' || b.seconds || ' ' || b.bytes, ', ' ORDER BY b.band) "
        "FROM rowband b");
    const QString serverBands =
        postgres(server)
            ? bandsOnServer
            : QStringLiteral("SELECT group_concat(band || ' ' || seconds || ' ' || "
                             "bytes, ', ') FROM (SELECT * FROM rowband ORDER BY band)");
    QCOMPARE(one(server, serverBands), QStringLiteral("day 20 1000000, night 100 2000000"));

    auto copy = LogDatabase::open(QStringLiteral("config/shared.db"), IgnoredError{});
    QSqlDatabase mirror = copy->connection();
    QVERIFY2(prepareSharedMirror(mirror, QStringLiteral("postgresql://h/d"), error),
             qPrintable(error));
    const auto pullAndCompare = [&](const Money& expected) {
        QVERIFY2(pullSharedRows(server, mirror, 10, error).has_value(), qPrintable(error));
        QVERIFY2(refreshCharges(mirror, error), qPrintable(error));
        const std::optional<LogTotals> own = queryTotals(local, LogFilter{});
        const std::optional<LogTotals> shared = queryTotals(mirror, LogFilter{});
        QVERIFY(own && shared);
        QCOMPARE(own->cost.total(), expected);
        QCOMPARE(shared->cost.total(), expected);
        QCOMPARE(shared->seconds, own->seconds);
    };
    // 120 s at 0.001, 2 MB by night at 1.00 and 1 MB by day at 0.02.
    pullAndCompare(Money::fromUnits(1200 + 20000 + 200));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(one(mirror, QStringLiteral("SELECT band || ' ' || allowed_bytes || ' ' || "
                                        "main_counts_all FROM planband")),
             QStringLiteral("night 10000000 0"));

    // The connection goes on by day: the row and its bands grow, and the copy follows.
    exec(local, QStringLiteral("UPDATE log SET waktua = 180 WHERE id = %1").arg(id));
    exec(local, QStringLiteral("UPDATE traffic SET rx = 4999993 WHERE id = %1").arg(id));
    exec(local, QStringLiteral("UPDATE rowband SET seconds = 80, bytes = 3000000 WHERE id = %1 "
                               "AND band = 'day'")
                    .arg(id));
    QVERIFY2(refreshCharges(local, error), qPrintable(error));
    sender.rowWritten(id);
    QCOMPARE(sender.sendSome(server, 10, error), std::optional<int>(1));
    QCOMPARE(one(server, serverBands), QStringLiteral("day 80 3000000, night 100 2000000"));
    pullAndCompare(Money::fromUnits(1800 + 20000 + 600));
    if (QTest::currentTestFailed())
        return;

    // A log whose owner has not yet brought it up to date keeps no bands: rows go without.
    exec(server, QStringLiteral("DROP TABLE rowband"));
    const qint64 later = insertRow(local, QStringLiteral("Mobile"), 60, 999'993);
    exec(local, QStringLiteral("INSERT INTO rowband (id, band, seconds, bytes) VALUES "
                               "(%1, 'night', 60, 1000000)")
                    .arg(later));
    QVERIFY2(refreshCharges(local, error), qPrintable(error));
    SharedLogSender restarted(local, QStringLiteral("alpha"));
    QCOMPARE(restarted.sendSome(server, 10, error), std::optional<int>(1));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(prepareSharedLog(server, true, error), qPrintable(error)); // --init-log
    QCOMPARE(one(server, QStringLiteral("SELECT COUNT(*) FROM rowband")), QStringLiteral("0"));
    if (!postgres(server))
        return; // a repair needs the erasures a PostgreSQL server keeps
    SharedLogSender third(local, QStringLiteral("alpha"));
    QCOMPARE(third.repair(server, error), std::optional<qint64>(2));
    QCOMPARE(third.sendSome(server, 10, error), std::optional<int>(2));
    QCOMPARE(one(server, serverBands),
             QStringLiteral("day 80 3000000, night 100 2000000, night 60 1000000"));
    QCOMPARE(third.repair(server, error), std::optional<qint64>(0));
    pullAndCompare(Money::fromUnits(1800 + 20000 + 600 + 600 + 10000));
}

QTEST_GUILESS_MAIN(TestSharedLog)
#include "tst_sharedlog.moc"

// What the server lost or holds with less than was sent is sent again, once; a row its owner
// erased is not, nor one the server holds with more. The erasures are in the history of a
// PostgreSQL server.
void TestSharedLog::rowsChangedOnTheServerAreSentAgain()
{
    QSqlDatabase server = preparedServer();
    if (!postgres(server))
        QSKIP("the erasures a repair leaves alone are kept by a PostgreSQL server only (the "
              "end-to-end test shared_log runs this case on one)");
    auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    QSqlDatabase local = log->connection();
    QString error;
    for (int i = 1; i <= 5; ++i)
        insertRow(local, QStringLiteral("Home"), 60 * i, 1000 * i);
    SharedLogSender sender(local, QStringLiteral("alpha"));
    QCOMPARE(sender.sendSome(server, 10, error), std::optional<int>(5));
    const QStringList sent = serverRows(server);
    QCOMPARE(sender.repair(server, error), std::optional<qint64>(0)); // nothing differs

    const auto serverId = [&](int localId) {
        return one(server, QStringLiteral("SELECT id FROM log WHERE local_id = %1").arg(localId));
    };
    QVERIFY(eraseSharedRows(server, {serverId(2).toLongLong()}, error));
    exec(server, QStringLiteral("UPDATE log SET waktua = 1 WHERE local_id = 3"));
    exec(server, QStringLiteral("DELETE FROM traffic WHERE id = %1").arg(serverId(4)));
    exec(server, QStringLiteral("UPDATE log SET waktua = 9999 WHERE local_id = 5"));
    QCOMPARE(sender.repair(server, error), std::optional<qint64>(2));
    QCOMPARE(sender.waiting(error), std::optional<qint64>(2));
    QCOMPARE(sender.sendSome(server, 10, error), std::optional<int>(2));
    QStringList expected = sent;
    expected.removeAt(1); // erased by the owner: stays so
    expected[3].replace(QStringLiteral(" 300 "), QStringLiteral(" 9999 ")); // more: kept
    QCOMPARE(serverRows(server), expected);
    QCOMPARE(sender.repair(server, error), std::optional<qint64>(0));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}
