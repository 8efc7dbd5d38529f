// The program as a whole process: its command line, a second copy, and ending on a signal.
#include "charges.h"
#include "duration.h"
#include "entryprice.h"
#include "logdatabase.h"
#include "sharedlogaddress.h"
#include "sharedmirror.h"
#include "sqlrun.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the environment every child run starts from: the caller's environment, the offscreen Qt
// platform so no display is needed, and DIALTALLY_RAS pointing the program's dial-up backend at
// the simulation file as "sim:" followed by its path.
QProcessEnvironment programEnvironment(const QString& sim)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A 20 ms poll lets the QTRY waits below see a new or closed row within a fraction of a second
    // instead of a full polling period.
    env.insert(QStringLiteral("DIALTALLY_POLL_MS"), QStringLiteral("20"));
    env.insert(QStringLiteral("DIALTALLY_RAS"), QStringLiteral("sim:") + sim);
    return env;
}

} // namespace

// Each test starts the built program DIALTALLY_BIN as a child process and judges it only by its
// exit status, its output streams and the files it leaves. Qt Test calls init before and cleanup
// after every test function and every data row, so each gets its own empty folder and simulation
// file.
class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A new TempWorkdir for each test, so no log, lock, plan or tariff left by one test is
        // seen by the next.
        m_dir = std::make_unique<TempWorkdir>();
        // The simulation file starts with no content; tests fill it with conn or entry and then
        // rewrite it before the program reads it.
        m_sim = SimFile{m_dir->file(QStringLiteral("dialup.sim")), {}};
    }
    // Dropping the TempWorkdir here keeps m_dir empty between tests; init makes the next one.
    void cleanup() { m_dir.reset(); }

    // The program in the test's folder on its simulated service, with arguments.
    void launch(QProcess& process, const QStringList& arguments = {})
    {
        // The working directory is the test folder, so the program's own config/log.db is the one
        // the tests open through m_dir->file.
        process.setProcessEnvironment(programEnvironment(m_sim.path));
        process.setWorkingDirectory(m_dir->path());
        // start only begins the process; every caller then waits for it to start or to finish.
        process.start(QStringLiteral(DIALTALLY_BIN), arguments);
    }

    // Each row is a bad start: arguments, a DIALTALLY_POLL_MS value, and a fragment the error
    // output must contain. Every row but the last passes an empty poll value and puts the fault in
    // its arguments; the last is the reverse.
    void badStartIsAUsageError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("poll");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown backend")
            << QStringList{QStringLiteral("--ras"), QStringLiteral("modem")} << QString()
            << QStringLiteral("unknown dial-up backend \"modem\"");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << QString()
                                        << QStringLiteral("frobnicate");
        QTest::newRow("month out of range")
            << QStringList{QStringLiteral("--report-pdf"), QStringLiteral("r.pdf"),
                           QStringLiteral("--month"), QStringLiteral("13")}
            << QString() << QStringLiteral("--month must be a month from 1 to 12");
        QTest::newRow("year not a number")
            << QStringList{QStringLiteral("--report-pdf"), QStringLiteral("r.pdf"),
                           QStringLiteral("--year"), QStringLiteral("last")}
            << QString() << QStringLiteral("--year must be a year");
        QTest::newRow("filter without report")
            << QStringList{QStringLiteral("--month"), QStringLiteral("3")} << QString()
            << QStringLiteral("go with --report-pdf");
        // The --from, --to and --range rows are given with --summary so that the fault under test
        // is the day filter and not a command that is missing.
        const QStringList summary{QStringLiteral("--summary")};
        QTest::newRow("--from without --to")
            << summary + QStringList{QStringLiteral("--from"), QStringLiteral("2026-03-01")}
            << QString() << QStringLiteral("--from and --to go together");
        QTest::newRow("--to before --from")
            << summary + QStringList{QStringLiteral("--from"), QStringLiteral("2026-03-02"),
                                     QStringLiteral("--to"), QStringLiteral("2026-03-01")}
            << QString() << QStringLiteral("--to is a day before --from");
        QTest::newRow("--from not a day")
            << summary + QStringList{QStringLiteral("--from"), QStringLiteral("March"),
                                     QStringLiteral("--to"), QStringLiteral("2026-03-01")}
            << QString() << QStringLiteral("--from must be a day, YYYY-MM-DD, not \"March\"");
        QTest::newRow("--range unknown")
            << summary + QStringList{QStringLiteral("--range"), QStringLiteral("lastyear")}
            << QString()
            << QStringLiteral("--range must be today, week, 7days, 30days, period, not");
        QTest::newRow("--range with --month")
            << summary + QStringList{QStringLiteral("--range"), QStringLiteral("week"),
                                     QStringLiteral("--month"), QStringLiteral("3")}
            << QString() << QStringLiteral("go in place of --month and --year");
        QTest::newRow("export to a spreadsheet's name")
            << QStringList{QStringLiteral("--export"), QStringLiteral("x.xlsx")} << QString()
            << QStringLiteral("names neither; add --format csv or --format json");
        QTest::newRow("autostart neither on nor off")
            << QStringList{QStringLiteral("--autostart"), QStringLiteral("maybe")} << QString()
            << QStringLiteral("--autostart must be on or off, not \"maybe\"");
        QTest::newRow("autostart with an export")
            << QStringList{QStringLiteral("--autostart"), QStringLiteral("on"),
                           QStringLiteral("--export"), QStringLiteral("x.csv")}
            << QString() << QStringLiteral("--autostart goes on its own");
        QTest::newRow("chart to another kind of file")
            << QStringList{QStringLiteral("--chart"), QStringLiteral("c.svg")} << QString()
            << QStringLiteral("--chart writes a .png or .pdf file, not \"c.svg\"");
        QTest::newRow("chart of no known measure")
            << QStringList{QStringLiteral("--chart"), QStringLiteral("c.png"),
                           QStringLiteral("--measure"), QStringLiteral("speed")}
            << QString() << QStringLiteral("--measure must be time, cost or traffic");
        QTest::newRow("measure without a chart")
            << QStringList{QStringLiteral("--measure"), QStringLiteral("cost")} << QString()
            << QStringLiteral("--measure goes with --chart");
        QTest::newRow("summary by no known period")
            << QStringList{QStringLiteral("--summary"), QStringLiteral("--by"),
                           QStringLiteral("week")}
            << QString() << QStringLiteral("--by must be hour, day, month or year, not \"week\"");
        QTest::newRow("by without a summary")
            << QStringList{QStringLiteral("--by"), QStringLiteral("day")} << QString()
            << QStringLiteral("--by goes with --summary");
        QTest::newRow("summary with an export")
            << QStringList{QStringLiteral("--summary"), QStringLiteral("--export"),
                           QStringLiteral("x.csv")}
            << QString() << QStringLiteral("go one at a time");
        QTest::newRow("summary in a format it does not write")
            << QStringList{QStringLiteral("--summary"), QStringLiteral("--format"),
                           QStringLiteral("text")}
            << QString() << QStringLiteral("--format must be csv or json with --summary");
        QTest::newRow("tariff with an export")
            << QStringList{QStringLiteral("--tariff"), QStringLiteral("Home ISP"),
                           QStringLiteral("t.txt"), QStringLiteral("--export"),
                           QStringLiteral("x.csv")}
            << QString() << QStringLiteral("--tariff goes on its own");
        QTest::newRow("tariff without a file")
            << QStringList{QStringLiteral("--tariff"), QStringLiteral("Home ISP")} << QString()
            << QStringLiteral("--tariff ENTRY takes one of a FILE, --show or --clear");
        QTest::newRow("tariff from a file, shown")
            << QStringList{QStringLiteral("--tariff"), QStringLiteral("Home ISP"),
                           QStringLiteral("t.txt"), QStringLiteral("--show")}
            << QString() << QStringLiteral("--tariff ENTRY takes one of a FILE, --show or --clear");
        QTest::newRow("show without a tariff") << QStringList{QStringLiteral("--show")} << QString()
                                               << QStringLiteral("--show goes with --tariff");
        // No arguments at all, so the only fault is the poll period that is not a number, and the
        // message must name the variable.
        QTest::newRow("bad poll period")
            << QStringList{} << QStringLiteral("soon") << QStringLiteral("DIALTALLY_POLL_MS");
    }
    // Each bad start must end normally (no crash) with status 2, say why on standard error, and
    // leave no log behind, so a usage error is found before the log is opened.
    void badStartIsAUsageError()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, poll);
        QFETCH(QString, message);
        QProcess p;
        // Built by hand instead of through launch, because the row's poll value has to replace the
        // 20 ms set by programEnvironment.
        QProcessEnvironment env = programEnvironment(m_sim.path);
        env.insert(QStringLiteral("DIALTALLY_POLL_MS"), poll);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir->path());
        p.start(QStringLiteral(DIALTALLY_BIN), arguments);
        // 30 seconds is the limit everywhere in this file; a hung program fails the test instead
        // of blocking the run.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
        // config/log.db must not exist: the refused start created nothing in the data folder.
        QVERIFY(!QFile::exists(m_dir->file(QStringLiteral("config/log.db"))));
    }

    // --autostart sets the login start as the configuration dialog's box does, for this data
    // folder, and exits without starting or touching the log. The launcher it names starts
    // this very program with this folder, installed or not; without a launcher it says why.
    void autostartOptionWritesAndRemovesTheLoginEntry()
    {
        // The login entry's path under the XDG_CONFIG_HOME that run sets inside the test folder,
        // so the user's own autostart folder is never touched.
        const QString entry = m_dir->file(QStringLiteral("xdg/autostart/dialtally.desktop"));
        QByteArray err;
        // run gives true only for a normal exit with status 0, and keeps the standard error of the
        // latest run in err for the messages below.
        auto run = [&](const QString& value) {
            QProcess p;
            QProcessEnvironment env = programEnvironment(m_sim.path);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->file(QStringLiteral("xdg")));
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(m_dir->path());
            p.start(QStringLiteral(DIALTALLY_BIN), {QStringLiteral("--autostart"), value});
            const bool ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit &&
                            p.exitCode() == 0;
            err = p.readAllStandardError();
            return ok;
        };
        // With no config/flink in the data folder, --autostart on must fail and write no entry.
        QVERIFY(!run(QStringLiteral("on"))); // no launcher in this folder
        QVERIFY2(err.contains("config/flink is missing or cannot be run"), err.constData());
        QVERIFY(!QFile::exists(entry));

        // The launcher is copied from the source tree into this data folder, where the refused run
        // looked for it.
        const QString flink = m_dir->file(QStringLiteral("config/flink"));
        QVERIFY(QFile::copy(QStringLiteral(DIALTALLY_SOURCE_DIR "/config/flink"), flink));
        // Owner read, write and execute; without the execute bit the program would still report
        // the launcher as one that cannot be run.
        QVERIFY(
            QFile::setPermissions(flink, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY2(run(QStringLiteral("on")), err.constData());
        // Started from "/" with no arguments but --version, the launcher has to find the program
        // by itself; its output must equal what the program prints for --version.
        QProcess login; // what the session starts: the launcher, from anywhere
        login.setProcessEnvironment(programEnvironment(m_sim.path));
        login.setWorkingDirectory(QStringLiteral("/"));
        login.start(flink, {QStringLiteral("--version")});
        QVERIFY(login.waitForFinished(30000));
        QCOMPARE(login.readAllStandardOutput(), QByteArray("dialtally 2.1\n"));
        QFile file(entry);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // The entry's Exec line names the launcher by its absolute path, in double quotes,
        // followed by a line end.
        QVERIFY2(
            text.contains(
                QStringLiteral("Exec=\"%1\"\n").arg(m_dir->file(QStringLiteral("config/flink")))),
            qPrintable(text));
        // Off removes the entry again; neither run opened the log, so config/log.db still does not
        // exist.
        QVERIFY(run(QStringLiteral("off")));
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!QFile::exists(m_dir->file(QStringLiteral("config/log.db"))));
    }

    void secondCopyLeavesTheLogAloneAndSignalEndsCleanly()
    {
        // The simulation shows one live connection, handle 1, for Home ISP; the program's first
        // poll records it as a row.
        m_sim.conn(1, 8192, "Home ISP").rewrite();
        QProcess first;
        launch(first);
        QVERIFY(first.waitForStarted());

        // A named connection, "reader", so it cannot clash with Qt's default connection; it is
        // closed and removed at the end of the test.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(m_dir->file(QStringLiteral("config/log.db")));
        // Returns -1 until the log file exists and opens, so the QTRY below keeps retrying;
        // checking for the file first keeps the test's own open from creating the log before the
        // program does.
        auto rowCount = [&] {
            if (!QFile::exists(db.databaseName()) || (!db.isOpen() && !db.open()))
                return -1;
            return int(selectRows(db, QStringLiteral("SELECT id FROM log")).size());
        };
        // Up to 30 seconds for the program's first poll to write the row of handle 1.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(), 1, 30000);

        // A second copy, started with another user name and temporary folder, finds the first
        // one all the same: it leaves at once and records nothing.
        QProcess second;
        // A different USER and TMPDIR: the second copy must still find the first, so the check
        // cannot depend on either variable.
        QProcessEnvironment other = programEnvironment(m_sim.path);
        other.insert(QStringLiteral("USER"), QStringLiteral("someone-else"));
        other.insert(QStringLiteral("TMPDIR"), m_dir->file(QStringLiteral("othertmp")));
        QDir().mkpath(m_dir->file(QStringLiteral("othertmp")));
        second.setProcessEnvironment(other);
        second.setWorkingDirectory(m_dir->path());
        second.start(QStringLiteral(DIALTALLY_BIN), {});
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        // The second copy leaving did not stop the first.
        QCOMPARE(first.state(), QProcess::Running);

        // Hang up, wait for the row to be closed, then connect again and end by signal.
        m_sim.clear();
        m_sim.rewrite();
        // Polls until the first row's waktua is above zero, the state in which the row has been
        // finished by the program.
        QTRY_VERIFY_WITH_TIMEOUT(
            selectRows(db, QStringLiteral("SELECT waktua FROM log")).value(0).value(0).toInt() > 0,
            30000);
        QCOMPARE(rowCount(), 1); // the second copy recorded nothing
        // Another handle: a poll held back on a loaded machine rewrites the row before it sees
        // the hang-up, and may not see the gap at all.
        m_sim.conn(2, 8192, "Home ISP").rewrite();
        // A second handle makes the next poll start a new row, so the count goes from 1 to 2.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(), 2, 30000);

        // A report from the command line meanwhile: it reads the log and leaves the copy running.
        QProcess report;
        report.setProcessEnvironment(programEnvironment(m_sim.path));
        report.setWorkingDirectory(m_dir->path());
        // The entry is given in lower case and still matches Home ISP; the report must be written
        // and non-empty.
        report.start(QStringLiteral(DIALTALLY_BIN),
                     {QStringLiteral("--report-pdf"), QStringLiteral("usage.pdf"),
                      QStringLiteral("--entry"), QStringLiteral("home isp")});
        QVERIFY(report.waitForFinished(30000));
        QCOMPARE(report.exitCode(), 0);
        QVERIFY(QFileInfo(m_dir->file(QStringLiteral("usage.pdf"))).size() > 0);
        // The same QProcess is started again after it finished; the target is inside a folder
        // "none" that does not exist, so the write fails and the program exits with 1.
        report.start(
            QStringLiteral(DIALTALLY_BIN),
            {QStringLiteral("--report-pdf"), m_dir->file(QStringLiteral("none/usage.pdf"))});
        QVERIFY(report.waitForFinished(30000));
        QCOMPARE(report.exitCode(), 1);
        QVERIFY(report.readAllStandardError().contains("cannot write"));
        // Neither report stopped the running copy.
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGTERM);
        // A normal exit with status 0 after SIGTERM means the program takes the signal and ends
        // itself, instead of being killed by it.
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        // The last rewrite, at the signal, stores the duration text of the seconds it stores.
        const auto last =
            selectRows(db, QStringLiteral("SELECT waktua,Duration FROM log ORDER BY id DESC"));
        const int seconds = last.value(0).value(0).toInt();
        QVERIFY(seconds > 0);
        // The stored Duration text must be what olahwaktu gives for the stored seconds, so both
        // columns come from the same final rewrite.
        QCOMPARE(last.value(0).value(1).toString(), olahwaktu(seconds));
        // The handle is closed and emptied before removeDatabase; Qt warns and keeps the
        // connection if a QSqlDatabase still refers to it.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    }

    // Ending while another program holds a read on the log: the last rewrite waits for it a
    // while, then keeps the connection's final state beside the log, and the next start
    // writes it, once. Signals that come during the ending do not cut it short.
    void endingUnderAReaderLosesNothing()
    {
        m_sim.conn(1, 8192, "Home ISP").rewrite();
        QProcess program;
        launch(program);
        QVERIFY(program.waitForStarted());
        const QString logPath = m_dir->file(QStringLiteral("config/log.db"));
        // The file beside the log, log.db with ".pending" added, where the ending keeps its final
        // state when it cannot write the log.
        const QString pending = logPath + QStringLiteral(".pending");
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            db.setDatabaseName(logPath);
            // 0 until the log exists and opens, for the same reason as rowCount in the test above.
            auto rows = [&] {
                return QFile::exists(logPath) && (db.isOpen() || db.open())
                           ? selectRows(db, QStringLiteral("SELECT waktua FROM log")).size()
                           : 0;
            };
            QTRY_COMPARE_WITH_TIMEOUT(rows(), 1, 30000);
            QTest::qWait(300); // some seconds that only the last rewrite stores

            // A read that lasts: its transaction holds the log until it ends.
            QVERIFY(db.transaction());
            QSqlQuery read(db);
            QVERIFY(read.exec(QStringLiteral("SELECT waktua FROM log")));
            QVERIFY(read.next());
            // Up to 20 SIGTERMs, the first followed by 500 ms and the rest by 50 ms, stopping as
            // soon as the program is no longer running; the later signals arrive during the
            // ending.
            for (int i = 0; i < 20 && program.state() == QProcess::Running; ++i) {
                ::kill(pid_t(program.processId()), SIGTERM);
                QTest::qWait(i == 0 ? 500 : 50);
            }
            // Despite repeated signals the ending still ends normally with status 0.
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 0);
            // The read is released only after the program has gone, so its last rewrite had no
            // chance to reach the log and had to keep the pending file.
            read.finish();
            db.rollback();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QVERIFY2(QFile::exists(pending), "the final state was not kept beside the log");
        QFile kept(pending);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The pending file is JSON: an object whose "rows" array holds the final state, and the
        // first row's "waktua" is its seconds.
        const qint64 finalSeconds = QJsonDocument::fromJson(kept.readAll())
                                        .object()
                                        .value(QStringLiteral("rows"))
                                        .toArray()
                                        .at(0)
                                        .toObject()
                                        .value(QStringLiteral("waktua"))
                                        .toInteger();
        kept.close();
        // A positive value shows the pending file holds a measured state, not an empty one.
        QVERIFY(finalSeconds > 0);

        // The next start (offline now) writes it; a start after that has nothing to add.
        m_sim.clear();
        m_sim.rewrite();
        // Two starts: the first must write the pending state and remove the file, the second must
        // find nothing to write.
        for (int run = 0; run < 2; ++run) {
            program.start(QStringLiteral(DIALTALLY_BIN), {});
            QVERIFY(program.waitForStarted());
            // The pending file is gone once the start has put it in the log.
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(pending), 30000);
            // Started far enough to take the signal as a request (it holds its lock by then):
            // a loaded machine may not have got there yet.
            QTRY_VERIFY_WITH_TIMEOUT(
                QFile::exists(m_dir->file(QStringLiteral("config/dialtally.lock"))), 30000);
            // A short wait past the lock file before the signal.
            QTest::qWait(200);
            ::kill(pid_t(program.processId()), SIGTERM);
            QVERIFY(program.waitForFinished(30000));
            QCOMPARE(program.exitCode(), 0);
            // An immediately called lambda with its own connection, "after", so db is gone before
            // removeDatabase on the next line.
            const auto rows = [&] {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("after"));
                db.setDatabaseName(logPath);
                db.open();
                const auto result = selectRows(db, QStringLiteral("SELECT waktua FROM log"));
                db.close();
                return result;
            }();
            QSqlDatabase::removeDatabase(QStringLiteral("after"));
            // Still one row, with exactly the kept seconds: the pending state replaced the row's
            // seconds once and the second start added nothing.
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.value(0).value(0).toLongLong(), finalSeconds);
        }
    }

    // A plan set from the command line, as an office sets every machine: --status then says
    // where its period stands (exit 3 once over), in figures a script can read; bad values are
    // refused with why and status 2.
    void plansFromTheCommandLine()
    {
        // The simulation names the entry Home ISP, so --plan and --status can find it; "Nobody"
        // below is not named and is refused.
        m_sim.entry("Home ISP").rewrite();
        QByteArray out, err;
        // A plan with billing day 1, an allowance of 1 MB (1000000 bytes, as allowance_bytes
        // shows), 0.5 a MB, and warnings at 50 and 100 percent; the entry is given in lower case.
        QCOMPARE(run({QStringLiteral("--plan"), QStringLiteral("home isp"),
                      QStringLiteral("billing-day=1"), QStringLiteral("traffic=1MB"),
                      QStringLiteral("per-mb=0.5"), QStringLiteral("warn=50,100")},
                     &out, &err),
                 0);
        {
            // Today's connection: 1.500001 MB at 0.5 a MB is 0.7500005.
            QCOMPARE(insertTodaysRow(QStringLiteral("Home ISP"), 60), 1);
            auto log =
                LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{});
            QSqlQuery q(log->connection());
            // rx 1500000 plus tx 1 is 1500001 bytes for the row.
            QVERIFY(
                q.exec(QStringLiteral("INSERT INTO traffic (id, rx, tx) VALUES (1, 1500000, 1)")));
        }
        // Status 3 because the period's use is over its allowance.
        QCOMPARE(
            run({QStringLiteral("--status"), QStringLiteral("--format"), QStringLiteral("json")},
                &out, &err),
            3);
        // The cost is shown to two places: 0.7500005 becomes 0.75.
        QVERIFY2(out.contains("\"used_cost\": 0.75,"), out.constData());
        const QJsonObject entry =
            QJsonDocument::fromJson(out).object().value(QStringLiteral("entries"))[0].toObject();
        QCOMPARE(entry.value(QStringLiteral("entry")).toString(), QStringLiteral("Home ISP"));
        QCOMPARE(entry.value(QStringLiteral("used_bytes")).toDouble(), 1500001.0);
        QCOMPARE(entry.value(QStringLiteral("allowance_bytes")).toDouble(), 1e6);
        QVERIFY(entry.value(QStringLiteral("allowance_seconds")).isNull());
        // 1500001 of 1000000 bytes is 150 percent.
        QCOMPARE(entry.value(QStringLiteral("percent")).toDouble(), 150.0);
        QCOMPARE(entry.value(QStringLiteral("exceeded")).toBool(), true);
        // With billing day 1 the period starts on the first of this month: on the 17th, addDays(1
        // - 17) goes back 16 days to the 1st.
        QCOMPARE(
            entry.value(QStringLiteral("period_start")).toString(),
            QDate::currentDate().addDays(1 - QDate::currentDate().day()).toString(Qt::ISODate));
        // The export prices the row the same way.
        QCOMPARE(run({QStringLiteral("--export"), QStringLiteral("-")}, &out), 0);
        // The export's CSV row ends with seconds 60, cost 0.75, rx 1500000 and tx 1, with a CRLF
        // line end.
        QVERIFY2(out.contains(",60,0.75,1500000,1\r\n"), out.constData());

        // Each refused plan argument with the fragment its error must contain; every one is given
        // after "--plan Home ISP".
        const struct {
            QStringList arguments;
            const char* message;
        } refused[] = {
            {{QStringLiteral("billing-day=0")}, "billing day must be a day of the month"},
            {{QStringLiteral("billing-day=32")}, "billing day must be a day of the month"},
            {{QStringLiteral("time=-1h")}, "can not be below zero"},
            {{QStringLiteral("traffic=2000000GB")}, "more than a period can have"},
            {{QStringLiteral("warn=90,80")}, "must rise"},
            {{QStringLiteral("warn=80,1001")}, "from 1 to 1000"},
            {{QStringLiteral("speed=1")}, "unknown plan field"},
            {{QStringLiteral("adjust-bytes=120MB")}, "a sign and bytes"},
            {{QStringLiteral("adjust-bytes=+2000000GB")}, "more than a period can have"},
            {{QStringLiteral("--clear"), QStringLiteral("time=1h")}, "takes no name=value"},
        };
        // Every refused argument ends with status 2 and says why on standard error.
        for (const auto& r : refused) {
            QCOMPARE(
                run(QStringList{QStringLiteral("--plan"), QStringLiteral("Home ISP")} + r.arguments,
                    &out, &err),
                2);
            QVERIFY2(err.contains(r.message), err.constData());
        }
        QCOMPARE(
            run({QStringLiteral("--plan"), QStringLiteral("Nobody"), QStringLiteral("time=1h")},
                &out, &err),
            2);
        QVERIFY2(err.contains("no entry \"Nobody\""), err.constData());
        // Nothing refused changed the plan.
        QCOMPARE(run({QStringLiteral("--status")}, &out), 3);
        QVERIFY2(out.contains("traffic 1MB"), out.constData());

        // Corrected to the provider's meter, 600 kB less: 0.9 MB of 1 MB, no longer over, and
        // said so; the row and its cost are what they were.
        QCOMPARE(run({QStringLiteral("--plan"), QStringLiteral("home isp"),
                      QStringLiteral("adjust-bytes=-600kB")},
                     &out, &err),
                 0);
        QCOMPARE(
            run({QStringLiteral("--status"), QStringLiteral("--format"), QStringLiteral("json")},
                &out, &err),
            0);
        const QJsonObject corrected =
            QJsonDocument::fromJson(out).object().value(QStringLiteral("entries"))[0].toObject();
        QCOMPARE(corrected.value(QStringLiteral("used_bytes")).toDouble(), 900001.0);
        QCOMPARE(corrected.value(QStringLiteral("adjusted_bytes")).toDouble(), -600000.0);
        QCOMPARE(corrected.value(QStringLiteral("exceeded")).toBool(), false);
        // The correction changes the use counted against the allowance, not the cost: used_cost is
        // still 0.75.
        QVERIFY2(out.contains("\"used_cost\": 0.75,"), out.constData());
        QCOMPARE(run({QStringLiteral("--status")}, &out), 0);
        QVERIFY2(out.contains("900.0 kB of 1.0 MB (90 %), corrected") &&
                     out.contains("(traffic corrected by -600.0 kB to match the provider)"),
                 out.constData());
        // Setting it again replaces it; an empty value removes it.
        QCOMPARE(run({QStringLiteral("--plan"), QStringLiteral("Home ISP"),
                      QStringLiteral("adjust-bytes=+1kB"), QStringLiteral("time=10h")}),
                 0);
        QCOMPARE(run({QStringLiteral("--status")}, &out), 3);
        QVERIFY2(out.contains("1.5 MB of 1.0 MB (150 %), corrected"), out.constData());
        // An empty value removes the correction; the status text no longer says "corrected".
        QCOMPARE(run({QStringLiteral("--plan"), QStringLiteral("Home ISP"),
                      QStringLiteral("adjust-bytes=")}),
                 0);
        QCOMPARE(run({QStringLiteral("--status")}, &out), 3);
        QVERIFY2(!out.contains("corrected"), out.constData());

        // --clear removes the whole plan; --status then has no entry to report and exits 0.
        QCOMPARE(
            run({QStringLiteral("--plan"), QStringLiteral("Home ISP"), QStringLiteral("--clear")}),
            0);
        QCOMPARE(run({QStringLiteral("--status")}, &out), 0);
        QCOMPARE(out, QByteArray("No entry has a plan.\n"));
    }

    // A tariff set from the command line charges the entry's rows: the export, the summary and
    // --status say the same charge; --show gives the file's settings back, a wrong line is
    // refused with its number.
    // The days a command lists, as the window's filter offers them: from one day to another, or
    // counted back from today; and the use by hour of the day.
    void daysOnTheCommandLine_data()
    {
        // The day filter arguments, appended to each command below.
        QTest::addColumn<QStringList>("days");
        // Expected totals as "count,seconds".
        QTest::addColumn<QString>("summary"); // its totals line
        const QDate today = QDate::currentDate();
        const auto iso = [](QDate d) { return d.toString(Qt::ISODate); };
        // Only today's two rows, 100 s and 50 s: "2,150".
        QTest::newRow("--from today --to today")
            << QStringList{QStringLiteral("--from"), iso(today), QStringLiteral("--to"), iso(today)}
            << QStringLiteral("2,150");
        // Yesterday's 300 s row is added: 3 rows, 450 s.
        QTest::newRow("--from yesterday --to today")
            << QStringList{QStringLiteral("--from"), iso(today.addDays(-1)), QStringLiteral("--to"),
                           iso(today)}
            << QStringLiteral("3,450");
        QTest::newRow("--range today")
            << QStringList{QStringLiteral("--range"), QStringLiteral("today")}
            << QStringLiteral("2,150");
        // Seven and thirty days both reach yesterday but not the row from 40 days back, so its
        // 7000 s never appear.
        QTest::newRow("--range 7days")
            << QStringList{QStringLiteral("--range"), QStringLiteral("7days")}
            << QStringLiteral("3,450");
        QTest::newRow("--range 30days")
            << QStringList{QStringLiteral("--range"), QStringLiteral("30days")}
            << QStringLiteral("3,450");
    }
    void daysOnTheCommandLine()
    {
        QFETCH(QStringList, days);
        QFETCH(QString, summary);
        // Four rows: today at 09:15 and 21:40, yesterday at 09:05, and one 40 days back that every
        // row of the data leaves out.
        QVERIFY(insertRowOf(QStringLiteral("Home ISP"), 100, QDate::currentDate(),
                            QStringLiteral("09:15:00")) > 0);
        QVERIFY(insertRowOf(QStringLiteral("Home ISP"), 50, QDate::currentDate(),
                            QStringLiteral("21:40:00")) > 0);
        QVERIFY(insertRowOf(QStringLiteral("Home ISP"), 300, QDate::currentDate().addDays(-1),
                            QStringLiteral("09:05:00")) > 0);
        QVERIFY(insertRowOf(QStringLiteral("Home ISP"), 7000, QDate::currentDate().addDays(-40),
                            QStringLiteral("10:00:00")) > 0);
        QByteArray out, err;
        QCOMPARE(run(QStringList{QStringLiteral("--summary"), QStringLiteral("--format"),
                                 QStringLiteral("json")} +
                         days,
                     &out, &err),
                 0);
        // The summary's JSON totals, compared as "count,seconds" with the row's expectation.
        const QJsonObject totals =
            QJsonDocument::fromJson(out).object()[QStringLiteral("totals")].toObject();
        QCOMPARE(QStringLiteral("%1,%2")
                     .arg(totals[QStringLiteral("count")].toInt())
                     .arg(totals[QStringLiteral("seconds")].toInt()),
                 summary);
        QCOMPARE(run(QStringList{QStringLiteral("--export"), QStringLiteral("-"),
                                 QStringLiteral("--format"), QStringLiteral("json")} +
                         days,
                     &out, &err),
                 0);
        // The export of the same days lists as many rows as the summary counted.
        QCOMPARE(
            QString::number(
                QJsonDocument::fromJson(out).object()[QStringLiteral("rows")].toArray().size()),
            summary.section(QLatin1Char(','), 0, 0));
        // By the hour the connections began, whatever their day.
        QCOMPARE(run(QStringList{QStringLiteral("--summary"), QStringLiteral("--by"),
                                 QStringLiteral("hour")} +
                         days,
                     &out, &err),
                 0);
        // The CSV header then the first group, 09:00, which holds the 09:15 row and, where
        // yesterday is in range, the 09:05 row too.
        QVERIFY2(out.startsWith("period,count,seconds,bytes,cost\r\n09:00,"), out.constData());
        // The 21:40 row alone in the 21:00 group: one connection of 50 s.
        QVERIFY2(out.contains("\r\n21:00,1,50,"), out.constData());
    }

    // Six MB counted against an allowance of five, and one more connection whose traffic was
    // not counted: the use is at least the six, and the allowance is exceeded.
    void trafficPartlyCountedIsAtLeastWhatWasCounted()
    {
        // An allowance of 5 MB for Home ISP.
        m_sim.entry("Home ISP").rewrite();
        QByteArray out;
        QCOMPARE(run({QStringLiteral("--plan"), QStringLiteral("Home ISP"),
                      QStringLiteral("traffic=5MB")}),
                 0);
        // The 600 s row gets counters below; the 300 s row gets none.
        const qint64 counted = insertTodaysRow(QStringLiteral("Home ISP"), 600);
        QVERIFY(insertTodaysRow(QStringLiteral("Home ISP"), 300) > 0); // no counters
        {
            auto log =
                LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{});
            QSqlQuery q(log->connection());
            // 5000000 down and 1000000 up: 6000000 bytes counted.
            QVERIFY(execWith(q, QStringLiteral("INSERT INTO traffic (id, rx, tx) VALUES (?, ?, ?)"),
                             {counted, 5'000'000, 1'000'000}));
        }
        QCOMPARE(
            run({QStringLiteral("--status"), QStringLiteral("--format"), QStringLiteral("json")},
                &out),
            3);
        const QJsonObject entry =
            QJsonDocument::fromJson(out).object().value(QStringLiteral("entries"))[0].toObject();
        // The use is the 6000000 counted bytes; the row without counters adds nothing but is
        // reported in uncounted_connections.
        QCOMPARE(entry.value(QStringLiteral("used_bytes")).toDouble(), 6e6);
        QCOMPARE(entry.value(QStringLiteral("uncounted_connections")).toInt(), 1);
        // 6000000 of 5000000 bytes is 120 percent.
        QCOMPARE(entry.value(QStringLiteral("percent")).toDouble(), 120.0);
        QCOMPARE(entry.value(QStringLiteral("exceeded")).toBool(), true);
        QCOMPARE(run({QStringLiteral("--status")}, &out), 3);
        QVERIFY2(out.contains("at least 6.0 MB of 5.0 MB (120 %), exceeded"), out.constData());
        // The export's totals: the same bytes, and the row without counters said.
        QCOMPARE(run({QStringLiteral("--export"), QStringLiteral("-"), QStringLiteral("--format"),
                      QStringLiteral("json")},
                     &out),
                 0);
        const QJsonObject totals =
            QJsonDocument::fromJson(out).object().value(QStringLiteral("totals")).toObject();
        // The export's down and up totals add up to the same 6000000 bytes as the status.
        QCOMPARE(totals.value(QStringLiteral("bytes_down")).toInteger() +
                     totals.value(QStringLiteral("bytes_up")).toInteger(),
                 entry.value(QStringLiteral("used_bytes")).toInteger());
        QCOMPARE(totals.value(QStringLiteral("uncounted_connections")).toInt(), 1);
    }

    void tariffsFromTheCommandLine()
    {
        // The simulation names the entry, and a plan gives --status the entry to report on.
        m_sim.entry("Home ISP").rewrite();
        QByteArray out, err;
        QCOMPARE(
            run({QStringLiteral("--plan"), QStringLiteral("Home ISP"), QStringLiteral("money=10")}),
            0);
        QVERIFY(insertTodaysRow(QStringLiteral("Home ISP"), 150) > 0);
        {
            auto log =
                LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{});
            // An entry price of 6, used while no tariff is set; the last check below falls back to
            // it.
            QVERIFY(setEntryPrice(log->connection(), QStringLiteral("Home ISP"),
                                  QStringLiteral("6"), IgnoredError{}));
        }
        writeFile(m_dir->file(QStringLiteral("wrong.txt")), "unit 60\nband day mon-fri 8-18 1\n");
        QCOMPARE(run({QStringLiteral("--tariff"), QStringLiteral("Home ISP"),
                      QStringLiteral("wrong.txt")},
                     &out, &err),
                 2);
        QVERIFY2(err.contains("wrong.txt: line 2: \"8-18\" is not a time of day"), err.constData());
        // A tariff is a plain file that sets something: an empty one (or one of comments), a
        // FIFO (which would be waited on) or a device is refused, and nothing changes.
        writeFile(m_dir->file(QStringLiteral("empty.txt")), "# nothing yet\n\n");
        QCOMPARE(run({QStringLiteral("--tariff"), QStringLiteral("Home ISP"),
                      QStringLiteral("empty.txt")},
                     &out, &err),
                 2);
        QVERIFY2(err.contains("empty.txt sets nothing; to remove the tariff of Home ISP, use "
                              "--clear"),
                 err.constData());
        // mkfifo returns 0 on success; the FIFO is made with owner read and write.
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir->file(QStringLiteral("fifo"))).constData(), 0600),
                 0);
        // A FIFO and a device are both refused before anything is read from them.
        for (const QString& special : {QStringLiteral("fifo"), QStringLiteral("/dev/zero")}) {
            QCOMPARE(
                run({QStringLiteral("--tariff"), QStringLiteral("Home ISP"), special}, &out, &err),
                2);
            QVERIFY2(err.contains(": not a plain file"), err.constData());
        }
        // Per started minute at 6.00 an hour (0.10), and 0.10 a connection: 150 s cost 0.40.
        writeFile(m_dir->file(QStringLiteral("minute.txt")), "unit 60\nfee 0.1\n");
        // The entry is named in lower case and still sets the tariff of Home ISP.
        QCOMPARE(run({QStringLiteral("--tariff"), QStringLiteral("home isp"),
                      QStringLiteral("minute.txt")},
                     &out, &err),
                 0);
        QCOMPARE(
            run({QStringLiteral("--tariff"), QStringLiteral("Home ISP"), QStringLiteral("--show")},
                &out),
            0);
        // --show prints the stored settings in their own form: the fee with two places, and a
        // minimum of 0.00 that the file never set.
        QCOMPARE(out, QByteArray("unit 60\nfee 0.10\nminimum 0.00\n"));
        QCOMPARE(run({QStringLiteral("--export"), QStringLiteral("-")}, &out), 0);
        QVERIFY2(out.contains(",150,0.40,"), out.constData());
        QCOMPARE(run({QStringLiteral("--summary"), QStringLiteral("--by"), QStringLiteral("year")},
                     &out),
                 0);
        // The year's line: one connection, 150 s, 0 bytes, cost 0.40.
        QVERIFY2(out.contains(",1,150,0,0.40\r\n"), out.constData());
        QCOMPARE(
            run({QStringLiteral("--status"), QStringLiteral("--format"), QStringLiteral("json")},
                &out),
            0);
        // --status gives the same 0.40 as the export and the summary.
        QVERIFY2(out.contains("\"used_cost\": 0.40,"), out.constData());

        QCOMPARE(run({QStringLiteral("--tariff"), QStringLiteral("Home ISP"),
                      QStringLiteral("--clear")}),
                 0);
        QCOMPARE(run({QStringLiteral("--export"), QStringLiteral("-")}, &out), 0);
        // Without the tariff the entry price applies again: 150 s at 6.00 an hour is 150 / 3600 ×
        // 6 = 0.25.
        QVERIFY2(out.contains(",150,0.25,"), out.constData()); // 150 s at 6.00 an hour
    }

    // Rows the program never charged (added by another program after the tariff was set, or
    // grown since their charge was kept) cost what the tariff says on every command that
    // lists them, on a log opened read-only; the JSON totals are the sum of their rows; a
    // tariff that cannot be read stops each of them with the entry and why.
    void everyCommandPricesEveryRow()
    {
        // The simulation names the entry and a plan makes --status report it, so every command
        // below lists the same cost.
        m_sim.entry("Home ISP").rewrite();
        QByteArray out, err;
        QCOMPARE(run({QStringLiteral("--plan"), QStringLiteral("Home ISP"),
                      QStringLiteral("money=1000")}),
                 0);
        // One band over the whole day at 3.00 an hour, counted per started minute: 0.05 a minute.
        writeFile(m_dir->file(QStringLiteral("t.txt")), "unit 60\nband all all 00:00-24:00 3.00\n");
        QCOMPARE(
            run({QStringLiteral("--tariff"), QStringLiteral("Home ISP"), QStringLiteral("t.txt")}),
            0);
        const qint64 id = insertTodaysRow(QStringLiteral("Home ISP"), 61);
        QVERIFY(id > 0);
        // Opens the log for each statement and closes it again, so no handle stays open while the
        // program runs; a failing statement shows SQLite's error text.
        const auto sql = [&](const QString& statement) {
            auto log =
                LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{});
            QSqlQuery q(log->connection());
            QVERIFY2(q.exec(statement), qPrintable(q.lastError().text()));
        };
        // An entry price of 1.2 put straight into the log, which the tariff must override.
        sql(QStringLiteral("INSERT INTO harga (entry, harga) VALUES ('Home ISP', 1.2)"));
        // Every command's figure of the listed rows' cost.
        const auto costs = [&](const QString& expected) {
            QCOMPARE(run({QStringLiteral("--export"), QStringLiteral("-"),
                          QStringLiteral("--format"), QStringLiteral("csv")},
                         &out, &err),
                     0);
            qint64 cents = 0;
            // The header line is skipped and the seventh field of each row, the cost, is summed in
            // whole cents so that adding doubles cannot drift.
            for (const QByteArray& line : out.split('\n').mid(1))
                if (!line.trimmed().isEmpty())
                    cents += qRound64(line.split(',').value(6).toDouble() * 100);
            QCOMPARE(QString::number(double(cents) / 100, 'f', 2), expected);
            QCOMPARE(run({QStringLiteral("--export"), QStringLiteral("-"),
                          QStringLiteral("--format"), QStringLiteral("json")},
                         &out, &err),
                     0);
            const QJsonObject json = QJsonDocument::fromJson(out).object();
            double rows = 0;
            // The JSON rows' costs added up must equal the JSON totals' cost below.
            for (const QJsonValue row : json.value(QStringLiteral("rows")).toArray())
                rows += row[QStringLiteral("cost")].toDouble();
            QCOMPARE(QString::number(rows, 'f', 2), expected);
            QCOMPARE(QString::number(
                         json[QStringLiteral("totals")][QStringLiteral("cost")].toDouble(), 'f', 2),
                     expected);
            QCOMPARE(run({QStringLiteral("--summary")}, &out, &err), 0);
            // The summary's last field, at the end of its last line, is the total cost.
            QVERIFY2(out.trimmed().endsWith("," + expected.toLatin1()), out.constData());
            QCOMPARE(run({QStringLiteral("--status"), QStringLiteral("--format"),
                          QStringLiteral("json")},
                         &out, &err),
                     0);
            QVERIFY2(out.contains("\"used_cost\": " + expected.toLatin1() + ","), out.constData());
            const QString pdf = m_dir->file(QStringLiteral("report.pdf"));
            QCOMPARE(run({QStringLiteral("--report-pdf"), pdf}, &out, &err), 0);
            QProcess text;
            // pdftotext with -layout writes the PDF's text to standard output, where the Total
            // cost line is looked for.
            text.start(QStringLiteral("pdftotext"),
                       {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            QVERIFY(text.waitForFinished(30000));
            const QString report = QString::fromUtf8(text.readAllStandardOutput());
            QVERIFY2(report.contains(QRegularExpression(QStringLiteral("Total cost\\s*:\\s*") +
                                                        QRegularExpression::escape(expected))),
                     qPrintable(report));
        };
        // Two started minutes at 3.00 an hour, not 61 s at 1.20 (0.02), nor nothing.
        costs(QStringLiteral("0.10"));
        // A failed QCOMPARE inside costs returns only from the lambda, so the test checks here and
        // stops instead of going on.
        if (QTest::currentTestFailed())
            return;
        // Charged once, then grown by another program: three minutes.
        {
            auto log =
                LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{});
            QString error;
            // refreshCharges stores the charge of the row as it is now, 61 s.
            QVERIFY2(refreshCharges(log->connection(), error), qPrintable(error));
        }
        // The row grows to 121 s behind the program's back; the kept charge no longer fits it, and
        // three started minutes cost 0.15.
        sql(QStringLiteral("UPDATE log SET waktua = 121"));
        costs(QStringLiteral("0.15"));
        if (QTest::currentTestFailed())
            return;
        // Nineteen more of a real day's lengths: the tariff's total, minute by minute.
        qint64 units = 3;
        for (const int seconds : {1, 59, 60, 61, 119, 120, 125, 300, 599, 601, 900, 1799, 1800,
                                  3599, 3600, 3601, 5000, 7199, 10000}) {
            QVERIFY(insertTodaysRow(QStringLiteral("Home ISP"), seconds) > 0);
            // (seconds + 59) / 60 counts started minutes: 1 s gives 1, 60 s gives 1, 61 s gives 2,
            // 3601 s gives 61.
            units += (seconds + 59) / 60;
        }
        // The expected total is the minutes times 0.05, written with two places.
        costs(QString::number(double(units) * 0.05, 'f', 2));
        if (QTest::currentTestFailed())
            return;

        // A tariff that cannot be read: each command says so, with exit status 1, and writes
        // no file.
        sql(QStringLiteral("UPDATE tariff SET body = 'band oops'"));
        const QString pdf = m_dir->file(QStringLiteral("damaged.pdf"));
        const QList<QStringList> commands = {
            {QStringLiteral("--export"), QStringLiteral("-")},
            {QStringLiteral("--export"), QStringLiteral("rows.json")},
            {QStringLiteral("--summary")},
            {QStringLiteral("--status")},
            {QStringLiteral("--report-pdf"), pdf},
            {QStringLiteral("--chart"), QStringLiteral("chart.png")}};
        // Each command exits with 1, names the entry and the line in the error, and writes nothing
        // to standard output.
        for (const QStringList& command : commands) {
            QCOMPARE(run(command, &out, &err), 1);
            QVERIFY2(err.contains("the tariff of Home ISP cannot be read (line 1: a band is"),
                     qPrintable(command.join(QLatin1Char(' ')) + QLatin1String(": ") +
                                QString::fromUtf8(err)));
            QVERIFY2(out.isEmpty(), qPrintable(command.join(QLatin1Char(' '))));
        }
        // Neither the PDF nor rows.json was left behind by the failed commands.
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(!QFile::exists(m_dir->file(QStringLiteral("rows.json"))));
    }

    // What a command prints, where it cannot be written (a full disk): said, exit status 1;
    // a script never takes an empty file for an answer.
    void outputsSayWhenTheyCannotBeWritten_data()
    {
        // Each row is a command that prints to standard output.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")};
        QTest::newRow("--status") << QStringList{QStringLiteral("--status")};
        QTest::newRow("--export -") << QStringList{QStringLiteral("--export"), QStringLiteral("-")};
        QTest::newRow("--summary") << QStringList{QStringLiteral("--summary")};
        QTest::newRow("--tariff --show") << QStringList{
            QStringLiteral("--tariff"), QStringLiteral("Home ISP"), QStringLiteral("--show")};
    }
    void outputsSayWhenTheyCannotBeWritten()
    {
        QFETCH(QStringList, arguments);
        // Without /dev/full there is nothing that fails every write, and the test is skipped.
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("this system has no /dev/full to stand for a full disk");
        // A plan and a tariff give --status and --tariff --show something to print.
        m_sim.entry("Home ISP").rewrite();
        QCOMPARE(
            run({QStringLiteral("--plan"), QStringLiteral("Home ISP"), QStringLiteral("time=1h")}),
            0);
        writeFile(m_dir->file(QStringLiteral("t.txt")), "unit 60\n");
        QCOMPARE(
            run({QStringLiteral("--tariff"), QStringLiteral("Home ISP"), QStringLiteral("t.txt")}),
            0);
        QProcess p;
        // Every write to /dev/full fails with "No space left on device", so the program must
        // report the failure instead of exiting 0 with nothing written.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        launch(p, arguments);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(
            p.readAllStandardError().contains("cannot write \"standard output\": No space left"),
            qPrintable(arguments.join(QLatin1Char(' '))));
    }

    // The program's own export beside it, stalled halfway on a pipe nobody reads: it holds
    // nothing of the log, so the ending's last rewrite goes through at once.
    void anExportBesideTheProgramDoesNotHoldItsLastRewrite()
    {
        {
            // 5000 rows in one transaction, all of entry Old, so the export has much more to write
            // than a pipe holds.
            auto log =
                LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{});
            QVERIFY(log);
            QSqlQuery q(log->connection());
            QVERIFY(log->connection().transaction());
            for (int i = 0; i < 5000; ++i) // far more than a pipe holds
                QVERIFY(q.exec(QStringLiteral("INSERT INTO log (Usera, Entry, tanggal, bulan, "
                                              "tahun, waktua) VALUES ('Local', 'Old', '1/2/26', "
                                              "'01', '26', 60)")));
            QVERIFY(log->connection().commit());
        }
        const QString fifo = m_dir->file(QStringLiteral("stalled.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // A reader that never reads: the export stalls once the pipe is full.
        const int keepOpen = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(keepOpen >= 0);
        QProcess exporter;
        exporter.setProcessEnvironment(programEnvironment(m_sim.path));
        exporter.setWorkingDirectory(m_dir->path());
        exporter.start(
            QStringLiteral(DIALTALLY_BIN),
            {QStringLiteral("--export"), fifo, QStringLiteral("--format"), QStringLiteral("csv")});
        QVERIFY(exporter.waitForStarted());
        // Still running after 500 ms: the exporter is stalled in a write.
        QTest::qWait(500);
        QCOMPARE(exporter.state(), QProcess::Running);

        m_sim.conn(1, 8192, "Home ISP").rewrite();
        QProcess program;
        launch(program);
        QVERIFY(program.waitForStarted());
        // The query below counts Home ISP rows only, so the 5000 Old rows do not count.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("r"));
        db.setDatabaseName(m_dir->file(QStringLiteral("config/log.db")));
        QVERIFY(db.open());
        const QString home = QStringLiteral("SELECT waktua FROM log WHERE Entry = 'Home ISP'");
        QTRY_COMPARE_WITH_TIMEOUT(selectRows(db, home).size(), 1, 30000);
        // A little time so the ending's rewrite stores more seconds than the first poll wrote.
        QTest::qWait(300);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
        // Written to the log, not kept aside for the next start.
        QVERIFY(!QFile::exists(m_dir->file(QStringLiteral("config/log.db.pending"))));
        // More than 1 s in the log shows the ending's own rewrite reached it while the exporter
        // was still stalled.
        QVERIFY(selectRows(db, home).value(0).value(0).toInt() > 1);
        QCOMPARE(exporter.state(), QProcess::Running); // still stalled, all along

        // The exporter is killed first, then the pipe's read end closed, so nothing is left
        // waiting.
        exporter.kill();
        ::close(keepOpen);
        exporter.waitForFinished(30000);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("r"));
    }

    // A file named on the command line is the caller's: found from the folder the command
    // starts in, not from the data folder the program works in.
    void outputPathsAreTheCallers()
    {
        // A data folder apart from the caller's folder, with its own log opened once so it exists.
        const QString data = m_dir->file(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/config")));
        QVERIFY(LogDatabase::open(data + QStringLiteral("/config/log.db"), IgnoredError{}));
        const QString caller = m_dir->file(QStringLiteral("docs"));
        QVERIFY(QDir().mkpath(caller));
        // A tariff read from the caller's folder too, however the data folder is named.
        writeFile(caller + QStringLiteral("/t/t.txt"), "unit 60\n");
        m_sim.entry("Home ISP").rewrite();
        for (const QStringList& command :
             {QStringList{QStringLiteral("--export"), QStringLiteral("usage.out"),
                          QStringLiteral("--format"), QStringLiteral("csv")},
              QStringList{QStringLiteral("--report-pdf"), QStringLiteral("usage.pdf")},
              QStringList{QStringLiteral("--tariff"), QStringLiteral("Home ISP"),
                          QStringLiteral("t/t.txt")}}) {
            QProcess p;
            p.setProcessEnvironment(programEnvironment(m_sim.path));
            p.setWorkingDirectory(caller);
            // --data names the data folder; the working directory is the caller's, and each
            // relative path must resolve against it.
            p.start(QStringLiteral(DIALTALLY_BIN),
                    QStringList{QStringLiteral("--data"), data} + command);
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
        }
        QVERIFY(QFileInfo::exists(caller + QStringLiteral("/usage.out")));
        QVERIFY(QFileInfo::exists(caller + QStringLiteral("/usage.pdf")));
        // The export went to the caller's folder and not to the data folder.
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/usage.out")));
        auto log = LogDatabase::open(data + QStringLiteral("/config/log.db"), IgnoredError{});
        // The tariff stored in the data folder's log came from docs/t/t.txt, with its unit of 60
        // s.
        QCOMPARE(entryTariff(log->connection(), QStringLiteral("Home ISP"))->unitSeconds, 60);
    }

    // Where an export goes: "-" is standard output; a FIFO is written to and stays a FIFO; a
    // device that fails every write (a full disk) and a folder are errors, with exit status 1.
    void exportGoesWhereItIsToldOrSaysWhyNot()
    {
        // An empty log, so the export has a log to read.
        QVERIFY(LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{}));
        // Local to this test: -1 when the program hung or did not end normally, else its status,
        // with both output streams.
        auto run = [&](const QString& target, QByteArray* out, QByteArray* err) {
            QProcess p;
            p.setProcessEnvironment(programEnvironment(m_sim.path));
            p.setWorkingDirectory(m_dir->path());
            p.start(QStringLiteral(DIALTALLY_BIN),
                    {QStringLiteral("--export"), target, QStringLiteral("--format"),
                     QStringLiteral("csv")});
            if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
                return -1;
            *out = p.readAllStandardOutput();
            *err = p.readAllStandardError();
            return p.exitCode();
        };
        QByteArray out, err;
        QCOMPARE(run(QStringLiteral("-"), &out, &err), 0);
        // "-" writes the CSV to standard output, header first.
        QVERIFY2(out.startsWith("date,date_iso,time,entry,duration,seconds"), out.constData());

        const QString fifo = m_dir->file(QStringLiteral("usage.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QProcess reader;
        // cat is reading the FIFO before the export starts, so the program's open of it for
        // writing has a reader and cat gets the whole export.
        reader.start(QStringLiteral("cat"), {fifo});
        QVERIFY(reader.waitForStarted());
        QCOMPARE(run(fifo, &out, &err), 0);
        QVERIFY(reader.waitForFinished(30000));
        QVERIFY(reader.readAllStandardOutput().startsWith("date,date_iso"));
        // Still a FIFO after the export.
        QVERIFY(!QFileInfo(fifo).isFile()); // still the FIFO, not a file put in its place

        if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
            QCOMPARE(run(QStringLiteral("/dev/full"), &out, &err), 1);
            QVERIFY2(err.contains("cannot write \"/dev/full\""), err.constData());
            // A failed write to /dev/full did not leave a regular file in its place.
            QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
        }
        // A folder as the target is an error naming it as a folder.
        QCOMPARE(run(m_dir->file(QStringLiteral("config")), &out, &err), 1);
        QVERIFY2(err.contains("it is a folder"), err.constData());
    }

    // Listing other machines with a shared log that cannot be reached: never an empty listing
    // passed off as the shared log's. Without a copy kept here it is an error with the reason;
    // with one, a machine it does not hold is an error naming those it holds.
    void otherMachinesFromACopyOrWhyNot()
    {
        // Nothing listens on port 1: the connection is refused at once.
        const QString url = QStringLiteral("postgresql://meter@127.0.0.1:1/shared?sslmode=disable");
        // Each run asks the unreachable shared log for a machine's rows as CSV on standard output;
        // 60 s allows for the connection attempt.
        auto run = [&](const QString& machine, QByteArray* out, QByteArray* err) {
            QProcess p;
            launch(p, {QStringLiteral("--log"), url, QStringLiteral("--export"),
                       QStringLiteral("-"), QStringLiteral("--format"), QStringLiteral("csv"),
                       QStringLiteral("--machine"), machine});
            if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
                return -1;
            *out = p.readAllStandardOutput();
            *err = p.readAllStandardError();
            return p.exitCode();
        };
        QByteArray out, err;
        // With no local copy the listing fails instead of printing an empty one.
        QCOMPARE(run(QStringLiteral("All"), &out, &err), 1);
        QVERIFY2(err.contains("no copy of the shared log is kept here yet"), err.constData());
        QVERIFY(out.isEmpty());

        {
            QString error;
            // The same address parsed the way the program parses it, so the copy below is the one
            // the program looks for.
            const std::optional<SharedLogAddress> address = parseSharedLogAddress(url, error);
            QVERIFY2(address, qPrintable(error));
            // The copy is opened at sharedMirrorPath inside the test folder and prepared for that
            // address.
            const std::unique_ptr<LogDatabase> copy =
                LogDatabase::open(m_dir->file(QString::fromLatin1(sharedMirrorPath)), error);
            QVERIFY2(copy, qPrintable(error));
            QVERIFY2(prepareSharedMirror(copy->connection(), address->text(), error),
                     qPrintable(error));
            QSqlQuery q(copy->connection());
            // One row from machine m2, the only machine the copy holds.
            QVERIFY(q.exec(QStringLiteral(
                "INSERT INTO log (waktu, Usera, Entry, Duration, tanggal, bulan, tahun, waktua, "
                "machine) VALUES ('10:00:00', 'u', 'Home', '0:1:0', '3/1/2026', 'March', "
                "'2026', 60, 'm2')")));
        }
        // A machine the copy does not hold is an error that lists m2.
        QCOMPARE(run(QStringLiteral("nosuch"), &out, &err), 1);
        QVERIFY2(err.contains("the shared log has no machine \"nosuch\"; it has: m2"),
                 err.constData());
        QVERIFY(out.isEmpty());
        // Both m2 and All list the copy's row, with a note on standard error that the listing
        // comes from the copy.
        for (const QString& machine : {QStringLiteral("m2"), QStringLiteral("All")}) {
            QCOMPARE(run(machine, &out, &err), 0);
            QVERIFY2(err.contains("listing its copy as last brought up to date"), err.constData());
            QVERIFY2(out.contains(",Home,0:1:0,60,"), out.constData());
        }
    }

    // Asked to end while it waits at the start for a log another program holds: it ends as
    // asked, with status 0 (once that wait is over), not killed by the signal.
    void endedWhileWaitingForTheLog()
    {
        // The log is created first, so the holder below has a database to lock.
        QVERIFY(LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{}));
        QSqlDatabase holder =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(m_dir->file(QStringLiteral("config/log.db")));
        QVERIFY(holder.open());
        QSqlQuery hold(holder);
        // BEGIN EXCLUSIVE keeps every other connection out of the log until the ROLLBACK below.
        QVERIFY(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QProcess program;
        launch(program);
        QVERIFY(program.waitForStarted());
        // 1.5 s in which the program can only wait for the log.
        QTest::qWait(1500); // waiting for the log
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The lock is released only after the program has ended, so the ending happened while it
        // was held.
        QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
        hold.finish();
        holder.close();
        holder = {};
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    }

    // Deleting the lock file under a running copy lets no second copy in: the running one
    // makes its lock file again, and a second copy still finds it running.
    void deletedLockFileLetsNoSecondCopyIn()
    {
        // A live connection, so the first copy keeps polling and writing its row.
        m_sim.conn(1, 8192, "Home ISP").rewrite();
        QProcess first;
        launch(first);
        QVERIFY(first.waitForStarted());
        const QString lock = m_dir->file(QStringLiteral("config/dialtally.lock"));
        // The lock file exists once the first copy holds its lock, and is deleted under it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 30000);
        QVERIFY(QFile::remove(lock));

        QProcess second;
        // Started with the lock file gone, the second copy still exits 0 at once and the first
        // keeps running.
        launch(second);
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        // The running copy writes its lock file again.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock),
                                 30000); // within a second; more on a loaded machine

        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(m_dir->file(QStringLiteral("config/log.db")));
        QVERIFY(db.open());
        // The first copy's row, once it has polled; never a second copy's.
        QTRY_COMPARE_WITH_TIMEOUT(selectRows(db, QStringLiteral("SELECT id FROM log")).size(), 1,
                                  30000);
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(30000));
        // After the first copy ends there is still only one row; the second copy never wrote to
        // the log.
        QCOMPARE(selectRows(db, QStringLiteral("SELECT id FROM log")).size(), 1);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    }

    // --version and --help name the program.
    void versionAndHelp()
    {
        // No working directory is set here: --version and --help need no data folder.
        QProcess p;
        p.setProcessEnvironment(programEnvironment(m_sim.path));
        p.start(QStringLiteral(DIALTALLY_BIN), {QStringLiteral("--version")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // The exact line, with its line end.
        QCOMPARE(p.readAllStandardOutput(), QByteArray("dialtally 2.1\n"));
        // The same QProcess, started again after --version finished.
        p.start(QStringLiteral(DIALTALLY_BIN), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray help = p.readAllStandardOutput();
        QVERIFY2(help.startsWith("Usage: dialtally [options]"), help.constData());
        QVERIFY(help.contains("--export <FILE>"));
    }

    // The export holds the report's rows and totals, names with commas, quotes, line ends and
    // UTF-8 included, each row's own cost (exact, rounded as the totals: 3654 s at 1.00 an hour
    // is 1.015, shown 1.02), the traffic where it was counted, and reads back through standard
    // CSV and JSON readers (Python's).
    void exportReadsBackWithStandardReaders_data()
    {
        // The first argument is the export's file name; any others follow the month and year
        // filter.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reader");
        // The CSV reader checks both costs, prints the row count and the seconds' sum, then each
        // row's entry through repr, its ISO date, duration and bytes, with "-" for empty counters.
        const QString csv = QStringLiteral(
            "import csv,sys\n"
            "rows=list(csv.DictReader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
            "assert [r['cost'] for r in rows]==['1.02','0.00'], [r['cost'] for r in rows]\n"
            "print(len(rows), sum(int(r['seconds']) for r in rows))\n"
            "for r in rows: print(repr(r['entry']), r['date_iso'], r['duration'], "
            "r['bytes_down'] or '-', r['bytes_up'] or '-')\n");
        // The JSON reader checks the costs and that the totals' count and seconds match the rows,
        // prints the same lines as the CSV reader, and then the totals' cost and time.
        const QString json =
            QStringLiteral("import json,sys\n"
                           "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                           "rows=d['rows']\n"
                           "assert [r['cost'] for r in rows]==[1.02,0.0], rows\n"
                           "assert d['totals']['count']==len(rows) and "
                           "d['totals']['seconds']==sum(r['seconds'] for r in rows)\n"
                           "print(len(rows), sum(r['seconds'] for r in rows))\n"
                           "for r in rows: print(repr(r['entry']), r['date_iso'], r['duration'], "
                           "r['bytes_down'] or '-', r['bytes_up'] or '-')\n"
                           "print('cost', d['totals']['cost'], 'time', d['totals']['time'])\n");
        QTest::newRow("csv by extension") << QStringList{QStringLiteral("usage.csv")} << csv;
        QTest::newRow("json by extension") << QStringList{QStringLiteral("usage.json")} << json;
        // A .txt name with --format json must give JSON regardless of the extension.
        QTest::newRow("json by --format")
            << QStringList{QStringLiteral("usage.txt"), QStringLiteral("--format"),
                           QStringLiteral("json")}
            << json;
    }
    void exportReadsBackWithStandardReaders()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reader);
        {
            auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
            QSqlQuery q(log->connection());
            // Three rows: 3/7/26 of 18 s with a comma, quotes, a line end and UTF-8 in its entry
            // name; 3/8/26 of 3654 s for Work; and 2/1/26, which the March filter leaves out.
            QVERIFY(q.exec(QStringLiteral(
                "insert into log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,waktua) "
                "values ('10:00:00','Local','Café, \"Home\"\nline two','0:0:17','3/7/26',0,'03',"
                "'26',18), ('11:00:00','Local','Work','0:1:0','3/8/26',0,'03','26',3654),"
                "('12:00:00','Local','Old','0:0:5','2/1/26',0,'02','26',6)")));
            // Work's price of 1.00: 3654 s is 3654 / 3600 = 1.015, shown 1.02; the first row has
            // no price and costs 0.00.
            QVERIFY(
                q.exec(QStringLiteral("insert into harga (entry,harga) values ('Work','1.00')")));
            // Traffic was counted for one of them only.
            QVERIFY(q.exec(QStringLiteral("insert into traffic (id,rx,tx) values (2,12345,678)")));
        }
        QProcess p;
        QProcessEnvironment env = programEnvironment(m_sim.path);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_dir->path());
        const QString file = m_dir->file(arguments.first());
        QStringList args{QStringLiteral("--export"), file,
                         QStringLiteral("--month"),  QStringLiteral("3"),
                         QStringLiteral("--year"),   QStringLiteral("2026")};
        // The row's extra arguments, such as --format json, go after the month and year.
        args << arguments.mid(1);
        p.start(QStringLiteral(DIALTALLY_BIN), args);
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());

        QProcess python;
        // The exported file is passed to the Python script as its first argument.
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), reader, file});
        QVERIFY(python.waitForFinished(30000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QStringList lines =
            QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Two March rows, 18 + 3654 = 3672 s.
        QCOMPARE(lines.value(0), QStringLiteral("2 3672")); // March only, as the report lists
        // The export lists the later day first: Work on 2026-03-08.
        QCOMPARE(lines.value(1), QStringLiteral("'Work' 2026-03-08 0:1:0 12345 678"));
        // repr shows the entry's line end as \n, with the double quotes kept inside single quotes.
        QCOMPARE(lines.value(2),
                 QStringLiteral("'Café, \"Home\"\\nline two' 2026-03-07 0:0:17 - -"));
        if (lines.size() > 3) // JSON: the report's totals
            QCOMPARE(lines.value(3), QStringLiteral("cost 1.02 time 1:1:12"));
    }

private:
    // The program run to its end with arguments: its exit status (-1 when it did not end
    // normally), and what it wrote.
    int run(const QStringList& arguments, QByteArray* out = nullptr, QByteArray* err = nullptr)
    {
        // Started through launch, so in the test folder with the simulated service; standard
        // output and error are kept only where a pointer is given.
        QProcess p;
        launch(p, arguments);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        if (err)
            *err = p.readAllStandardError();
        return p.exitCode();
    }
    // A row of entry of day at time, as another program may write it (no start kept): its id.
    qint64 insertRowOf(const QString& entry, int seconds, QDate day, const QString& time)
    {
        // Opens the log for this one insert and closes it on return, so no handle stays open for
        // the program to wait on.
        auto log = LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{});
        if (!log)
            return -1;
        QSqlQuery q(log->connection());
        // The day is stored as tanggal "M/d/yy", bulan "MM" and tahun "yy": 2026-03-07 gives
        // "3/7/26", "03" and "26"; Duration is olahwaktu of the seconds.
        if (!execWith(q,
                      QStringLiteral("INSERT INTO log (Usera, Entry, waktu, tanggal, bulan, tahun, "
                                     "waktua, Duration) VALUES ('Local', ?, ?, ?, ?, ?, ?, ?)"),
                      {entry, time, day.toString(QStringLiteral("M/d/yy")),
                       day.toString(QStringLiteral("MM")), day.toString(QStringLiteral("yy")),
                       seconds, olahwaktu(seconds)}))
            return -1;
        // The new row's id, for traffic rows that refer to it.
        return q.lastInsertId().toLongLong();
    }

    // A row of entry today, of seconds, as another program may write it (no start kept): its
    // id.
    qint64 insertTodaysRow(const QString& entry, int seconds)
    {
        auto log = LogDatabase::open(m_dir->file(QStringLiteral("config/log.db")), IgnoredError{});
        if (!log)
            return -1;
        const QDate today = QDate::currentDate();
        QSqlQuery q(log->connection());
        // Like insertRowOf but without a time of day or Duration, only today's date fields and the
        // seconds.
        if (!execWith(
                q,
                QStringLiteral("INSERT INTO log (Usera, Entry, tanggal, bulan, tahun, waktua) "
                               "VALUES ('Local', ?, ?, ?, ?, ?)"),
                {entry, today.toString(QStringLiteral("M/d/yy")),
                 today.toString(QStringLiteral("MM")), today.toString(QStringLiteral("yy")),
                 seconds}))
            return -1;
        return q.lastInsertId().toLongLong();
    }

    // Made in init and released in cleanup; every path in a test goes through it.
    std::unique_ptr<TempWorkdir> m_dir;
    // The simulation file's path is what programEnvironment puts in DIALTALLY_RAS.
    SimFile m_sim;
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
