// Connections recorded through the real tracker and log, whatever prices them: every second is
// written, the log refuses nothing, nothing is left waiting, and the row costs what pricing it
// alone gives, in the log and after a restart.
#include "charges.h"
#include "connectionrecords.h"
#include "duration.h"
#include "entryprice.h"
#include "logdatabase.h"
#include "logview.h"
#include "plan.h"
#include "planwatch.h"
#include "simras.h"
#include "testsupport.h"
#include "tracker.h"

#include <QtTest>

namespace {

// A clock the test moves: a second a poll, as the program's clock goes by.
class SteppingClock final : public Clock {
public:
    QDateTime at;
    qint64 steady = 0;
    QDateTime now() const override { return at; }
    qint64 steadyMsecs() const override { return steady; }
};

constexpr int pollsOnline = 80;
constexpr qint64 downPerPoll = 1000, upPerPoll = 500;
const QByteArray entryName = "Home ISP";
const QDate day(2026, 3, 4); // a Wednesday

// The entry's pricing as the user sets it: a cost per hour, a plan, a tariff (as its text);
// and a change made by another program while the connection is online.
struct Pricing {
    QString perHour = {};      // empty: none
    QStringList plan = {};     // name=value, as --plan takes them
    QString tariff = {};       // empty: none
    bool damaged = false;      // the tariff's text is one the program cannot read
    QString midwayTariff = {}; // set at the middle of the connection ("-": removed)
};

// The program's recording half on a simulated service: the log, the tracker and the rows.
struct Recorder {
    Recorder(SteppingClock& clock, SimFile sim)
        : clock(clock)
        , sim(std::move(sim))
    {}
    SteppingClock& clock;
    SimFile sim;
    std::unique_ptr<LogDatabase> log =
        LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    SharedState state;
    TDialUp probe{std::make_unique<ras::SimRasApi>(sim.path)};
    ConnectionRecords records{*log, state, clock};
    ConnectionTracker tracker{state, probe, records, clock};

    // One poll with the connection up, its counters at poll n's.
    void pollOnline(int n)
    {
        sim.clear();
        sim.raw("conn\t1\t8192\t0\t" + entryName + "\tmodem\tM\t" +
                QByteArray::number((n + 1) * downPerPoll) + '\t' +
                QByteArray::number((n + 1) * upPerPoll));
        sim.rewrite();
        clock.steady += 1000;
        tracker.poll();
    }
    void pollOffline()
    {
        sim.clear();
        sim.rewrite();
        clock.steady += 1000;
        tracker.poll();
    }
};

} // namespace

Q_DECLARE_METATYPE(Pricing)

class TestRecording : public QObject {
    Q_OBJECT

private:
    // The log a second program opens beside the recorder (the command line, another copy).
    static std::unique_ptr<LogDatabase> openLog()
    {
        return LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
    }

    static void apply(const QSqlDatabase& db, const Pricing& pricing)
    {
        QString error;
        if (!pricing.perHour.isEmpty())
            QVERIFY2(setEntryPrice(db, QString::fromUtf8(entryName), pricing.perHour, error),
                     qPrintable(error));
        if (!pricing.plan.isEmpty()) {
            Plan plan;
            plan.entry = QString::fromUtf8(entryName);
            for (const QString& assignment : pricing.plan)
                QVERIFY2(setPlanField(plan, assignment, error), qPrintable(error));
            QVERIFY2(writePlan(db, plan, error), qPrintable(error));
        }
        if (pricing.damaged) {
            QSqlQuery q(db);
            QVERIFY(execWith(q, QStringLiteral("INSERT INTO tariff (entry, body) VALUES (?, ?)"),
                             {QString::fromUtf8(entryName), pricing.tariff}));
        } else if (!pricing.tariff.isEmpty()) {
            setTariff(db, pricing.tariff);
        }
    }
    static void setTariff(const QSqlDatabase& db, const QString& text)
    {
        QString error;
        std::optional<Tariff> tariff;
        if (text != QLatin1String("-")) {
            tariff = parseTariff(text, error);
            QVERIFY2(tariff, qPrintable(error));
        }
        QVERIFY2(setEntryTariff(db, QString::fromUtf8(entryName), tariff, error),
                 qPrintable(error));
    }

    // What the row costs by its entry's prices as the log holds them now: its tariff's charge
    // (from its bands' bytes), else its seconds at the cost per hour; and its bytes at the
    // plan's price per MB.
    static Money expectedCost(const QSqlDatabase& db, const QDateTime& start, qint64 seconds,
                              qint64 bytes)
    {
        const QString entry = QString::fromUtf8(entryName);
        const std::optional<Money> perHour = entryPricePerHour(db, entry);
        CostSum sum;
        if (const std::optional<Tariff> tariff = entryTariff(db, entry)) {
            QMap<QString, qint64> bandBytes;
            for (const QVariantList& band :
                 selectRows(db, QStringLiteral("SELECT band, bytes FROM rowband")))
                bandBytes[band[0].toString()] += band[1].toLongLong();
            sum.add(*connectionCharge(*tariff, perHour, start, seconds, bandBytes));
        } else if (perHour) {
            sum.add(seconds, *perHour);
        }
        if (const std::optional<Plan> plan = readPlan(db, entry); plan && plan->perMegabyte)
            sum.addVolume(bytes, *plan->perMegabyte);
        return sum.total();
    }

private slots:
    void everyPricingRecordsEverySecond_data()
    {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<Pricing>("pricing");
        const QString uncovered = QStringLiteral("band day all 08:00-20:00 3.00");
        const QString perHour = QStringLiteral("1.20");
        QTest::newRow("no price") << QTime(12, 0) << Pricing{};
        QTest::newRow("cost per hour") << QTime(12, 0) << Pricing{.perHour = perHour};
        QTest::newRow("price per MB")
            << QTime(12, 0) << Pricing{.plan = {QStringLiteral("per-mb=0.05")}};
        QTest::newRow("units, fee and minimum without bands")
            << QTime(12, 0)
            << Pricing{.perHour = perHour,
                       .tariff = QStringLiteral("unit 60\nfee 0.10\nminimum 0.50")};
        QTest::newRow("outside the hours the bands hold")
            << QTime(21, 0) << Pricing{.perHour = perHour, .tariff = uncovered};
        QTest::newRow("inside the hours the bands hold")
            << QTime(12, 0) << Pricing{.perHour = perHour, .tariff = uncovered};
        QTest::newRow("across the bands' last edge")
            << QTime(19, 59, 20) << Pricing{.perHour = perHour, .tariff = uncovered};
        QTest::newRow("without a cost per hour, outside the bands")
            << QTime(21, 0) << Pricing{.tariff = uncovered};
        QTest::newRow("bands over the whole day")
            << QTime(17, 59, 30)
            << Pricing{.tariff = QStringLiteral("unit 30\nband peak mon-fri 08:00-18:00 3.00\n"
                                                "band off all 00:00-24:00 1.00")};
        QTest::newRow("a band's price per MB, and the plan's")
            << QTime(19, 59, 20)
            << Pricing{.perHour = perHour,
                       .plan = {QStringLiteral("per-mb=0.05")},
                       .tariff = QStringLiteral("band day all 08:00-20:00 3.00 0.02")};
        QTest::newRow("a band's allowances")
            << QTime(21, 59, 30)
            << Pricing{
                   .plan = {QStringLiteral("traffic@night=100kB"), QStringLiteral("time@night=1m")},
                   .tariff = QStringLiteral("band night all 22:00-06:00 0.50")};
        QTest::newRow("a tariff set while online")
            << QTime(12, 0)
            << Pricing{.perHour = perHour,
                       .midwayTariff = QStringLiteral("unit 60\nband day all 08:00-20:00 3.00")};
        QTest::newRow("a tariff removed while online")
            << QTime(12, 0)
            << Pricing{.perHour = perHour,
                       .tariff = QStringLiteral("unit 60\nfee 0.10"),
                       .midwayTariff = QStringLiteral("-")};
        QTest::newRow("a tariff that cannot be read")
            << QTime(12, 0)
            << Pricing{.perHour = perHour, .tariff = QStringLiteral("band oops"), .damaged = true};
    }
    void everyPricingRecordsEverySecond()
    {
        QFETCH(QTime, start);
        QFETCH(Pricing, pricing);
        TempWorkdir dir;
        SteppingClock clock;
        clock.at = QDateTime(day, start);
        const QDateTime started = clock.at;
        {
            const std::unique_ptr<LogDatabase> other = openLog();
            QVERIFY(other);
            apply(other->connection(), pricing);
        }
        Recorder recorder(clock, {dir.file(QStringLiteral("dialup.sim")), {}});
        ConnectionRecords& records = recorder.records;
        PlanWatcher watcher(recorder.log->connection(), clock);
        connect(&records, &ConnectionRecords::written, &watcher, &PlanWatcher::follow);
        watcher.reload();
        QStringList problems;
        connect(&records, &ConnectionRecords::problemChanged,
                [&](const QString& problem) { problems << problem; });

        recorder.pollOffline(); // the program runs before the connection: all its traffic counts
        for (int poll = 0; poll < pollsOnline; ++poll) {
            if (poll == pollsOnline / 2 && !pricing.midwayTariff.isEmpty()) {
                const std::unique_ptr<LogDatabase> other = openLog();
                setTariff(other->connection(), pricing.midwayTariff);
                watcher.reload();
            }
            recorder.pollOnline(poll);
            watcher.observe(recorder.state);
            clock.at = clock.at.addSecs(1);
        }
        // The cost the live line and the tray's tip showed at the last poll online, of the
        // seconds shown then (the second under way is counted at the end).
        const qint64 shownCost = recorder.state.runningCost;
        QCOMPARE(recorder.state.DurationText, olahwaktu(pollsOnline - 1));
        recorder.pollOffline();
        recorder.tracker.finish();

        const qint64 bytes = pollsOnline * (downPerPoll + upPerPoll);
        QCOMPARE(problems, QStringList());
        QVERIFY(!records.hasPending() && !records.owesCompanions());
        QVERIFY(!QFile::exists(QStringLiteral("config/log.db.pending")));
        const QSqlDatabase db = recorder.log->connection();
        QCOMPARE(selectRows(db, QStringLiteral("SELECT Entry, Duration, waktua FROM log")),
                 (QList<QVariantList>{
                     {QString::fromUtf8(entryName), QStringLiteral("0:1:20"), pollsOnline}}));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT rx + tx FROM traffic")),
                 (QList<QVariantList>{{bytes}}));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT started FROM rowstart")).size(), 1);
        // Bands kept beside a row recorded with a tariff add up to the row; none is null.
        const QList<QVariantList> bandSums =
            selectRows(db, QStringLiteral("SELECT count(*), sum(seconds), sum(bytes), "
                                          "sum(band IS NULL) FROM rowband"));
        if (bandSums[0][0].toInt() > 0)
            QCOMPARE(bandSums[0].mid(1), (QVariantList{pollsOnline, bytes, 0}));
        const bool priced = !pricing.perHour.isEmpty() ||
                            !pricing.plan.filter(QStringLiteral("per-mb")).isEmpty() ||
                            !pricing.tariff.isEmpty() || !pricing.midwayTariff.isEmpty();
        if (pricing.damaged || !priced) {
            QCOMPARE(shownCost, qint64(-1)); // no cost shown where none is known
            if (pricing.damaged)
                return; // recorded in full; what it costs is not known
        } else {
            QCOMPARE(shownCost, expectedCost(db, started, pollsOnline - 1, bytes).units());
        }
        const Money cost = expectedCost(db, started, pollsOnline, bytes);
        const std::optional<LogTotals> totals = queryTotals(db, LogFilter{});
        QVERIFY(totals);
        QCOMPARE(totals->cost.total().units(), cost.units());
        // The plan followed live counts what the log holds.
        const PlanStanding* standing = watcher.standing(QString::fromUtf8(entryName));
        if (standing) {
            QCOMPARE(standing->used.seconds, qint64(pollsOnline));
            QCOMPARE(standing->used.cost.total().units(), cost.units());
            for (std::size_t b = 0; b < standing->plan.bands.size(); ++b)
                QCOMPARE(standing->used.bands[b].seconds,
                         selectRows(db, QStringLiteral("SELECT sum(seconds) FROM rowband WHERE "
                                                       "band = '%1'")
                                            .arg(standing->plan.bands[b].band))[0][0]
                             .toLongLong());
        }

        // Started again, the program lists the same.
        watcher.reload();
        if (standing)
            QCOMPARE(watcher.standing(QString::fromUtf8(entryName))->used.seconds,
                     qint64(pollsOnline));
        const std::unique_ptr<LogDatabase> again = openLog();
        const std::optional<LogTotals> reread = queryTotals(again->connection(), LogFilter{});
        QVERIFY(reread);
        QCOMPARE(reread->seconds, qint64(pollsOnline));
        QCOMPARE(reread->cost.total().units(), cost.units());
    }

    // A stall (the program held, the link up) across a tariff's band edge: each of its seconds
    // belongs to the band of the moment it lived in.
    void aStallAcrossABandEdgeSplitsItsSeconds()
    {
        TempWorkdir dir;
        SteppingClock clock;
        clock.at = QDateTime(day, QTime(17, 59, 30));
        {
            const std::unique_ptr<LogDatabase> other = openLog();
            apply(other->connection(),
                  Pricing{.tariff = QStringLiteral("band peak all 08:00-18:00 3.00\n"
                                                   "band off all 18:00-08:00 1.20")});
        }
        Recorder recorder(clock, {dir.file(QStringLiteral("dialup.sim")), {}});
        recorder.pollOffline();
        const auto online = [&](int polls) {
            for (int poll = 0; poll < polls; ++poll) {
                recorder.pollOnline(poll);
                clock.at = clock.at.addSecs(1);
            }
        };
        online(20);
        clock.at = clock.at.addSecs(30); // 17:59:50 to 18:00:20, no poll
        clock.steady += 30'000;
        online(10);
        recorder.pollOffline();
        recorder.tracker.finish();
        const QSqlDatabase db = recorder.log->connection();
        QCOMPARE(selectRows(db, QStringLiteral("SELECT waktua FROM log")),
                 (QList<QVariantList>{{60}}));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT band, seconds FROM rowband ORDER BY band")),
                 (QList<QVariantList>{{QStringLiteral("off"), 30}, {QStringLiteral("peak"), 30}}));
        // 30 s at 3.00 an hour and 30 s at 1.20: 0.025 + 0.01.
        QCOMPARE(selectRows(db, QStringLiteral("SELECT charge FROM rowcharge")),
                 (QList<QVariantList>{{350}}));
    }

    // A plan's limit and warnings follow the period the online connection began in, whatever
    // the wall clock does meanwhile: a connection begun in the last minutes of a period, and
    // held past its end (or with the clock set back a day, or on a month), reaches its limit
    // in its own period, once, as the same connection does in the middle of a period.
    void aLimitActsInThePeriodItsConnectionBegan_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<qint64>("jump"); // the wall clock set on (or back) at the 60th second
        const QDateTime lastMinutes(QDate(2026, 3, 31), QTime(23, 58, 30));
        QTest::newRow("mid-period") << QDateTime(QDate(2026, 3, 15), QTime(12, 0)) << 0ll;
        QTest::newRow("across the period's end") << lastMinutes << 0ll;
        QTest::newRow("the clock set back a day") << lastMinutes << qint64(-86400);
        QTest::newRow("the clock set on a month") << lastMinutes << qint64(31 * 86400);
    }
    void aLimitActsInThePeriodItsConnectionBegan()
    {
        QFETCH(QDateTime, start);
        QFETCH(qint64, jump);
        TempWorkdir dir;
        SteppingClock clock;
        clock.at = start;
        {
            const std::unique_ptr<LogDatabase> other = openLog();
            apply(other->connection(),
                  Pricing{.plan = {QStringLiteral("billing-day=1"), QStringLiteral("time=2m"),
                                   QStringLiteral("warn=50,100"), QStringLiteral("act-at=100"),
                                   QStringLiteral("act=command:true")}});
        }
        Recorder recorder(clock, {dir.file(QStringLiteral("dialup.sim")), {}});
        PlanWatcher watcher(recorder.log->connection(), clock);
        connect(&recorder.records, &ConnectionRecords::written, &watcher, &PlanWatcher::follow);
        watcher.reload();
        QList<int> warned;
        connect(&watcher, &PlanWatcher::warning, this,
                [&](const QString&, int percent, const QString&) { warned << percent; });
        QStringList acted;
        connect(&watcher, &PlanWatcher::actionDue, this,
                [&](const PlanStanding& s) { acted << s.period.start.toString(Qt::ISODate); });
        recorder.pollOffline();
        watcher.observe(recorder.state);
        for (int poll = 0; poll < 150; ++poll) {
            recorder.pollOnline(poll);
            watcher.observe(recorder.state);
            clock.at = clock.at.addSecs(poll == 60 ? 1 + jump : 1);
        }
        recorder.pollOffline();
        watcher.observe(recorder.state);
        const QString period =
            QDate(start.date().year(), start.date().month(), 1).toString(Qt::ISODate);
        QCOMPARE(warned, (QList<int>{50, 100}));
        QCOMPARE(acted, QStringList{period});
        const QSqlDatabase db = recorder.log->connection();
        QCOMPARE(selectRows(db, QStringLiteral("SELECT period_start, percent FROM planacted")),
                 (QList<QVariantList>{{period, 100}}));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT period_start FROM planwarning")).size(), 2);
    }

    // What is written beside a row (its start, traffic, charge and bands) and refused by the
    // log never holds back the row: its seconds are written at every write, the refusal is
    // said, and what was refused waits in the pending file for the next start, which writes
    // the row and what the log takes even while the refusal stands.
    void aRefusedCompanionNeverHoldsBackTheRow_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("named");
        QTest::newRow("start") << QStringLiteral("rowstart") << QStringLiteral("its start");
        QTest::newRow("traffic") << QStringLiteral("traffic") << QStringLiteral("its traffic");
        QTest::newRow("charge") << QStringLiteral("rowcharge") << QStringLiteral("its charge");
        QTest::newRow("bands") << QStringLiteral("rowband")
                               << QStringLiteral("its time and bytes by band");
    }
    void aRefusedCompanionNeverHoldsBackTheRow()
    {
        QFETCH(QString, table);
        QFETCH(QString, named);
        TempWorkdir dir;
        SteppingClock clock;
        clock.at = QDateTime(day, QTime(19, 59));
        const SimFile sim{dir.file(QStringLiteral("dialup.sim")), {}};
        const std::unique_ptr<LogDatabase> other = openLog();
        const QSqlDatabase db = other->connection();
        apply(db, Pricing{.perHour = QStringLiteral("1.20"),
                          .tariff = QStringLiteral("unit 60\nband day all 08:00-20:00 3.00 0.02")});
        QSqlQuery q(db);
        // Refused for the connection's rows alone: the log's own check when it is opened passes.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 WHEN (SELECT "
                                      "Entry FROM log WHERE id = NEW.id) = '%2' BEGIN SELECT "
                                      "RAISE(ABORT, 'refused by a trigger'); END")
                           .arg(table, QString::fromUtf8(entryName))));
        const auto count = [&](const QString& what) {
            return selectRows(db, QStringLiteral("SELECT count(*) FROM ") + what)[0][0].toInt();
        };
        const QString pending = QStringLiteral("config/log.db.pending");
        {
            Recorder recorder(clock, sim);
            recorder.pollOffline();
            for (int poll = 0; poll < 70; ++poll) {
                recorder.pollOnline(poll);
                clock.at = clock.at.addSecs(1);
                if (poll == 65) // written at its minute, whatever the companion did
                    QCOMPARE(selectRows(db, QStringLiteral("SELECT waktua FROM log")),
                             (QList<QVariantList>{{60}}));
            }
            const QString problem = recorder.records.problem();
            QVERIFY2(problem.contains(named) && problem.contains(QLatin1String("refused by a "
                                                                               "trigger")),
                     qPrintable(problem));
            recorder.pollOffline();
            recorder.tracker.finish();
            QVERIFY(recorder.records.owesCompanions());
            QVERIFY(!recorder.records.hasPending());
        }
        QCOMPARE(selectRows(db, QStringLiteral("SELECT waktua, Duration FROM log")),
                 (QList<QVariantList>{{70, QStringLiteral("0:1:10")}}));
        QCOMPARE(count(table), 0);
        QVERIFY(QFile::exists(pending));
        const QStringList companions = {QStringLiteral("rowstart"), QStringLiteral("traffic"),
                                        QStringLiteral("rowcharge"), QStringLiteral("rowband")};
        for (const QString& companion : companions)
            if (companion != table)
                QVERIFY2(count(companion) > 0, qPrintable(companion));

        // Started again while the log still refuses it: the row once, the rest written.
        const auto restart = [&] {
            Recorder recorder(clock, sim);
            recorder.pollOffline();
            recorder.tracker.finish();
            return recorder.records.problem();
        };
        QVERIFY(restart().contains(named));
        QCOMPARE(count(QStringLiteral("log")), 1);
        QCOMPARE(count(table), 0);
        QVERIFY(QFile::exists(pending));

        // And once the log takes it: everything, and nothing left waiting.
        QVERIFY(q.exec(QStringLiteral("DROP TRIGGER refuse")));
        QCOMPARE(restart(), QString());
        QCOMPARE(count(QStringLiteral("log")), 1);
        QVERIFY(count(table) > 0);
        QVERIFY(!QFile::exists(pending));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT sum(seconds), sum(bytes) FROM rowband")),
                 (QList<QVariantList>{{70, 70 * (downPerPoll + upPerPoll)}}));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT rx + tx FROM traffic")),
                 (QList<QVariantList>{{70 * (downPerPoll + upPerPoll)}}));
    }
};

QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
