// The once-a-second poll over whole connections, checked in the log database.
#include "connectionrecords.h"
#include "duration.h"
#include "logdatabase.h"
#include "pendingstore.h"
#include "simras.h"
#include "testsupport.h"
#include "tracker.h"
#include "traffic.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <sys/stat.h>

namespace {

// A tracker on a simulated service and a real log in a temporary folder.
struct Rig {
    SimFile sim;
    SharedState state;
    FixedClock clock;
    std::unique_ptr<LogDatabase> log;
    std::unique_ptr<TDialUp> probe;
    std::unique_ptr<ConnectionRecords> records;
    std::unique_ptr<ConnectionTracker> tracker;
    QStringList shown;
    int promotionReloads = 0;

    explicit Rig(const QString& simPath)
        : sim{simPath, {}}
    {
        log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        probe = std::make_unique<TDialUp>(std::make_unique<ras::SimRasApi>(simPath));
        records = std::make_unique<ConnectionRecords>(*log, state, clock);
        tracker = std::make_unique<ConnectionTracker>(state, *probe, *records, clock);
        QObject::connect(tracker.get(), &ConnectionTracker::onlineEntryShown,
                         [this](const QString& text) { shown << text; });
        QObject::connect(tracker.get(), &ConnectionTracker::promotionReloadRequested,
                         [this] { ++promotionReloads; });
    }

    void online(const QByteArray& entry = "Home ISP", int state = 8192)
    {
        sim.clear();
        sim.conn(1, state, entry);
        sim.rewrite();
    }
    void offline()
    {
        sim.clear();
        sim.rewrite();
    }
    // n polls a second apart.
    void polls(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.tick();
            tracker->poll();
        }
    }
    // Entry, Duration and waktua of every row, oldest first.
    QList<QVariantList> rows() const
    {
        return selectRows(log->connection(),
                          QStringLiteral("SELECT Entry,Duration,waktua FROM log ORDER BY id"));
    }
};

QVariantList row(const char* entry, const char* duration, int seconds)
{
    return {QString::fromUtf8(entry), QString::fromLatin1(duration), seconds};
}

// Counts the writes that reach the log.
struct WriteCounter {
    int count = 0;
    explicit WriteCounter(ConnectionRecords& records)
    {
        QObject::connect(&records, &ConnectionRecords::written, [this] { ++count; });
    }
};

} // namespace

class TestTracker : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<TempWorkdir>();
        m_rig = std::make_unique<Rig>(m_dir->file(QStringLiteral("dialup.sim")));
    }
    void cleanup()
    {
        m_rig.reset();
        m_dir.reset();
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0:0:0");
        QTest::newRow("59") << qint64(59) << QStringLiteral("0:0:59");
        QTest::newRow("60") << qint64(60) << QStringLiteral("0:1:0");
        QTest::newRow("125") << qint64(125) << QStringLiteral("0:2:5");
        QTest::newRow("3599") << qint64(3599) << QStringLiteral("0:59:59");
        QTest::newRow("3600") << qint64(3600) << QStringLiteral("1:0:0");
        QTest::newRow("3725") << qint64(3725) << QStringLiteral("1:2:5");
        QTest::newRow("100 hours") << qint64(360000) << QStringLiteral("100:0:0");
    }
    void durationText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(olahwaktu(seconds), text);
    }

    void idlePollsWriteNothing()
    {
        m_rig->polls(3);
        QVERIFY(m_rig->rows().isEmpty());
        QCOMPARE(m_rig->shown.last(), QStringLiteral("No online entry"));
        QCOMPARE(m_rig->state.OnlineEntry, QStringLiteral("--"));
        QCOMPARE(m_rig->state.DurationText, QStringLiteral("0:0:0"));
        QCOMPARE(m_rig->promotionReloads, 0);
    }

    // N connected polls then a hang-up: the row's final duration and seconds, and the writes.
    void wholeConnection_data()
    {
        QTest::addColumn<int>("polls");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<int>("writes");
        // The row's duration text is that of its seconds, after its last rewrite too.
        QTest::newRow("one poll") << 1 << QStringLiteral("0:0:1") << 2;
        QTest::newRow("59 polls") << 59 << QStringLiteral("0:0:59") << 2;
        QTest::newRow("60 polls") << 60 << QStringLiteral("0:1:0") << 2;
        QTest::newRow("61 polls") << 61 << QStringLiteral("0:1:1") << 3;
        QTest::newRow("125 polls") << 125 << QStringLiteral("0:2:5") << 4;
    }
    void wholeConnection()
    {
        QFETCH(int, polls);
        QFETCH(QString, duration);
        QFETCH(int, writes);
        WriteCounter counter(*m_rig->records);
        m_rig->online();
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:0", 0)}));
        QCOMPARE(m_rig->shown.last(), QStringLiteral("Home ISP"));
        m_rig->polls(polls - 1);
        QCOMPARE(m_rig->state.Recording, 1);
        QCOMPARE(m_rig->state.OnlineSeconds, polls);
        m_rig->offline();
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(),
                 (QList<QVariantList>{{QStringLiteral("Home ISP"), duration, polls}}));
        QCOMPARE(counter.count, writes);
        QCOMPARE(m_rig->state.Recording, 0);
        QCOMPARE(m_rig->state.OnlineSeconds, 0);
        QCOMPARE(m_rig->state.LogUser, QString());
        QCOMPARE(m_rig->shown.last(), QStringLiteral("No online entry"));
        QCOMPARE(m_rig->promotionReloads, 1);
    }

    void rowIsRewrittenEveryMinute()
    {
        m_rig->online();
        m_rig->polls(61); // the 61st poll finds 60 counted seconds
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:1:0", 60)}));
        m_rig->polls(59);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:1:0", 60)}));
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:2:0", 120)}));
    }

    // Seconds come from the steady clock, not from the polls: polls held back (the program
    // stopped, busy, a machine suspended with the link up) lose no second, the first poll after
    // them writes the row with every second, and the minute's rewrite comes at the first poll
    // at or past it; polls a little early or late count the seconds they are at.
    void aStallLosesNoSecond_data()
    {
        QTest::addColumn<int>("before"); // polls a second apart, then a stall of
        QTest::addColumn<int>("stall");  // seconds without a poll, then
        QTest::addColumn<int>("after");  // polls a second apart
        QTest::addColumn<int>("writes");
        // 10 s, 15 s stopped, 10 s: 35 s, as the wall clock had it.
        QTest::newRow("15 s stopped mid-connection") << 10 << 15 << 10 << 3;
        QTest::newRow("across a whole minute") << 50 << 30 << 5 << 3;
        QTest::newRow("across two minutes") << 30 << 150 << 70 << 4;
        QTest::newRow("a second late") << 20 << 1 << 20 << 3;
    }
    void aStallLosesNoSecond()
    {
        QFETCH(int, before);
        QFETCH(int, stall);
        QFETCH(int, after);
        QFETCH(int, writes);
        WriteCounter counter(*m_rig->records);
        m_rig->online();
        m_rig->polls(before);
        m_rig->clock.tick(stall);
        m_rig->polls(1); // the first poll after it writes every second
        const int atStall = before + stall;
        QCOMPARE(m_rig->rows(),
                 (QList<QVariantList>{{QStringLiteral("Home ISP"), olahwaktu(atStall), atStall}}));
        QCOMPARE(m_rig->state.DurationText, olahwaktu(atStall));
        m_rig->polls(after - 1);
        m_rig->offline();
        m_rig->polls(1);
        const int seconds = before + stall + after;
        QCOMPARE(m_rig->rows(),
                 (QList<QVariantList>{{QStringLiteral("Home ISP"), olahwaktu(seconds), seconds}}));
        QCOMPARE(counter.count, writes);
    }
    void pollsEarlyOrLateCountTheirSeconds()
    {
        m_rig->online();
        // A minute of polls coming 40 ms early or late by turns, as timers fire.
        for (int i = 0; i < 61; ++i) {
            m_rig->clock.steady += i % 2 ? -40 : 40;
            m_rig->polls(1);
            m_rig->clock.steady -= i % 2 ? -40 : 40;
        }
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:1:0", 60)}));
        QCOMPARE(m_rig->state.OnlineSeconds, 61);
    }

    void eachConnectionGetsItsOwnRow()
    {
        m_rig->online("First");
        m_rig->polls(3);
        m_rig->offline();
        m_rig->polls(2);
        m_rig->online("Second");
        m_rig->polls(2);
        m_rig->offline();
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(),
                 (QList<QVariantList>{row("First", "0:0:3", 3), row("Second", "0:0:2", 2)}));
        QCOMPARE(m_rig->promotionReloads, 2);
    }

    void dialingIsNotConnected()
    {
        m_rig->online("Home ISP", 5); // still authenticating
        m_rig->polls(4);
        QVERIFY(m_rig->rows().isEmpty());
        QCOMPARE(m_rig->shown.last(), QStringLiteral("No online entry"));
        // An error text counts as not connected whatever the state says.
        m_rig->sim.clear();
        m_rig->sim.conn(1, 8192, "Home ISP", 691).raw("errortext\t691\tAccess denied").rewrite();
        m_rig->polls(2);
        QVERIFY(m_rig->rows().isEmpty());
        QCOMPARE(m_rig->state.OnlineStatus, QStringLiteral("Access denied"));
    }

    // Two connections at once (two modems, a second connection coming up): each is counted
    // on its own, with its own row, seconds and traffic, whichever is listed last; the one
    // connected first is the one shown.
    void connectionsAtOnceAreCountedApart()
    {
        auto both = [&](const QByteArray& a, const QByteArray& b) {
            m_rig->sim.clear();
            if (!a.isEmpty())
                m_rig->sim.raw(a);
            if (!b.isEmpty())
                m_rig->sim.raw(b);
            m_rig->sim.rewrite();
            m_rig->polls(1);
        };
        const QByteArray up = "conn\t1\t8192\t0\tUp\tmodem\tModem A\t";
        both(up + "100\t10", "conn\t2\t2\t0\tSecond\tmodem\tModem B\t0\t0");
        both(up + "300\t30", "conn\t2\t2\t0\tSecond\tmodem\tModem B\t50\t5");
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Up", "0:0:0", 0)}));
        QCOMPARE(m_rig->shown.last(), QStringLiteral("Up"));
        // The second connects: its own row; the first goes on counting in its own.
        for (int i = 0; i < 3; ++i)
            both("conn\t2\t8192\t0\tSecond\tmodem\tModem B\t" + QByteArray::number(100 * (i + 1)) +
                     "\t10",
                 up + QByteArray::number(400 + 100 * i) + "\t40");
        QCOMPARE(m_rig->shown.last(), QStringLiteral("Up"));
        QCOMPARE(m_rig->state.OnlineSeconds, 5);
        // The first hangs up: its row holds its own five seconds; the second goes on.
        both("conn\t2\t8192\t0\tSecond\tmodem\tModem B\t400\t10", {});
        QCOMPARE(m_rig->shown.last(), QStringLiteral("Second"));
        QCOMPARE(m_rig->state.OnlineSeconds, 4);
        m_rig->offline();
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(),
                 (QList<QVariantList>{row("Up", "0:0:5", 5), row("Second", "0:0:4", 4)}));
        // Each row's own traffic: the first from its first reading (it was up before the
        // program started), the second from zero (it came up while the program ran).
        QCOMPARE(selectRows(m_rig->log->connection(),
                            QStringLiteral("SELECT rx, tx FROM traffic ORDER BY id")),
                 (QList<QVariantList>{{500, 30}, {400, 10}}));
    }

    // A plan's limit asks the service to end every connection of its entry (any case), no
    // other; the next poll finds them gone and their rows end with the seconds counted.
    void hangUpEndsTheEntrysConnections()
    {
        m_rig->sim.clear();
        m_rig->sim.raw("conn\t1\t8192\t0\tHome ISP\tmodem\tModem A");
        m_rig->sim.raw("conn\t2\t8192\t0\tWork\tmodem\tModem B");
        m_rig->sim.rewrite();
        m_rig->polls(4);
        QString error;
        QCOMPARE(m_rig->tracker->hangUp(QStringLiteral("nobody"), error), 0);
        QVERIFY(error.isEmpty());
        QCOMPARE(m_rig->tracker->hangUp(QStringLiteral("home isp"), error), 1);
        QVERIFY(error.isEmpty());
        m_rig->polls(2); // the file still lists it: ended all the same
        QCOMPARE(m_rig->shown.last(), QStringLiteral("Work"));
        QCOMPARE(m_rig->rows().first(), row("Home ISP", "0:0:4", 4));
        QCOMPARE(m_rig->state.OnlineSeconds, 6); // the other goes on
        // Asked again, the service no longer knows it: said, nothing hung up.
        m_rig->polls(1);
        QCOMPARE(m_rig->tracker->hangUp(QStringLiteral("Home ISP"), error), 0);
        // Listed again once the file let it go: a new connection under the same handle.
        m_rig->sim.clear();
        m_rig->sim.rewrite();
        m_rig->polls(1);
        m_rig->online();
        m_rig->polls(3);
        QCOMPARE(m_rig->rows().size(), 3);
    }

    void renamedEntryKeepsTheRow()
    {
        m_rig->online("First");
        m_rig->polls(2);
        m_rig->online("Redialled");
        m_rig->polls(2);
        m_rig->offline();
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("First", "0:0:4", 4)}));
    }

    void connectionUpBeforeTheProgramCountsFromTheFirstPoll()
    {
        m_rig->online();
        QCOMPARE(m_rig->state.Recording, 0);
        m_rig->polls(5);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:0", 0)}));
        QCOMPARE(m_rig->state.OnlineSeconds, 5);
    }

    void finishRewritesOnceAndStops()
    {
        m_rig->online();
        m_rig->polls(10);
        WriteCounter counter(*m_rig->records);
        m_rig->tracker->finish();
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:10", 10)}));
        QCOMPARE(m_rig->state.Recording, 0);
        m_rig->tracker->finish(); // a second end request writes nothing more
        QCOMPARE(counter.count, 1);
    }

    void checkpointKeepsRecording()
    {
        m_rig->online();
        m_rig->polls(10);
        m_rig->tracker->checkpoint();
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:10", 10)}));
        QCOMPARE(m_rig->state.Recording, 1);
        m_rig->polls(5);
        m_rig->offline();
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:15", 15)}));
    }

    void unreachableServiceEndsTheRecording()
    {
        m_rig->online();
        m_rig->polls(3);
        m_rig->sim.raw("fail\tconnections\t5").rewrite();
        m_rig->polls(1);
        QCOMPARE(m_rig->state.Recording, 0);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:3", 3)}));
    }

    // Once ended, the tracker records nothing more, not even a poll that was already due.
    void noPollRecordsAfterTheEnd()
    {
        m_rig->online();
        m_rig->polls(3);
        m_rig->tracker->finish();
        m_rig->polls(2);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:3", 3)}));
        m_rig->tracker->checkpoint();
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:3", 3)}));
    }

    // A log that cannot take the connection's row for a while: the count goes on, the row is
    // written at the first poll after the fault with the time so far, and holds the full time
    // at the hang-up. The fault is told once, and its end too.
    void rowIsWrittenOnceTheLogTakesIt_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("writes refused (disk full)") << QStringLiteral("refused");
        QTest::newRow("locked by another program") << QStringLiteral("locked");
    }
    void rowIsWrittenOnceTheLogTakesIt()
    {
        QFETCH(QString, fault);
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), fault);
        other.setDatabaseName(QStringLiteral("config/log.db"));
        QVERIFY(other.open());
        QSqlQuery q(other);
        if (fault == QLatin1String("refused"))
            QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON log "
                                          "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); "
                                          "END")));
        else
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QSignalSpy told(m_rig->records.get(), &ConnectionRecords::problemChanged);

        m_rig->online();
        m_rig->polls(4);
        QVERIFY(!m_rig->records->problem().isEmpty());
        QCOMPARE(m_rig->state.OnlineSeconds, 4);
        QCOMPARE(m_rig->state.Recording, 1);

        if (fault == QLatin1String("refused"))
            QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse")));
        else
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
        m_rig->polls(1);
        QVERIFY(m_rig->records->problem().isEmpty());
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:4", 4)}));
        m_rig->polls(2);
        m_rig->offline();
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:7", 7)}));
        QCOMPARE(told.size(), 2);
        QVERIFY(!told[0][0].toString().isEmpty());
        QVERIFY(told[1][0].toString().isEmpty());
        q.finish();
        other.close();
        other = {};
        QSqlDatabase::removeDatabase(fault);
    }

    // A connection that ended while the log could not be written is written at a later poll.
    void anEndedConnectionIsWrittenLater()
    {
        m_rig->online();
        m_rig->polls(3);
        // Another program's doing: the log refuses rewrites for a while.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(QStringLiteral("config/log.db"));
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON log "
                                      "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
        m_rig->offline();
        m_rig->polls(2);
        const QString rows = QStringLiteral("SELECT Entry,Duration,waktua FROM log ORDER BY id");
        QCOMPARE(selectRows(other, rows), (QList<QVariantList>{row("Home ISP", "0:0:0", 0)}));
        QVERIFY(m_rig->records->hasPending());
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse")));
        m_rig->polls(1);
        QCOMPARE(selectRows(other, rows), (QList<QVariantList>{row("Home ISP", "0:0:3", 3)}));
        q.finish();
        other.close();
        other = {};
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // A trigger another program adds while a connection is recorded, changing or removing the
    // row as it is written, and only for some values (the log's check when it is opened again
    // passes them): each such write is undone and said, the seconds wait, and the row has the
    // connection's whole time once the log keeps what it is given again.
    void aRowChangedAsItIsWrittenWaits_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("seconds capped")
            << QStringLiteral("CREATE TRIGGER odd AFTER UPDATE ON log "
                              "WHEN NEW.waktua BETWEEN 3 AND 5 "
                              "BEGIN UPDATE log SET waktua = 2 WHERE id = NEW.id; END");
        QTest::newRow("row deleted once rewritten")
            << QStringLiteral("CREATE TRIGGER odd AFTER UPDATE ON log WHEN NEW.waktua = 5 "
                              "BEGIN DELETE FROM log WHERE id = NEW.id; END");
    }
    void aRowChangedAsItIsWrittenWaits()
    {
        QFETCH(QString, trigger);
        m_rig->online();
        m_rig->polls(2);
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(QStringLiteral("config/log.db"));
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec(trigger));
        m_rig->polls(3);
        m_rig->offline();
        m_rig->polls(1);
        QVERIFY2(m_rig->records->problem().contains(QStringLiteral("trigger")),
                 qPrintable(m_rig->records->problem()));
        QVERIFY(m_rig->records->hasPending());
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER odd")));
        m_rig->polls(1);
        QVERIFY(m_rig->records->problem().isEmpty());
        QVERIFY(!m_rig->records->hasPending());
        const QString rows = QStringLiteral("SELECT Entry,Duration,waktua FROM log ORDER BY id");
        QCOMPARE(selectRows(other, rows), (QList<QVariantList>{row("Home ISP", "0:0:5", 5)}));
        q.finish();
        other.close();
        other = {};
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // A service that lists one connection twice: one connection, a second a poll.
    void aConnectionListedTwiceCountsOnce()
    {
        m_rig->sim.clear();
        m_rig->sim.conn(1, 8192, "Home ISP").conn(1, 8192, "Home ISP").rewrite();
        m_rig->polls(5);
        QCOMPARE(m_rig->state.OnlineSeconds, 5);
        m_rig->offline();
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:5", 5)}));
    }

    // What the pending file beside the log holds at a start: a sound row is written once; a
    // damaged or unreadable file or a row no connection can have is said, left out and kept
    // aside, never deleted; something that is not a plain file there is never opened (a FIFO
    // would block), written through (a link to another file) nor removed.
    void pendingFileIsCheckedAtTheStart_data()
    {
        // "fifo", "folder", "link" (to a file elsewhere), "unreadable", or the file's bytes
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("rows"); // written to the log
        QTest::addColumn<QString>("said");
        const auto record = [](qint64 seconds, const char* tanggal, bool seal) {
            QJsonObject o{{QStringLiteral("waktu"), QStringLiteral("10:00:00")},
                          {QStringLiteral("usera"), QStringLiteral("Local")},
                          {QStringLiteral("entry"), QStringLiteral("Home ISP")},
                          {QStringLiteral("tanggal"), QLatin1String(tanggal)},
                          {QStringLiteral("bulan"), QStringLiteral("03")},
                          {QStringLiteral("tahun"), QStringLiteral("26")},
                          {QStringLiteral("speed"), 0},
                          {QStringLiteral("waktua"), seconds},
                          {QStringLiteral("down"), -1},
                          {QStringLiteral("up"), -1},
                          {QStringLiteral("id"), -1},
                          {QStringLiteral("started"), QString()}};
            if (seal)
                o = PendingStore::sealed(o);
            return QJsonDocument(QJsonObject{{QStringLiteral("rows"), QJsonArray{o}}}).toJson();
        };
        QTest::newRow("a sound row") << record(42, "3/7/26", true) << 1 << QString();
        QTest::newRow("cut short")
            << record(42, "3/7/26", true).left(60) << 0 << QStringLiteral("is damaged");
        QTest::newRow("random bytes")
            << QByteArray("\x93\x11zz\x00\x01", 6) << 0 << QStringLiteral("is damaged");
        QTest::newRow("empty") << QByteArray() << 0 << QStringLiteral("is damaged");
        QTest::newRow("a changed row")
            << record(42, "3/7/26", false) << 0 << QStringLiteral("its checksum does not match");
        QTest::newRow("negative seconds")
            << record(-100000, "3/7/26", true) << 0 << QStringLiteral("-100000 seconds");
        QTest::newRow("absurd seconds")
            << record(qint64(1) << 62, "3/7/26", true) << 0 << QStringLiteral("seconds");
        QTest::newRow("a date no one wrote")
            << record(42, "garbage", true) << 0 << QStringLiteral("the date \"garbage\"");
        QTest::newRow("a folder") << QByteArray("folder") << 0
                                  << QStringLiteral("is not a plain file");
        QTest::newRow("a FIFO") << QByteArray("fifo") << 0 << QStringLiteral("is not a plain file");
        QTest::newRow("a symbolic link to another file")
            << QByteArray("link") << 0 << QStringLiteral("is a symbolic link");
        QTest::newRow("unreadable")
            << QByteArray("unreadable") << 0 << QStringLiteral("cannot be read");
    }
    void pendingFileIsCheckedAtTheStart()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, rows);
        QFETCH(QString, said);
        m_rig.reset();
        const QString pending = QStringLiteral("config/log.db.pending");
        const QString elsewhere = m_dir->file(QStringLiteral("someone else's file"));
        const bool special = content == "folder" || content == "fifo" || content == "link";
        if (content == "folder") {
            QVERIFY(QDir().mkpath(pending));
        } else if (content == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(pending).constData(), 0600), 0);
        } else if (content == "link") {
            writeFile(elsewhere, "not the program's");
            QVERIFY(QFile::link(elsewhere, pending));
        } else if (content == "unreadable") {
            writeFile(pending, "rows no one may read");
            QFile::setPermissions(pending, {});
            if (QFile(pending).open(QIODevice::ReadOnly)) // root reads it all the same
                QSKIP("this user reads a file that has no read permission (root)");
        } else {
            writeFile(pending, content);
        }
        QStringList warnings;
        static QStringList* sink = nullptr;
        sink = &warnings;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { *sink << text; });
        m_rig = std::make_unique<Rig>(m_dir->file(QStringLiteral("dialup.sim")));
        m_rig->polls(1); // writes what waits
        qInstallMessageHandler(previous);
        QCOMPARE(m_rig->rows().size(), rows);
        if (rows)
            QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:42", 42)}));
        const QString all = warnings.join(QLatin1Char('\n'));
        QVERIFY2(said.isEmpty() ? warnings.isEmpty() : all.contains(said), qPrintable(all));
        if (!special && !said.isEmpty()) {
            // Kept aside as it was, for whoever wants to look.
            const QStringList aside = QDir(QStringLiteral("config"))
                                          .entryList({QStringLiteral("log.db.pending.damaged-*")});
            QCOMPARE(aside.size(), 1);
            QFile kept(QStringLiteral("config/") + aside.first());
            if (content == "unreadable")
                QVERIFY(kept.setPermissions(QFile::ReadOwner));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), content == "unreadable" ? "rows no one may read" : content);
        }
        // A later connection that must wait (the log refuses it) is kept where it can be:
        // beside the log, else, with something else in the way there, in the state folder.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(QStringLiteral("config/log.db"));
        QVERIFY(other.open());
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON log "
                                      "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
        m_rig->online("Later");
        m_rig->polls(2);
        QVERIFY(m_rig->records->hasPending());
        const QString keptIn = m_rig->records->keptIn();
        if (special)
            QVERIFY2(keptIn.startsWith(m_dir->file(QStringLiteral("state/dialtally/pending-"))),
                     qPrintable(keptIn));
        else
            QCOMPARE(keptIn, pending);
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse")));
        m_rig->polls(1);
        QVERIFY(!m_rig->records->hasPending());
        QVERIFY(!QFile::exists(keptIn) || QFileInfo(keptIn).isDir() || !QFileInfo(keptIn).isFile());
        if (content == "link") { // the link and what it points to, as they were
            QVERIFY(QFileInfo(pending).isSymLink());
            QFile other(elsewhere);
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), QByteArray("not the program's"));
        }
        q.finish();
        other.close();
        other = {};
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // The log deleted while a connection is recorded is created again and gets the row with
    // the connection's full time.
    void deletedLogIsCreatedAgain()
    {
        m_rig->online();
        m_rig->polls(5);
        QVERIFY(QFile::remove(QStringLiteral("config/log.db")));
        m_rig->offline();
        m_rig->polls(1);
        QVERIFY(QFile::exists(QStringLiteral("config/log.db")));
        QCOMPARE(m_rig->rows(), (QList<QVariantList>{row("Home ISP", "0:0:5", 5)}));
    }

    // The log replaced by another copy of it while a connection is recorded (a backup put
    // back): the rewrite leaves the copy's rows alone and writes the connection's row anew.
    void replacedLogKeepsItsRows_data()
    {
        QTest::addColumn<bool>("sameFile");
        QTest::newRow("copied over the file") << true;
        QTest::newRow("moved into its place") << false;
    }
    void replacedLogKeepsItsRows()
    {
        QFETCH(bool, sameFile);
        {
            auto backup = LogDatabase::open(QStringLiteral("backup.db"), IgnoredError{});
            insertLogRows(backup->connection(), {{"Backup", "01", "26", 3600, "1:0:0"}});
        }
        m_rig->online();
        m_rig->polls(3); // this connection's row has id 1, as the backup's has
        if (sameFile) {
            QFile backup(QStringLiteral("backup.db"));
            QVERIFY(backup.open(QIODevice::ReadOnly));
            QFile log(QStringLiteral("config/log.db"));
            QVERIFY(log.open(QIODevice::ReadWrite));
            QVERIFY(log.resize(0));
            QVERIFY(log.write(backup.readAll()) > 0);
        } else {
            QVERIFY(QFile::remove(QStringLiteral("config/log.db")));
            QVERIFY(QFile::rename(QStringLiteral("backup.db"), QStringLiteral("config/log.db")));
        }
        m_rig->polls(58); // the rewrite at 60 seconds
        m_rig->offline();
        m_rig->polls(1);
        QCOMPARE(m_rig->rows(),
                 (QList<QVariantList>{row("Backup", "1:0:0", 3600), row("Home ISP", "0:1:1", 61)}));
    }

    // The interface's counters, one reading a poll ("HANDLE RX TX", or "-" for no reading),
    // then the hang-up: the traffic stored beside the row, and shown while online with its
    // speed (the bytes of the last five polls at most, a second).
    void trafficOfAConnection_data()
    {
        QTest::addColumn<QByteArrayList>("readings");
        QTest::addColumn<QVariantList>("stored"); // rx, tx; empty for no traffic row
        QTest::addColumn<QString>("tip");         // the tray tip at the last connected poll
        QTest::newRow("counters growing")
            << QByteArrayList{"1 100 10", "1 600 50", "1 1600 70"} << QVariantList{1500, 60}
            << QStringLiteral(
                   "Dialtally \u2014 Home ISP 0:0:2, 1.5 kB down (750 B/s), 60 B up (30 B/s)");
        QTest::newRow("counters made anew mid-connection")
            << QByteArrayList{"1 1000 100", "1 3000 300", "1 500 50", "1 800 80"}
            << QVariantList{2800, 280}
            << QStringLiteral(
                   "Dialtally \u2014 Home ISP 0:0:3, 2.8 kB down (933 B/s), 280 B up (93 B/s)");
        QTest::newRow("interface gone for a while")
            << QByteArrayList{"1 100 10", "1 600 60", "-", "1 900 90"} << QVariantList{800, 80}
            << QStringLiteral(
                   "Dialtally \u2014 Home ISP 0:0:3, 800 B down (267 B/s), 80 B up (27 B/s)");
        QTest::newRow("another handle is another connection, counted from zero")
            << QByteArrayList{"1 100 10", "2 5000 500", "2 5400 540"} << QVariantList{5400, 540}
            << QStringLiteral(
                   "Dialtally \u2014 Home ISP 0:0:1, 5.4 kB down (400 B/s), 540 B up (40 B/s)");
        QTest::newRow("up after the program started: counted from zero")
            << QByteArrayList{"off", "1 300 30", "1 800 80"} << QVariantList{800, 80}
            << QStringLiteral(
                   "Dialtally \u2014 Home ISP 0:0:1, 800 B down (500 B/s), 80 B up (50 B/s)");
        QTest::newRow("no counters") << QByteArrayList{"-", "-"} << QVariantList{}
                                     << QStringLiteral("Dialtally \u2014 Home ISP 0:0:1");
        QTest::newRow("counted from the first reading on")
            << QByteArrayList{"-", "1 7000000 1000", "1 19300000 1101000"}
            << QVariantList{12300000, 1100000}
            << QStringLiteral(
                   "Dialtally \u2014 Home ISP 0:0:2, 12.3 MB down (12.3 MB/s), 1.1 MB up "
                   "(1.1 MB/s)");
    }
    void trafficOfAConnection()
    {
        QFETCH(QByteArrayList, readings);
        QFETCH(QVariantList, stored);
        QFETCH(QString, tip);
        for (const QByteArray& reading : readings) {
            const QByteArrayList f = reading.split(' ');
            m_rig->sim.clear();
            if (reading == "off") {
                m_rig->sim.rewrite();
                m_rig->polls(1);
                continue;
            }
            const QByteArray handle = f.size() == 3 ? f[0] : "1";
            QByteArray line = "conn\t" + handle + "\t8192\t0\tHome ISP\tmodem\tTest Modem";
            if (f.size() == 3)
                line += '\t' + f[1] + '\t' + f[2];
            m_rig->sim.raw(line).rewrite();
            m_rig->polls(1);
        }
        QCOMPARE(trayTipText(m_rig->state, {}, QLocale::c()), tip);
        m_rig->offline();
        m_rig->polls(1);
        QCOMPARE(m_rig->state.trafficDown, -1);
        const auto traffic = selectRows(
            m_rig->log->connection(), QStringLiteral("SELECT rx, tx FROM traffic t JOIN log l "
                                                     "ON l.id = t.id ORDER BY l.id DESC LIMIT 1"));
        QCOMPARE(traffic, stored.isEmpty() ? QList<QVariantList>{} : QList<QVariantList>{stored});
    }

    // The speed is the bytes of the last polls (five at most) a second, rounded half up; a poll
    // without counts starts it again; ten minutes of polls are kept in a ring that wraps.
    void speedOverTheLastPolls()
    {
        TrafficRate rate;
        QCOMPARE(rate.downPerSecond(), -1);
        rate.add(0, 0);
        QCOMPARE(rate.downPerSecond(), -1); // one poll: no speed yet
        rate.add(1001, 3);
        QCOMPARE(rate.downPerSecond(), 1001);
        QCOMPARE(rate.upPerSecond(), 3);
        for (std::int64_t i = 2; i <= 7; ++i)
            rate.add(i * 1000, i * 2);
        // The last five polls: 2000 .. 7000 bytes down, 4 .. 14 up.
        QCOMPARE(rate.downPerSecond(), 1000);
        QCOMPARE(rate.upPerSecond(), 2);
        QCOMPARE(rate.downPerSecond(1), 1000);
        rate.add(-1, -1);
        QCOMPARE(rate.downPerSecond(), -1);
        QCOMPARE(rate.size(), 0);
        for (std::int64_t i = 0; i < 2 * TrafficRate::kept + 3; ++i)
            rate.add(i * i, i);
        QCOMPARE(rate.size(), TrafficRate::kept);
        const std::int64_t last = 2 * TrafficRate::kept + 2;
        QCOMPARE(rate.downPerSecond(), (last * last - (last - 5) * (last - 5) + 2) / 5);
        QCOMPARE(rate.upPerSecond(TrafficRate::kept), 1); // the whole ring: 600 bytes in 600 s

        // The graph's ten minutes in spans of ten polls, oldest first: the full ring has them
        // all; a connection of 25 polls only its last two spans.
        std::vector<TrafficRate::Speed> spans = rate.history(60);
        QCOMPARE(spans.size(), std::size_t(60));
        QCOMPARE(spans.back().up, 1);
        QCOMPARE(spans.back().down, (last * last - (last - 10) * (last - 10) + 5) / 10);
        QCOMPARE(spans.front().down,
                 ((last - 590) * (last - 590) - (last - 600) * (last - 600) + 5) / 10);
        TrafficRate young;
        for (std::int64_t i = 0; i < 25; ++i)
            young.add(i * 100, 0);
        spans = young.history(60);
        QCOMPARE(spans[57].down, -1);
        QCOMPARE(spans[58].down, 100);
        QCOMPARE(spans[59].down, 100);
        QCOMPARE(spans[59].up, 0);
    }

    // Byte counts as people read them: powers of 1000, one decimal, rounded half up.
    void trafficText_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << 999ULL << QStringLiteral("999 B");
        QTest::newRow("kilobytes") << 1000ULL << QStringLiteral("1.0 kB");
        QTest::newRow("rounded half up") << 1250ULL << QStringLiteral("1.3 kB");
        QTest::newRow("rounds into the next unit") << 999950ULL << QStringLiteral("1.0 MB");
        QTest::newRow("stays below it") << 999949ULL << QStringLiteral("999.9 kB");
        QTest::newRow("gigabytes") << 4294967296ULL << QStringLiteral("4.3 GB");
        QTest::newRow("largest") << 18446744073709551615ULL << QStringLiteral("18.4 EB");
    }
    void trafficText()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, text);
        QCOMPARE(::trafficText(bytes), text);
    }

    // The live line and the tray's tip: the cost so far, rounded as every cost is shown, and
    // none where the entry has no price.
    void costOnTheLiveLine_data()
    {
        QTest::addColumn<qint64>("cost");
        QTest::addColumn<QString>("line");
        QTest::newRow("no price") << qint64(-1)
                                  << QStringLiteral("Home 0:1:5, 1.5 kB down, 500 B up");
        QTest::newRow("nothing yet")
            << qint64(0) << QStringLiteral("Home 0:1:5, 1.5 kB down, 500 B up, cost 0.00");
        QTest::newRow("half a cent rounds up")
            << qint64(12350) << QStringLiteral("Home 0:1:5, 1.5 kB down, 500 B up, cost 1.24");
        QTest::newRow("grouped") << qint64(12345670000)
                                 << QStringLiteral(
                                        "Home 0:1:5, 1.5 kB down, 500 B up, cost 1,234,567.00");
    }
    void costOnTheLiveLine()
    {
        QFETCH(qint64, cost);
        QFETCH(QString, line);
        SharedState state;
        state.Recording = 1;
        state.OnlineEntry = QStringLiteral("Home");
        state.DurationText = QStringLiteral("0:1:5");
        state.trafficDown = 1500;
        state.trafficUp = 500;
        state.runningCost = cost;
        QCOMPARE(onlineText(state, QLocale::c()), line);
        QCOMPARE(trayTipText(state, {}, QLocale::c()), QStringLiteral("Dialtally \u2014 ") + line);
        state.Recording = 0;
        QCOMPARE(trayTipText(state, QStringLiteral("p"), QLocale::c()),
                 QStringLiteral("Dialtally\np"));
    }

    void entryNamesCollectThroughTheProbe()
    {
        m_rig->sim.entry("A").entry("B").rewrite();
        m_rig->probe->GetEntries();
        m_rig->probe->GetEntries();
        QCOMPARE(m_rig->state.EntryNames, (QStringList{QStringLiteral("A"), QStringLiteral("B"),
                                                       QStringLiteral("A"), QStringLiteral("B")}));
    }

private:
    std::unique_ptr<TempWorkdir> m_dir;
    std::unique_ptr<Rig> m_rig;
};

QTEST_GUILESS_MAIN(TestTracker)
#include "tst_tracker.moc"
