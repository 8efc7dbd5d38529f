// Plans: their values as typed, their periods, what a period used and where it stands.
#include "charges.h"
#include "connectionrecords.h"
#include "logdatabase.h"
#include "logview.h"
#include "money.h"
#include "plan.h"
#include "planactor.h"
#include "planperiod.h"
#include "plantext.h"
#include "planwatch.h"
#include "testsupport.h"
#include "usagechart.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace {

// A connection that began at the given local time (with its offset), its start kept as the
// program keeps it.
void insertStarted(const QSqlDatabase& db, const QString& entry, const QString& started,
                   int seconds, std::optional<qint64> bytes = {})
{
    // The ISO text is parsed only to fill the row's date columns; the text itself goes into
    // rowstart unchanged below, so the kept start keeps the offset exactly as the caller wrote it.
    const QDateTime at = QDateTime::fromString(started, Qt::ISODate);
    QSqlQuery q(db);
    // The clock time and duration text are fixed placeholders; the connection's length in seconds
    // goes into waktua. A failing QVERIFY here returns from this helper only, so the calling test
    // is marked failed but carries on.
    QVERIFY(q.prepare(QStringLiteral(
        "insert into log (waktu,Usera,Entry,Duration,tanggal,speed,bulan,tahun,waktua) "
        "values ('10:00:00','Local',?,'0:0:0',?,0,?,?,?)")));
    q.addBindValue(entry);
    // tanggal gets month and day without leading zeros and a two-digit year, while bulan gets the
    // zero-padded month and tahun the two-digit year. The row's date columns and its kept start
    // therefore name the same day.
    q.addBindValue(at.toString(QStringLiteral("M/d/yy")));
    q.addBindValue(at.toString(QStringLiteral("MM")));
    q.addBindValue(at.toString(QStringLiteral("yy")));
    q.addBindValue(seconds);
    QVERIFY(q.exec());
    // The new log row's id ties the rowstart and traffic rows to it.
    const qint64 id = q.lastInsertId().toLongLong();
    QVERIFY(q.prepare(QStringLiteral("insert into rowstart (id, started) values (?,?)")));
    q.addBindValue(id);
    // Stored as passed, not reformatted from the parsed value, so the offset and seconds survive
    // as written.
    q.addBindValue(started);
    QVERIFY(q.exec());
    // Without bytes no traffic row is written. periodUsageCountsItsDays expects such a connection
    // to be reported as uncounted rather than as zero traffic.
    if (bytes) {
        // Send is always 0, so every byte given here is received traffic.
        QVERIFY(q.prepare(QStringLiteral("insert into traffic (id, rx, tx) values (?,?,0)")));
        q.addBindValue(id);
        q.addBindValue(*bytes);
        QVERIFY(q.exec());
    }
}

// One poll of a connection of entry, connected for seconds, as the program makes it: its row
// written at the start and each minute, then the watcher told.
void pollConnection(SharedState& state, ConnectionRecords& records, PlanWatcher& watcher,
                    const char* entry, int seconds)
{
    // These fields are what PlanWatcher::observe reads for the connection that is online now.
    state.OnlineEntry = QString::fromUtf8(entry);
    state.OnlineSeconds = seconds;
    // Not normalised: 61 seconds gives "0:0:61".
    state.DurationText = QStringLiteral("0:0:%1").arg(seconds);
    // 1 marks the connection as online. The tests set it to 0 to end a connection, after which the
    // watcher goes by the clock's period again.
    state.Recording = 1;
    // Second 0 inserts the row and each whole minute rewrites it; every other second writes
    // nothing. Between writes the watcher must therefore count the online seconds from the state
    // alone.
    if (seconds == 0)
        records.writelog(ConnectionRecords::Insert);
    else if (seconds % 60 == 0)
        records.writelog(ConnectionRecords::Rewrite);
    // Called after the write, so a written row (passed on through the written signal wherever a
    // test connects it to follow) is already seen when the watcher adds the online part.
    watcher.observe(state);
}

// Only the entry and the billing day are set; every other field keeps Plan's defaults. The
// standing rows rely on these defaults, since they expect warnings at 80, 90 and 100 without
// setting any.
Plan planOf(const QString& entry, int billingDay)
{
    Plan plan;
    plan.entry = entry;
    plan.billingDay = billingDay;
    return plan;
}

} // namespace

// Each private slot is one Qt Test function. A slot ending in _data adds rows that QFETCH reads,
// one at a time, in the slot of the same name.
class TestPlan : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a billing day, a day, and the inclusive first and last day of the period
    // holding that day.
    void periods_data()
    {
        QTest::addColumn<int>("billingDay");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        // Billing day 1 gives plain calendar months.
        QTest::newRow("1st, mid-month")
            << 1 << QDate(2026, 3, 7) << QDate(2026, 3, 1) << QDate(2026, 3, 31);
        // A day before the billing day lies in the period that began in the month before.
        QTest::newRow("15th, before it")
            << 15 << QDate(2026, 3, 7) << QDate(2026, 2, 15) << QDate(2026, 3, 14);
        QTest::newRow("15th, on it")
            << 15 << QDate(2026, 3, 15) << QDate(2026, 3, 15) << QDate(2026, 4, 14);
        QTest::newRow("15th, over the year")
            << 15 << QDate(2027, 1, 3) << QDate(2026, 12, 15) << QDate(2027, 1, 14);
        // A billing day past the month's end is moved to its last day. The period starting on the
        // 28th of February runs to the 30th of March, the day before the 31st.
        QTest::newRow("31st in February, common year")
            << 31 << QDate(2026, 2, 28) << QDate(2026, 2, 28) << QDate(2026, 3, 30);
        // The 27th of February still belongs to the period from the 31st of January, which ends
        // the day before February's moved start.
        QTest::newRow("31st before February's end, common year")
            << 31 << QDate(2026, 2, 27) << QDate(2026, 1, 31) << QDate(2026, 2, 27);
        QTest::newRow("31st in February, leap year")
            << 31 << QDate(2028, 2, 29) << QDate(2028, 2, 29) << QDate(2028, 3, 30);
        // Billing day 30 becomes the 29th in a leap February, so the 1st of March lies in the
        // period from the 29th of February to the 29th of March.
        QTest::newRow("30th, leap February")
            << 30 << QDate(2028, 3, 1) << QDate(2028, 2, 29) << QDate(2028, 3, 29);
        // Same rule in a 30-day month: the 31st becomes the 30th of April, and the period ends on
        // the 30th of May.
        QTest::newRow("31st in a 30-day month")
            << 31 << QDate(2026, 4, 30) << QDate(2026, 4, 30) << QDate(2026, 5, 30);
        QTest::newRow("1st, leap February")
            << 1 << QDate(2028, 2, 29) << QDate(2028, 2, 1) << QDate(2028, 2, 29);
    }
    void periods()
    {
        QFETCH(int, billingDay);
        QFETCH(QDate, day);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        // The period's start and end are both inclusive, which is why contains(day) must hold.
        const BillingPeriod period = billingPeriod(billingDay, day);
        QCOMPARE(period.start, start);
        QCOMPARE(period.end, end);
        QVERIFY(period.contains(day));
        // The next period starts the day after, and the one before ends the day before.
        QCOMPARE(billingPeriod(billingDay, end.addDays(1)).start, end.addDays(1));
        QCOMPARE(billingPeriod(billingDay, start.addDays(-1)).end, start.addDays(-1));
    }

    // Field and text are joined as "field=text". The value is what the plan stores: seconds for
    // time, decimal bytes for traffic, money units for money and per-mb, and the number itself for
    // billing-day.
    void valuesAsTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value"); // -1: refused
        // 40 × 3600 = 144,000 seconds.
        QTest::newRow("hours") << "time"
                               << "40h" << qint64(144000);
        QTest::newRow("minutes") << "time"
                                 << "90m" << qint64(5400);
        QTest::newRow("bare seconds") << "time"
                                      << "3600" << qint64(3600);
        // Decimals are taken when the result is whole seconds: 1.5 × 3600 = 5400. Half a second is
        // refused in the next row.
        QTest::newRow("decimal hours") << "time"
                                       << "1.5h" << qint64(5400);
        QTest::newRow("part of a second") << "time"
                                          << "0.5s" << qint64(-1);
        QTest::newRow("negative time") << "time"
                                       << "-1h" << qint64(-1);
        // 745 hours is refused while 744 (31 × 24, the longest period) is kept.
        QTest::newRow("more than a month") << "time"
                                           << "745h" << qint64(-1);
        QTest::newRow("a whole month") << "time"
                                       << "744h" << qint64(744 * 3600);
        QTest::newRow("no number") << "time"
                                   << "h" << qint64(-1);
        // GB is decimal: 5 × 1,000,000,000 bytes, and kB in a later row is 1000 bytes.
        QTest::newRow("gigabytes") << "traffic"
                                   << "5GB" << qint64(5'000'000'000);
        // A space between the number and its unit is taken.
        QTest::newRow("decimal gigabytes") << "traffic"
                                           << "1.5 GB" << qint64(1'500'000'000);
        QTest::newRow("kilobytes") << "traffic"
                                   << "500kB" << qint64(500'000);
        QTest::newRow("bare bytes") << "traffic"
                                    << "123" << qint64(123);
        // A size that is well formed but far too large is refused, not wrapped.
        QTest::newRow("absurd traffic") << "traffic"
                                        << "99999999999999GB" << qint64(-1);
        // Binary units such as TiB are not among the known units.
        QTest::newRow("unknown unit") << "traffic"
                                      << "5 TiB" << qint64(-1);
        QTest::newRow("zero") << "traffic"
                              << "0" << qint64(0);
        // 100 is stored as 1,000,000 units, so one unit of money is 10,000 of Money's units.
        QTest::newRow("money") << "money"
                               << "100" << qint64(1'000'000);
        // A comma is not taken as the decimal point.
        QTest::newRow("money, comma") << "money"
                                      << "1,5" << qint64(-1);
        // 0.05 × 10,000 = 500 units a megabyte.
        QTest::newRow("per MB") << "per-mb"
                                << "0.05" << qint64(500);
        // A price a megabyte this high is refused.
        QTest::newRow("per MB, too dear") << "per-mb"
                                          << "100000" << qint64(-1);
        QTest::newRow("billing day") << "billing-day"
                                     << "15" << qint64(15);
        // Billing days run from 1 to 31. Both 0 and 32 are refused.
        QTest::newRow("billing day 0") << "billing-day"
                                       << "0" << qint64(-1);
        QTest::newRow("billing day 32") << "billing-day"
                                        << "32" << qint64(-1);
        // Only known field names are taken.
        QTest::newRow("unknown field") << "speed"
                                       << "1" << qint64(-1);
    }
    void valuesAsTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(qint64, value);
        // Each row starts from the same plain plan, so only its own field differs.
        Plan plan = planOf(QStringLiteral("Home"), 1);
        QString error;
        // setPlanField can take a text that still leaves a plan planProblem finds wrong, so both
        // are asked. Either refusal leaves its reason in error.
        bool set = setPlanField(plan, field + QLatin1Char('=') + text, error);
        if (set)
            error = planProblem(plan);
        // Counted as kept only when both checks pass.
        set = set && error.isEmpty();
        QCOMPARE(set, value >= 0);
        QCOMPARE(error.isEmpty(), set); // every refusal says why
        if (value < 0)
            return;
        // The field that was set is read back in the stored unit. Each optional is dereferenced
        // safely here, since a kept row has set it.
        const qint64 got = field == QLatin1String("time")      ? *plan.allowedSeconds
                           : field == QLatin1String("traffic") ? *plan.allowedBytes
                           : field == QLatin1String("money")   ? plan.allowedMoney->units()
                           : field == QLatin1String("per-mb")  ? plan.perMegabyte->units()
                                                               : plan.billingDay;
        QCOMPARE(got, value);
        // What is shown reads back as the same value.
        Plan again = planOf(QStringLiteral("Home"), 1);
        // The value is shown as the program shows it and typed back into a fresh plan. 5400
        // seconds, for example, must come back from its shown text as 5400, so the show and parse
        // functions have to agree for every kept row.
        const QString shown = field == QLatin1String("time")      ? planSecondsText(got)
                              : field == QLatin1String("traffic") ? planBytesText(got)
                              : field == QLatin1String("billing-day")
                                  ? QString::number(got)
                                  : planMoneyText(Money::fromUnits(got));
        QVERIFY(setPlanField(again, field + QLatin1Char('=') + shown, error));
        // Comparing whole plans also shows that nothing besides the field changed.
        QCOMPARE(again, plan);
    }

    // Warning lists must be numbers, strictly rising, and each from 1 to 1000. Values over 100 are
    // taken, so a warning can come after the allowance is passed.
    void thresholds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("default") << "80,90,100" << true;
        QTest::newRow("one") << "100" << true;
        QTest::newRow("over 100") << "50,100,200" << true;
        QTest::newRow("out of order") << "90,80" << false;
        QTest::newRow("twice") << "80,80" << false;
        QTest::newRow("over 1000") << "80,1001" << false;
        QTest::newRow("zero") << "0,50" << false;
        QTest::newRow("not numbers") << "eighty" << false;
    }
    void thresholds()
    {
        QFETCH(QString, text);
        QFETCH(bool, taken);
        Plan plan = planOf(QStringLiteral("Home"), 1);
        QString error;
        // planProblem is asked only when setPlanField took the text, since && stops at the first
        // failure.
        const bool set = setPlanField(plan, QStringLiteral("warn=") + text, error) &&
                         planProblem(plan).isEmpty();
        QCOMPARE(set, taken);
    }

    // Time and traffic are each priced exactly and the sum rounded once, half away from zero.
    void volumeCostIsExact_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("perHour");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("perMegabyte");
        QTest::addColumn<qint64>("units");
        // 500,000 bytes is half a megabyte. At 1 unit a megabyte that is 0.5 unit, which rounds
        // away from zero to 1.
        QTest::newRow("half a unit of traffic rounds up")
            << qint64(0) << "0" << qint64(500'000) << "0.0001" << qint64(1);
        // 499,999 bytes is 0.499999 unit, which rounds to 0.
        QTest::newRow("just below half")
            << qint64(0) << "0" << qint64(499'999) << "0.0001" << qint64(0);
        // 1440 seconds at 1 unit an hour is 0.4 unit, and 400,000 bytes at 1 unit a megabyte is
        // 0.4 unit. The sum of 0.8 rounds to 1, where rounding each part first would give 0.
        QTest::newRow("two parts below half make one above")
            << qint64(1440) << "0.0001" << qint64(400'000) << "0.0001" << qint64(1);
        // 3600 seconds at 1.25 is 12,500 units. 5,000,000,000 bytes is 5000 megabytes, which at
        // 0.05 (500 units) is 2,500,000 units. A megabyte here is 1,000,000 bytes.
        QTest::newRow("whole megabytes") << qint64(3600) << "1.25" << qint64(5'000'000'000)
                                         << "0.05" << qint64(12'500 + 2'500'000);
        // One megabyte at 0.005 is 50 units. Prices finer than a cent are kept whole.
        QTest::newRow("half a cent")
            << qint64(0) << "0" << qint64(1'000'000) << "0.005" << qint64(50);
    }
    void volumeCostIsExact()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, perHour);
        QFETCH(qint64, bytes);
        QFETCH(QString, perMegabyte);
        QFETCH(qint64, units);
        // CostSum adds time (seconds at a price an hour) and volume (bytes at a price a megabyte)
        // exactly, and total() rounds the sum.
        CostSum sum;
        // fromDecimal returns an optional; every row's price text is valid, so it is dereferenced
        // directly.
        sum.add(seconds, *Money::fromDecimal(perHour));
        sum.addVolume(bytes, *Money::fromDecimal(perMegabyte));
        QCOMPARE(sum.total().units(), units);
    }

    void plansAreKeptAndRead()
    {
        TempWorkdir dir;
        // The database is created at a relative path for each test, and open's result is checked
        // before use.
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        QVERIFY(log);
        const QSqlDatabase db = log->connection();
        Plan plan = planOf(QStringLiteral("Home"), 15);
        plan.allowedBytes = 5'000'000'000;
        plan.perMegabyte = Money::fromUnits(500);
        plan.warnAt = {50, 100};
        QString error;
        QVERIFY2(writePlan(db, plan, error), qPrintable(error));
        // Looked up as "HOME" but written as "Home": plans are found regardless of case, and come
        // back equal to what was written.
        QCOMPARE(readPlan(db, QStringLiteral("HOME")), plan);
        plan.billingDay = 0;
        // writePlan checks the plan itself and refuses billing day 0, naming the field in its
        // reason, so code that skips setPlanField still cannot store it.
        QVERIFY(!writePlan(db, plan, error));
        QVERIFY(error.contains(QStringLiteral("billing day")));

        // One written by hand that the program would not take is left out, said once.
        QSqlQuery q(db);
        // These rows go in with plain SQL, past every check. One has billing day 32 and the other
        // a falling warning list.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO plan (entry, billing_day, warn_at) VALUES "
                                      "('Bad', 32, '80'), ('Worse', 1, '90,80')")));
        // readPlans leaves out both bad rows instead of failing, so only Home remains.
        const std::vector<Plan> plans = readPlans(db);
        QCOMPARE(plans.size(), std::size_t(1));
        QCOMPARE(plans.front().entry, QStringLiteral("Home"));

        // A correction for the period from 15 March: counted in that period's traffic only,
        // left alone when the plan is written again (as the form does), gone with the plan.
        plan.billingDay = 15;
        // The correction is keyed by entry (found regardless of case) and by the start day of the
        // period it corrects, and adds 120,000,000 bytes.
        QVERIFY(
            setByteAdjustment(db, QStringLiteral("home"), QDate(2026, 3, 15), 120'000'000, error));
        // Writing the plan again must not clear its corrections.
        QVERIFY2(writePlan(db, plan, error), qPrintable(error));
        const std::optional<Plan> corrected = readPlan(db, QStringLiteral("Home"));
        QVERIFY(corrected);
        QCOMPARE(corrected->byteAdjustments.value(QDate(2026, 3, 15)), qint64(120'000'000));
        // With billing day 15, a day early in April falls in the period from the 15th of March,
        // and the log has no rows, so the traffic is the correction alone.
        QCOMPARE(
            queryPeriodUsage(db, *corrected, billingPeriod(15, QDate(2026, 4, 1)))->trafficBytes(),
            qint64(120'000'000));
        // The 15th of April starts the next period, which the correction does not touch.
        QCOMPARE(
            queryPeriodUsage(db, *corrected, billingPeriod(15, QDate(2026, 4, 15)))->trafficBytes(),
            qint64(0));
        // Less than was counted leaves nothing, not less than nothing; bytes counted later
        // count from below zero, as a fresh reading would.
        QVERIFY(setByteAdjustment(db, QStringLiteral("Home"), QDate(2026, 3, 15), -5, error));
        std::optional<PeriodUsage> less = queryPeriodUsage(
            db, *readPlan(db, QStringLiteral("Home")), billingPeriod(15, QDate(2026, 4, 1)));
        // The shown traffic is held at 0 rather than going negative.
        QCOMPARE(less->trafficBytes(), qint64(0));
        // Use's second field is bytes: 3 bytes bring the hidden total from -5 to -2, which still
        // shows 0.
        less->add(Use{0, 3, 0});
        QCOMPARE(less->trafficBytes(), qint64(0));
        // 4 more bring it to 2. The shortfall was kept and not rounded away.
        less->add(Use{0, 4, 0});
        QCOMPARE(less->trafficBytes(), qint64(2));
        // Removing the plan, by any spelling of its entry, also removes its corrections from
        // planadjust.
        QVERIFY(removePlan(db, QStringLiteral("home"), error));
        QVERIFY(!readPlan(db, QStringLiteral("Home")));
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM planadjust")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // A limit as the command line and the form write it: kept and read back as written, on
    // this machine's table; refused with a clear reason.
    void limits_data()
    {
        // The assignments are applied in order. The refusal must be found inside the error text,
        // and act is the action as planActionText gives it after reading back.
        QTest::addColumn<QStringList>("assignments");
        QTest::addColumn<QString>("refusal"); // empty: kept
        QTest::addColumn<QString>("act");     // as read back
        // Builds the row's list from plain literals.
        const auto fields = [](std::initializer_list<const char*> texts) {
            QStringList list;
            for (const char* text : texts)
                list << QString::fromUtf8(text);
            return list;
        };
        // Most rows set a time allowance first, since an action without any allowance is refused
        // in the "no allowance" row.
        const char* time = "time=1h";
        QTest::newRow("hang up at 100") << fields({time, "act-at=100", "act=hang-up"}) << ""
                                        << "hang-up";
        // A per cent sign after the number is taken, and the space after "command:" is dropped
        // when read back.
        QTest::newRow("a command") << fields({time, "act-at=90%", "act=command: poff -a"}) << ""
                                   << "command:poff -a";
        // An act-at with no act falls back to warning.
        QTest::newRow("warn when not said") << fields({time, "act-at=100"}) << ""
                                            << "warn";
        // An empty act-at removes the limit, so nothing is read back as its action.
        QTest::newRow("removed") << fields({time, "act-at=100", "act=hang-up", "act-at="}) << ""
                                 << "";
        // An action with no per cent to act at is refused.
        QTest::newRow("no per cent") << fields({time, "act=hang-up"}) << "the per cent it acts at"
                                     << "";
        QTest::newRow("no allowance") << fields({"act-at=100", "act=hang-up"}) << "set one first"
                                      << "";
        QTest::newRow("no command")
            << fields({time, "act-at=100", "act=command:"}) << "command to run is missing"
            << "";
        QTest::newRow("unknown action")
            << fields({time, "act-at=100", "act=reboot"}) << "warn, hang-up or command:CMD"
            << "";
        // The per cent to act at must be from 1 to 1000, the same range as the warning list.
        QTest::newRow("per cent 0") << fields({time, "act-at=0"}) << "from 1 to 1000"
                                    << "";
        QTest::newRow("not a per cent") << fields({time, "act-at=all"}) << "is a number"
                                        << "";
    }
    void limits()
    {
        QFETCH(QStringList, assignments);
        QFETCH(QString, refusal);
        QFETCH(QString, act);
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        Plan plan = planOf(QStringLiteral("Home"), 1);
        QString error;
        bool ok = true;
        // && stops at the first refused assignment, so error holds that assignment's reason.
        for (const QString& a : assignments)
            ok = ok && setPlanField(plan, a, error);
        // writePlan is reached only if every assignment was taken, and can refuse on its own.
        ok = ok && writePlan(db, plan, error);
        if (!refusal.isEmpty()) {
            QVERIFY(!ok);
            QVERIFY2(error.contains(refusal), qPrintable(error));
            // A refused plan leaves nothing stored under its entry.
            QVERIFY(!readPlan(db, plan.entry));
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        const std::optional<Plan> read = readPlan(db, QStringLiteral("HOME"));
        QCOMPARE(read, plan);
        // The action text is compared only while a per cent to act at is set, since the "removed"
        // row expects none.
        QCOMPARE(read->actAt ? planActionText(read->act) : QString(), act);
        // Turning the plan into the form's texts and back gives the same plan.
        QCOMPARE(planFromTexts(plan.entry, planTexts(plan), error), plan);
        // Kept apart from the plan, on this machine alone; gone with the plan.
        QCOMPARE(selectRows(db, QStringLiteral("SELECT act FROM planaction")).size(),
                 act.isEmpty() ? 0 : 1);
        // Removing the plan takes its action row with it.
        QVERIFY(removePlan(db, plan.entry, error));
        QVERIFY(selectRows(db, QStringLiteral("SELECT act FROM planaction")).isEmpty());
    }

    // A period counts the connections that began on its days: across the reset, across a
    // change of the clocks, without a kept start (the row's date), and no other entry's.
    void periodUsageCountsItsDays()
    {
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        // Billing day 15 and a day early in April make the period run from the 15th of March to
        // the 14th of April. This connection starts ten minutes before it and runs past midnight,
        // yet is left out because its start decides.
        insertStarted(db, QStringLiteral("Home"), QStringLiteral("2026-03-14T23:50:00+01:00"), 1200,
                      1000); // began before the reset at midnight: the last period's
        // Starts exactly at the period's first second, so it is counted: 60 seconds, 2,000,000
        // bytes.
        insertStarted(db, QStringLiteral("Home"), QStringLiteral("2026-03-15T00:00:00+01:00"), 60,
                      2'000'000);
        // No bytes are given, so this connection adds 3600 seconds but no traffic row.
        insertStarted(db, QStringLiteral("Home"), QStringLiteral("2026-03-29T01:30:00+01:00"),
                      3600); // the clocks go forward at 2:00
        // The period's last second, written with the later offset; counted as 1 second and 3
        // bytes.
        insertStarted(db, QStringLiteral("Home"), QStringLiteral("2026-04-14T23:59:59+02:00"), 1,
                      3);
        // The next period's first second, left out.
        insertStarted(db, QStringLiteral("Home"), QStringLiteral("2026-04-15T00:00:00+02:00"), 7,
                      7);
        // Another entry's use, left out.
        insertStarted(db, QStringLiteral("Office"), QStringLiteral("2026-03-20T10:00:00+01:00"),
                      999, 999);
        // Added through the shared helper with no kept start and waktua 10, which identifies the
        // row in the update below. Its entry in lower case still counts for "Home".
        insertLogRows(db, {{"home", "04", "26", 10}}); // no start kept: dated 1/1/26, not April
        QSqlQuery q(db);
        // Redating the row puts it in April's first days, inside the period, so the row's date
        // text alone places it.
        QVERIFY(q.exec(QStringLiteral("UPDATE log SET tanggal = '4/2/26' WHERE waktua = 10")));
        // Starts kept that are no day (written by another program): the date text decides.
        insertLogRows(db, {{"home", "04", "26", 20}, {"home", "04", "26", 30}});
        QVERIFY(
            q.exec(QStringLiteral("UPDATE log SET tanggal = '4/3/26' WHERE waktua IN (20, 30)")));
        // One kept start does not parse and the other names a day April does not have. Both rows
        // fall back to their date text, which is inside the period.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO rowstart (id, started) SELECT id, CASE waktua "
                                      "WHEN 20 THEN 'not a time' ELSE '2026-04-31T10:00:00+02:00' "
                                      "END FROM log WHERE waktua IN (20, 30)")));
        // A price for the entry in harga; the cost check at the end prices its seconds at 3.6 an
        // hour.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO harga (entry, harga) VALUES ('Home', 3.6)")));

        Plan plan = planOf(QStringLiteral("Home"), 15);
        plan.perMegabyte = Money::fromUnits(10'000); // 1 a MB
        const BillingPeriod period = billingPeriod(15, QDate(2026, 4, 1));
        const std::optional<PeriodUsage> used = queryPeriodUsage(db, plan, period);
        QVERIFY(used);
        // 60 + 3600 + 1 + 10 + 20 + 30 = 3721 seconds from the counted connections.
        QCOMPARE(used->seconds, qint64(60 + 3600 + 1 + 10 + 20 + 30));
        // Bytes come only from connections with a traffic row.
        QCOMPARE(used->bytes, qint64(2'000'000 + 3));
        // Four of them without counted traffic: the period's traffic is at least the bytes
        // counted, which the allowance measures, and the status says how many were not.
        QCOMPARE(used->uncounted, qint64(4));
        // Set after the query, so only the standing uses it: 2,000,003 of 1,000,000 bytes is just
        // over 200 per cent, shown as 200.
        plan.allowedBytes = 1'000'000;
        PlanStanding standing{plan, period, QDate(2026, 4, 1), *used};
        const QByteArray json = statusJson({standing});
        // The checks match exact JSON text, so a change in key names, spacing or number form fails
        // them.
        QVERIFY2(json.contains("\"used_bytes\": 2000003,") &&
                     json.contains("\"uncounted_connections\": 4,") &&
                     json.contains("\"percent\": 200,") && json.contains("\"exceeded\": true"),
                 json.constData());
        // "at least" appears because some connections have no counted traffic, and traffic is the
        // only allowance shown.
        const QString text = statusText({standing}, QLocale::c());
        QVERIFY2(text.contains(QLatin1String("at least 2.0 MB of 1.0 MB (200 %), exceeded")) &&
                     text.contains(QLatin1String("(4 connections without counted traffic)")),
                 qPrintable(text));
        // 3721 s at 3.6 an hour = 3.721; 2,000,003 bytes at 1 a MB = 2.000003.
        QCOMPARE(used->cost.total().units(), qint64(37'210 + 20'000));
    }

    // The chart of the days of an entry with a plan carries its allowance a day and the pace
    // of the days so far; a month not begun has no pace; an entry without a plan neither.
    void chartOfAPlannedEntry()
    {
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        // Two connections on the first two days of March: 600 and 1200 seconds.
        insertStarted(db, QStringLiteral("Home"), QStringLiteral("2026-03-01T10:00:00+01:00"), 600);
        insertStarted(db, QStringLiteral("Home"), QStringLiteral("2026-03-02T10:00:00+01:00"),
                      1200);
        Plan plan = planOf(QStringLiteral("Home"), 1);
        // 31 hours over a 31-day period gives 3600 seconds a day.
        plan.allowedSeconds = 31 * 3600;
        QString error;
        QVERIFY(writePlan(db, plan, error));
        LogFilter filter;
        // The filter's entry in lower case still finds the plan of "Home".
        filter.entry = QStringLiteral("home");
        filter.month = QStringLiteral("03");
        filter.year = QStringLiteral("26");
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        // With today as the 2nd, two days have passed: 1800 seconds / 2 = 900 a day.
        std::optional<UsageChart> chart = queryUsageChart(db, filter, locale, QDate(2026, 3, 2));
        QVERIFY(chart);
        QCOMPARE(chart->allowanceADay(Measure::Time), std::optional<qint64>(3600));
        QCOMPARE(chart->paceADay(Measure::Time), std::optional<qint64>(900));
        // The plan has no traffic allowance, so there is no traffic line.
        QVERIFY(!chart->allowanceADay(Measure::Traffic)); // no traffic allowance
        // With today before the charted month, there is no pace.
        chart = queryUsageChart(db, filter, locale, QDate(2026, 2, 20));
        QVERIFY(!chart->paceADay(Measure::Time));
        // With no entry in the filter the chart covers every entry, so no plan's allowance
        // applies.
        filter.entry.clear(); // every entry: no one plan
        chart = queryUsageChart(db, filter, locale, QDate(2026, 3, 2));
        QVERIFY(!chart->allowanceADay(Measure::Time));
    }

    // An entry whose period begins on the 15th: its month is charted by the month's own days,
    // as the list and its totals count them; its billing period, a range of days of the filter,
    // by the period's days, whose bars add up to what the plan counts. Across a year's end too.
    void chartOfABillingPeriod()
    {
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        // Structured bindings over a list of start and seconds pairs. The starts sit on both sides
        // of the 15th, around the change of offset at the end of March, and across a year's end.
        for (const auto& [started, seconds] : {std::pair{"2026-03-14T10:00:00+01:00", 600},
                                               {"2026-03-15T00:10:00+01:00", 1200},
                                               {"2026-03-31T23:00:00+02:00", 60},
                                               {"2026-04-01T10:00:00+02:00", 30},
                                               {"2026-04-14T23:50:00+02:00", 300},
                                               {"2026-04-15T10:00:00+02:00", 5000},
                                               {"2026-12-20T10:00:00+01:00", 70},
                                               {"2027-01-03T10:00:00+01:00", 80}})
            insertStarted(db, QStringLiteral("Home"), QString::fromLatin1(started), seconds);
        Plan plan = planOf(QStringLiteral("Home"), 15);
        // 31 hours, so a 31-day period allows 3600 seconds a day.
        plan.allowedSeconds = 31 * 3600;
        QString error;
        QVERIFY(writePlan(db, plan, error));
        LogFilter filter;
        filter.entry = QStringLiteral("Home");
        filter.month = QStringLiteral("03");
        filter.year = QStringLiteral("26");
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        // Adds up the bars, to compare with what the list and the plan count.
        const auto sum = [](const UsageChart& chart) {
            qint64 seconds = 0;
            for (const ChartBar& bar : chart.bars)
                seconds += bar.seconds;
            return seconds;
        };

        // A month filter charts the calendar month: 31 bars for March.
        std::optional<UsageChart> chart = queryUsageChart(db, filter, locale, QDate(2026, 3, 20));
        QVERIFY(chart);
        QCOMPARE(chart->heading, QStringLiteral("Home, March 2026"));
        QCOMPARE(chart->bars.size(), std::size_t(31));
        // The bars add up to the month's totals: 600 + 1200 + 60, the three March connections by
        // their own days.
        QCOMPARE(sum(*chart), queryTotals(db, filter)->seconds);
        QCOMPARE(sum(*chart), qint64(600 + 1200 + 60));

        // The period, as "This period" lists it.
        const BillingPeriod period = billingPeriod(15, QDate(2026, 3, 20));
        LogFilter inPeriod = filter;
        // With month and year cleared, the from and to days choose the range.
        inPeriod.month = inPeriod.year = QString();
        inPeriod.from = period.start;
        inPeriod.to = period.end;
        chart = queryUsageChart(db, inPeriod, locale, QDate(2026, 3, 20));
        QVERIFY(chart);
        QCOMPARE(chart->heading, QStringLiteral("Home, 15 Mar \u2013 14 Apr 2026"));
        // 17 days of March (15th to 31st) and 14 of April make 31 bars.
        QCOMPARE(chart->bars.size(), std::size_t(31));
        QCOMPARE(chart->bars.front().title, QStringLiteral("15 Mar 2026"));
        QCOMPARE(chart->bars.front().seconds, qint64(1200));
        // Bar 0 is the 15th, so bar 16 is the 31st and bar 17 is the 1st of April.
        QCOMPARE(chart->bars[16].seconds, qint64(60)); // 31 Mar
        QCOMPARE(chart->bars[17].seconds, qint64(30));
        QCOMPARE(chart->bars.back().title, QStringLiteral("14 Apr 2026"));
        QCOMPARE(chart->bars.back().seconds, qint64(300));
        // 1200 + 60 + 30 + 300 = 1590 seconds, the same as queryPeriodUsage counts for the period.
        QCOMPARE(sum(*chart), queryPeriodUsage(db, plan, period)->seconds);
        QCOMPARE(chart->allowanceADay(Measure::Time), std::optional<qint64>(3600));
        // Today is the 20th, six days into the period.
        QCOMPARE(chart->daysSoFar, 6); // 15 to 20 March
        // Only the 1200 seconds of the 15th fall on or before today, so the pace is 1200 / 6 =
        // 200.
        QCOMPARE(chart->paceADay(Measure::Time), std::optional<qint64>(1200 / 6));

        inPeriod.from = QDate(2026, 12, 15);
        inPeriod.to = QDate(2027, 1, 14);
        // Today is after the period, so every day of it has passed.
        chart = queryUsageChart(db, inPeriod, locale, QDate(2027, 2, 1));
        QCOMPARE(chart->heading, QStringLiteral("Home, 15 Dec 2026 \u2013 14 Jan 2027"));
        QCOMPARE(sum(*chart), qint64(70 + 80));
        // 17 days of December and 14 of January.
        QCOMPARE(chart->daysSoFar, 31); // all of a past period
    }

    // Where a period stands: per cents, warnings reached, what is left and the projection.
    void standing_data()
    {
        // Allowances of -1 mean none is set. The rows use Plan's default warnings of 80, 90 and
        // 100.
        QTest::addColumn<qint64>("allowedSeconds"); // -1: none
        QTest::addColumn<qint64>("allowedBytes");
        QTest::addColumn<qint64>("usedSeconds");
        QTest::addColumn<qint64>("usedBytes");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QList<int>>("reached");
        QTest::addColumn<bool>("exceeded");
        QTest::addColumn<qint64>("uncounted"); // connections whose traffic is not counted
        // Nothing used gives 0 per cent and no warning.
        QTest::newRow("nothing used") << qint64(3600) << qint64(-1) << qint64(0) << qint64(0) << 0.0
                                      << QList<int>{} << false << qint64(0);
        // Traffic some connections did not count: the allowance measures the bytes counted.
        QTest::newRow("traffic partly counted, time higher")
            << qint64(3600) << qint64(1000) << qint64(2880) << qint64(500) << 80.0 << QList<int>{80}
            << false << qint64(1);
        // Traffic at 1580 of 1000 is 158 per cent. Every warning is reached and the plan is
        // exceeded.
        QTest::newRow("traffic partly counted, over")
            << qint64(-1) << qint64(1000) << qint64(2880) << qint64(1580) << 158.0
            << QList<int>{80, 90, 100} << true << qint64(2);
        // Exactly 80 per cent reaches the 80 warning.
        QTest::newRow("just at 80") << qint64(3600) << qint64(-1) << qint64(2880) << qint64(0)
                                    << 80.0 << QList<int>{80} << false << qint64(0);
        // 3300 / 3600 is about 91.7 per cent, so 80 and 90 are both reached.
        QTest::newRow("80 and 90 at once")
            << qint64(3600) << qint64(-1) << qint64(3300) << qint64(0) << 3300 * 100.0 / 3600
            << QList<int>{80, 90} << false << qint64(0);
        // Traffic at exactly 100 per cent reaches 100 but is not exceeded; exceeding needs more
        // than the allowance.
        QTest::newRow("the highest counts")
            << qint64(3600) << qint64(1000) << qint64(100) << qint64(1000) << 100.0
            << QList<int>{80, 90, 100} << false << qint64(0);
        // 1001 of 1000 bytes is 100.1 per cent, and exceeded.
        QTest::newRow("over") << qint64(-1) << qint64(1000) << qint64(0) << qint64(1001) << 100.1
                              << QList<int>{80, 90, 100} << true << qint64(0);
        // With no allowance, use gives 0 per cent however large.
        QTest::newRow("no allowance") << qint64(-1) << qint64(-1) << qint64(99999) << qint64(99999)
                                      << 0.0 << QList<int>{} << false << qint64(0);
        // Bytes do not count against a time allowance, so a zero allowance with nothing of its
        // kind used stays at 0.
        QTest::newRow("zero allowance, unused") << qint64(0) << qint64(-1) << qint64(0) << qint64(5)
                                                << 0.0 << QList<int>{} << false << qint64(0);
        // One second against a zero allowance is taken as 1000 per cent, and exceeded.
        QTest::newRow("zero allowance, used")
            << qint64(0) << qint64(-1) << qint64(1) << qint64(0) << 1000.0
            << QList<int>{80, 90, 100} << true << qint64(0);
    }
    void standing()
    {
        QFETCH(qint64, allowedSeconds);
        QFETCH(qint64, allowedBytes);
        QFETCH(qint64, usedSeconds);
        QFETCH(qint64, usedBytes);
        QFETCH(double, percent);
        QFETCH(QList<int>, reached);
        QFETCH(bool, exceeded);
        QFETCH(qint64, uncounted);
        // Built by hand, with no database, to test the standing's own arithmetic.
        PlanStanding s;
        s.plan = planOf(QStringLiteral("Home"), 1);
        if (allowedSeconds >= 0)
            s.plan.allowedSeconds = allowedSeconds;
        if (allowedBytes >= 0)
            s.plan.allowedBytes = allowedBytes;
        // With billing day 1, the 10th lies in a 30-day period from the 1st. Ten days have passed,
        // so the projection is three times the use, and 21 days are left, today included.
        s.today = QDate(2026, 4, 10);
        s.period = billingPeriod(1, s.today);
        s.used.seconds = usedSeconds;
        s.used.bytes = usedBytes;
        s.used.uncounted = uncounted;
        QCOMPARE(s.percent(), percent);
        // The "at least" prefix is shown only when some traffic is uncounted and traffic is the
        // measure shown. No row sets a traffic allowance alone, so that means no time allowance.
        QCOMPARE(standingUse(s, QLocale::c()).startsWith(QLatin1String("at least ")),
                 uncounted > 0 && allowedSeconds < 0); // where traffic is the measure shown
        QCOMPARE(s.reached(), reached);
        QCOMPARE(s.exceeded(), exceeded);
        // Ten days of thirty so far: the period ends at three times the pace.
        QCOMPARE(s.projectedIn(Measure::Time), usedSeconds * 3);
        QCOMPARE(s.daysLeft(), qint64(21));
    }

    // The clock set back while a connection is online: the connection stays in the period its
    // row began in, and its plan is followed there (its use and its warnings), not in the
    // period the clock now says.
    void clockSetBackKeepsTheConnectionInItsPeriod()
    {
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        QString error;
        Plan home = planOf(QStringLiteral("Home"), 1);
        // With 100 seconds allowed, warnings come at 80 and 90 seconds.
        home.allowedSeconds = 100;
        QVERIFY(writePlan(db, home, error));
        FixedClock clock;
        // FixedClock reports whatever at is set to, so the test moves time by hand.
        clock.at = QDateTime(QDate(2026, 4, 2), QTime(10, 0));
        SharedState state;
        ConnectionRecords records(*log, state, clock);
        PlanWatcher watcher(db, clock);
        // Each row write reaches the watcher through follow.
        connect(&records, &ConnectionRecords::written, &watcher, &PlanWatcher::follow);
        QList<int> warned;
        connect(&watcher, &PlanWatcher::warning, this,
                [&](const QString&, int percent, const QString&) { warned << percent; });
        // Reads the plans and their standings before any connection.
        watcher.reload();
        state.OnlineEntry = QStringLiteral("Home");
        state.Recording = 1;
        state.OnlineSeconds = 0;
        // The row is inserted while the clock says the 2nd of April, so the connection begins in
        // April's period.
        records.writelog(ConnectionRecords::Insert);
        watcher.observe(state);
        // Moved back to March while the connection is still online.
        clock.at = QDateTime(QDate(2026, 3, 31), QTime(10, 0)); // set back a few days
        // No row writes happen in this loop, only observations of the online seconds.
        for (int s = 1; s <= 95; ++s) {
            state.OnlineSeconds = s;
            watcher.observe(state);
        }
        // The online connection keeps April's period, and its 95 seconds count there.
        QCOMPARE(watcher.standing(QStringLiteral("Home"))->period.start, QDate(2026, 4, 1));
        QCOMPARE(watcher.standing(QStringLiteral("Home"))->used.seconds, qint64(95));
        // 80 and 90 were crossed on separate polls, so each gave its own warning.
        QCOMPARE(warned, (QList<int>{80, 90}));
        // Back to April: the same period, one more second, and no warning given twice.
        clock.at = QDateTime(QDate(2026, 4, 2), QTime(10, 2)); // and right again
        state.OnlineSeconds = 96;
        watcher.observe(state);
        QCOMPARE(watcher.standing(QStringLiteral("Home"))->used.seconds, qint64(96));
        QCOMPARE(warned, (QList<int>{80, 90}));
        // Once the connection ends, the plan goes on with the period the clock says.
        clock.at = QDateTime(QDate(2026, 3, 31), QTime(10, 0));
        // A poll while still online keeps the connection in its period.
        watcher.observe(state);
        state.Recording = 0;
        watcher.observe(state);
        // Once Recording is 0, the watcher follows the clock into March, where nothing was used.
        QCOMPARE(watcher.standing(QStringLiteral("Home"))->period.start, QDate(2026, 3, 1));
        QCOMPARE(watcher.standing(QStringLiteral("Home"))->used.seconds, qint64(0));
    }

    // An entry billed by a tariff: the plan's money follows the online connection's started
    // units every second, before its row's next write, and equals what the log says once
    // written.
    void tariffedUseCountsEachStartedUnit()
    {
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        QString error;
        Plan home = planOf(QStringLiteral("Home"), 1);
        // 10,000 units is 1.00 of money allowed.
        home.allowedMoney = Money::fromUnits(10'000);
        QVERIFY(writePlan(db, home, error));
        // 0.10 a started minute, and 0.10 a connection.
        QVERIFY(setEntryTariff(db, QStringLiteral("Home"),
                               parseTariff(QStringLiteral("unit 60\nfee 0.10\n"
                                                          "band all all 00:00-24:00 6.00\n"),
                                           error),
                               error));
        FixedClock clock;
        SharedState state;
        ConnectionRecords records(*log, state, clock);
        PlanWatcher watcher(db, clock);
        connect(&records, &ConnectionRecords::written, &watcher, &PlanWatcher::follow);
        watcher.reload();
        // The running watcher's cost, including the online connection.
        const auto cost = [&] {
            return watcher.standing(QStringLiteral("Home"))->used.cost.total().units();
        };
        // A new watcher reads only what the log holds, so this is the written cost.
        const auto logged = [&] {
            PlanWatcher fresh(db, clock);
            fresh.reload();
            return fresh.standing(QStringLiteral("Home"))->used.cost.total().units();
        };
        // At second 0 only the fee is charged: 0.10 is 1000 units.
        pollConnection(state, records, watcher, "Home", 0);
        QCOMPARE(cost(), 1000); // the fee
        // Any part of a minute is charged as a whole minute.
        pollConnection(state, records, watcher, "Home", 1);
        QCOMPARE(cost(), 2000); // the first minute begun
        for (int s = 2; s <= 60; ++s)
            pollConnection(state, records, watcher, "Home", s);
        // Still within the first minute, so the cost is unchanged. The rewrite at second 60 logged
        // the same amount.
        QCOMPARE(cost(), 2000);
        QCOMPARE(logged(), 2000);
        // Second 61 starts the second minute: another 1000 units, before the row is written again.
        pollConnection(state, records, watcher, "Home", 61);
        QCOMPARE(cost(), 3000);
        for (int s = 62; s <= 120; ++s)
            pollConnection(state, records, watcher, "Home", s);
        QCOMPARE(cost(), 3000);
        // After the rewrite at second 120, the log agrees with the running cost.
        QCOMPARE(logged(), 3000);
    }

    // Warnings while the program runs: each per cent once per period, in order, kept across a
    // restart, given again in a new period; the online connection counts before its row's
    // next write; nothing for other entries or a plan whose entry has no connections.
    void warningsAreGivenOncePerPeriod()
    {
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        QString error;
        Plan home = planOf(QStringLiteral("Home"), 1);
        // 100 seconds allowed, warnings at the default 80, 90 and 100.
        home.allowedSeconds = 100;
        QVERIFY(writePlan(db, home, error));
        // A zero allowance with no connections stays at 0 per cent, so it must not warn.
        Plan gone = planOf(QStringLiteral("Gone"), 1);
        gone.allowedSeconds = 0;
        QVERIFY(writePlan(db, gone, error));

        FixedClock clock; // 7 March 2026
        SharedState state;
        ConnectionRecords records(*log, state, clock);
        // Held through a pointer so it can be replaced, as a restart would replace it.
        auto watcher = std::make_unique<PlanWatcher>(db, clock);
        connect(&records, &ConnectionRecords::written, watcher.get(), &PlanWatcher::follow);
        QList<QPair<QString, int>> warned;
        QStringList texts;
        // Connects each new watcher's warning to the same lists; they are captured by reference so
        // they outlive each watcher.
        const auto listen = [&](PlanWatcher* w) {
            connect(w, &PlanWatcher::warning, this,
                    [&](const QString& entry, int percent, const QString& text) {
                        warned.append({entry, percent});
                        texts.append(text);
                    });
        };
        listen(watcher.get());
        watcher->reload();
        QVERIFY(warned.isEmpty());

        // A connection polled once a second, its row written at the start and each minute.
        const auto poll = [&](const char* entry, int seconds) {
            pollConnection(state, records, *watcher, entry, seconds);
        };
        // 200 seconds of an entry without a plan.
        poll("Office", 0);
        for (int s = 1; s <= 200; ++s)
            poll("Office", s);
        QVERIFY(warned.isEmpty()); // another entry's use
        // 79 seconds is just under 80 per cent.
        poll("Home", 0);
        for (int s = 1; s <= 79; ++s)
            poll("Home", s);
        QVERIFY(warned.isEmpty());
        // 80 and 90 in one poll, before the row's next write: one warning, the higher, with
        // the per cent used; both kept as given.
        poll("Home", 95);
        QCOMPARE(warned, (QList<QPair<QString, int>>{{home.entry, 90}}));
        // The text shows the real per cent and the use against the allowance as h:m:s without
        // padding, followed by the period's last day.
        QCOMPARE(texts.last(), QStringLiteral("Home has used 95 % of its plan: 0:1:35 of "
                                              "0:1:40, until 31 Mar"));
        // Standings are found by entry regardless of case.
        QCOMPARE(watcher->standing(QStringLiteral("home"))->percent(), 95.0);
        QCOMPARE(selectRows(db, QStringLiteral("SELECT percent FROM planwarning ORDER BY percent")),
                 (QList<QVariantList>{{80}, {90}}));
        // Second 120 is a whole minute, so the row is rewritten. 120 of 100 seconds gives the 100
        // warning, with 120 % in the text.
        poll("Home", 120); // written: 120 s of 100
        QCOMPARE(warned.size(), 2);
        QCOMPARE(warned.last(), (QPair<QString, int>{home.entry, 100}));
        QCOMPARE(texts.last(), QStringLiteral("Home has used 120 % of its plan: 0:2:0 of "
                                              "0:1:40, until 31 Mar"));
        // Ending the connection leaves the 120 logged seconds in the standing.
        state.Recording = 0;
        watcher->observe(state);
        QCOMPARE(watcher->standing(QStringLiteral("Home"))->used.seconds, qint64(120));

        // A restart finds them given.
        warned.clear();
        texts.clear();
        // The new watcher finds all three warnings in planwarning and repeats none of them.
        watcher = std::make_unique<PlanWatcher>(db, clock);
        listen(watcher.get());
        watcher->reload();
        QVERIFY(warned.isEmpty());
        QVERIFY(watcher->standing(QStringLiteral("Home"))->exceeded());

        // A plan found over at the start (its allowance lowered by another copy meanwhile):
        // one warning, the highest per cent, with the real figure.
        home.allowedSeconds = 60;
        home.warnAt = {80, 90, 100};
        QVERIFY(writePlan(db, home, error));
        QSqlQuery forget(db);
        // Clearing the stored warnings makes this look like a plan first found over at start-up.
        QVERIFY(forget.exec(QStringLiteral("DELETE FROM planwarning")));
        watcher = std::make_unique<PlanWatcher>(db, clock);
        listen(watcher.get());
        watcher->reload();
        // Crossing every threshold at once gives one warning, at the highest per cent, with 200 %
        // in its text.
        QCOMPARE(warned, (QList<QPair<QString, int>>{{home.entry, 100}}));
        QCOMPARE(texts.last(), QStringLiteral("Home has used 200 % of its plan: 0:2:0 of "
                                              "0:1:0, until 31 Mar"));
        warned.clear();
        home.allowedSeconds = 100;
        // Put back to 100 seconds so the next period counts against it.
        QVERIFY(writePlan(db, home, error));

        // The next period starts from nothing and warns again.
        clock.at = QDateTime(QDate(2026, 4, 1), QTime(0, 0, 5));
        // The records' writes must reach the watcher held now; the earlier connections were to
        // watchers since destroyed.
        connect(&records, &ConnectionRecords::written, watcher.get(), &PlanWatcher::follow);
        // With no connection online, observing at the new clock moves the standing to April, where
        // nothing is used yet.
        watcher->observe(state);
        QCOMPARE(watcher->standing(QStringLiteral("Home"))->used.seconds, qint64(0));
        poll("Home", 0);
        // 85 of 100 seconds gives only the 80 warning, since the warnings given are kept per
        // period.
        poll("Home", 85);
        QCOMPARE(warned, (QList<QPair<QString, int>>{{home.entry, 80}}));
    }

    // A limit acts once per period, kept in the log first so that a restart does not act
    // again: at once for a command or a warning, for a hang-up when a connection of its entry
    // is online (one that was over while offline acts on the next connection); again in a new
    // period.
    void limitActsOncePerPeriod()
    {
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        QString error;
        Plan home = planOf(QStringLiteral("Home"), 1);
        home.allowedSeconds = 100;
        // Hang up once 100 per cent is reached.
        home.actAt = 100;
        home.act.kind = PlanAction::Kind::HangUp;
        QVERIFY(writePlan(db, home, error));
        Plan office = planOf(QStringLiteral("Office"), 1);
        office.allowedSeconds = 10;
        // Office allows 10 seconds and runs a command at 50 per cent.
        office.actAt = 50;
        office.act = {PlanAction::Kind::Command, QStringLiteral("true")};
        QVERIFY(writePlan(db, office, error));
        // 6 of Office's 10 seconds are already logged, which is 60 per cent and past its 50.
        insertStarted(db, QStringLiteral("Office"), QStringLiteral("2026-03-02T10:00:00+01:00"), 6);
        // Home starts with 30 of its 100 seconds logged.
        insertStarted(db, QStringLiteral("Home"), QStringLiteral("2026-03-02T11:00:00+01:00"), 30);

        FixedClock clock; // 7 March 2026
        SharedState state;
        ConnectionRecords records(*log, state, clock);
        auto watcher = std::make_unique<PlanWatcher>(db, clock);
        connect(&records, &ConnectionRecords::written, watcher.get(), &PlanWatcher::follow);
        // Each action is recorded as the entry with the seconds used when it came due.
        QList<QPair<QString, qint64>> acted; // entry, seconds used then
        const auto listen = [&](PlanWatcher* w) {
            connect(w, &PlanWatcher::actionDue, this, [&](const PlanStanding& s) {
                acted.append({s.plan.entry, s.used.seconds});
            });
        };
        listen(watcher.get());
        const auto poll = [&](const char* entry, int seconds) {
            pollConnection(state, records, *watcher, entry, seconds);
        };
        // A command does not wait for a connection, so Office's acts at once with the 6 logged
        // seconds. Home, at 30 per cent, does not act.
        watcher->reload(); // the command's plan is over already: it acts at once
        QCOMPARE(acted, (QList<QPair<QString, qint64>>{{office.entry, 6}}));
        acted.clear();
        // Office's connection does not act again.
        poll("Office", 0);
        poll("Office", 30);
        poll("Home", 0);
        // 30 logged plus 69 online is 99 seconds.
        for (int s = 1; s <= 69; ++s)
            poll("Home", s);
        QVERIFY(acted.isEmpty());
        // 30 + 70 = 100 seconds, which is 100 per cent, while Home is online, so the hang-up comes
        // due.
        poll("Home", 70); // 30 logged + 70 online
        QCOMPARE(acted, (QList<QPair<QString, qint64>>{{home.entry, 100}}));
        // Includes rewrites at 120, yet nothing acts twice in a period.
        for (int s = 71; s <= 130; ++s)
            poll("Home", s);
        QCOMPARE(acted.size(), 1);
        // Each action is stored with its entry, the period's first day, the per cent it acted at
        // and what was done.
        QCOMPARE(
            selectRows(db, QStringLiteral("SELECT entry, period_start, percent, done FROM "
                                          "planacted ORDER BY entry")),
            (QList<QVariantList>{
                {home.entry, QStringLiteral("2026-03-01"), 100, QStringLiteral("hang-up")},
                {office.entry, QStringLiteral("2026-03-01"), 50, QStringLiteral("command:true")}}));

        // A restart finds both acted.
        acted.clear();
        // Ended before the restart, so the new watcher starts with no connection online.
        state.Recording = 0;
        watcher = std::make_unique<PlanWatcher>(db, clock);
        listen(watcher.get());
        watcher->reload();
        poll("Home", 0);
        poll("Home", 5);
        // The stored actions stop both from acting again.
        QVERIFY(acted.isEmpty());

        // Over while offline (acted not yet kept): the hang-up waits for its entry online.
        QSqlQuery forget(db);
        // Deleting planacted makes both plans over with no action stored.
        QVERIFY(forget.exec(QStringLiteral("DELETE FROM planacted")));
        state.Recording = 0;
        watcher = std::make_unique<PlanWatcher>(db, clock);
        listen(watcher.get());
        watcher->reload();
        // Office's command acts at once on reload. Home's hang-up has nothing to hang up yet.
        QCOMPARE(acted, (QList<QPair<QString, qint64>>{{office.entry, 6}}));
        watcher->observe(state);
        poll("Office", 0);
        // A connection of another entry does not set off Home's hang-up.
        QCOMPARE(acted.size(), 1);
        poll("Home", 0);
        // The first poll of Home online sets it off.
        QCOMPARE(acted.size(), 2);
        QCOMPARE(acted.last().first, home.entry);

        // The next period starts from nothing and acts again when reached.
        acted.clear();
        // Brings the records' writes to the watcher held now.
        connect(&records, &ConnectionRecords::written, watcher.get(), &PlanWatcher::follow);
        clock.at = QDateTime(QDate(2026, 4, 1), QTime(0, 0, 5));
        state.Recording = 0;
        // Offline, in April: the new period starts from nothing and nothing acts.
        watcher->observe(state);
        QVERIFY(acted.isEmpty());
        poll("Home", 0);
        poll("Home", 99);
        // 99 seconds is just short of 100.
        QVERIFY(acted.isEmpty());
        poll("Home", 100);
        // At 100 seconds the hang-up acts again, in the new period.
        QCOMPARE(acted, (QList<QPair<QString, qint64>>{{home.entry, 100}}));
    }

    // Allowances of a tariff's band as the command line and the form write them: kept and read
    // back as written, refused with a clear reason, and named against the entry's tariff.
    void bandAllowances_data()
    {
        // All band assignments in one space-separated text, as the form's field holds them.
        QTest::addColumn<QString>("assignments"); // as the form's field takes them
        QTest::addColumn<QString>("refusal");     // empty: kept
        QTest::addColumn<QString>("kept");        // as written back
        // A traffic allowance for the band named night, kept as typed.
        QTest::newRow("night traffic") << "traffic@night=10GB"
                                       << ""
                                       << "traffic@night=10GB";
        // Band names match regardless of case. The spelling first given is written back for both
        // allowances, and main=all is kept.
        QTest::newRow("both, main counts all") << "time@Night=2h traffic@night=500MB main=all"
                                               << ""
                                               << "time@Night=2h traffic@Night=500MB main=all";
        // main=rest is not written back.
        QTest::newRow("two bands") << "traffic@night=1GB traffic@weekend=2GB main=rest"
                                   << ""
                                   << "traffic@night=1GB traffic@weekend=2GB";
        // An empty value removes that band's allowance.
        QTest::newRow("one removed") << "traffic@night=1GB time@day=1h traffic@night="
                                     << ""
                                     << "time@day=1h";
        // main=all is not kept when no band has an allowance.
        QTest::newRow("main=all alone is nothing") << "main=all"
                                                   << ""
                                                   << "";
        QTest::newRow("no band named") << "traffic@=1GB"
                                       << "one word"
                                       << "";
        QTest::newRow("a bad amount") << "traffic@night=lots"
                                      << "traffic"
                                      << "";
        // 800 hours is over the 744 one period can have.
        QTest::newRow("over the limit") << "time@night=800h"
                                        << "more than a period can have"
                                        << "";
        QTest::newRow("main, neither") << "traffic@night=1GB main=some"
                                       << "rest or all"
                                       << "";
        // Money cannot be allowed by band; "money@night" is an unknown field.
        QTest::newRow("money by band") << "money@night=5"
                                       << "unknown plan field"
                                       << "";
        // A field without a band is refused in the bands text.
        QTest::newRow("a plain field") << "time=5h"
                                       << "not an allowance of a band"
                                       << "";
    }
    void bandAllowances()
    {
        QFETCH(QString, assignments);
        QFETCH(QString, refusal);
        QFETCH(QString, kept);
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        // Only the bands text differs from a plain plan's form texts.
        PlanTexts texts = planTexts(planOf(QStringLiteral("Home"), 1));
        texts.bands = assignments;
        QString error;
        const std::optional<Plan> plan = planFromTexts(QStringLiteral("Home"), texts, error);
        if (!refusal.isEmpty()) {
            QVERIFY(!plan);
            QVERIFY2(error.contains(refusal), qPrintable(error));
            return;
        }
        QVERIFY2(plan, qPrintable(error));
        // planBandsText gives the kept form: names as first spelled, and main=rest left out.
        QCOMPARE(planBandsText(*plan), kept);
        QVERIFY2(writePlan(db, *plan, error), qPrintable(error));
        const std::optional<Plan> read = readPlan(db, QStringLiteral("home"));
        QVERIFY(read);
        QCOMPARE(planBandsText(*read), kept);
        QCOMPARE(read->bands, plan->bands);
        // The stored plan's texts give back the same plan.
        QCOMPARE(planFromTexts(plan->entry, planTexts(*read), error), read);

        // Each band is one of the entry's tariff.
        const std::optional<Tariff> tariff = parseTariff(
            QStringLiteral("band night all 00:00-06:00 1.00\nband day all 06:00-24:00 2.00\n"),
            error);
        const QString problem = bandAllowanceProblem(*plan, tariff);
        const bool unknown = kept.contains(QStringLiteral("weekend"));
        QCOMPARE(problem.isEmpty(), !unknown);
        if (unknown)
            QCOMPARE(problem, QStringLiteral("The tariff of Home has no band \"weekend\""));
        // With no tariff, any band allowance is a problem; a plan without bands has none.
        QCOMPARE(bandAllowanceProblem(*plan, std::nullopt).isEmpty(), plan->bands.empty());
        QVERIFY(removePlan(db, plan->entry, error));
        // Removing the plan also removes its rows in planband.
        QVERIFY(selectRows(db, QStringLiteral("SELECT * FROM planband")).isEmpty());
    }

    // A night allowance counts the night's use only, and warns of it on its own; the main
    // allowance counts the rest, or all of it, as the plan says. A connection from 05:58 to
    // 06:02 carries 10 bytes a second: 1200 bytes in the night band, 1200 by day.
    void nightAllowanceCountsItsBandOnly_data()
    {
        QTest::addColumn<bool>("mainCountsAll");
        QTest::addColumn<QStringList>("warnings"); // in order, with the second they came
        QTest::addColumn<qint64>("mainBytes");     // what the main allowance counts at the end
        // The night allowance is 1000 bytes at 10 bytes a second: 50 per cent at second 50, 100 at
        // second 100. Night ends at second 120. The main allowance of 2000 counts only day bytes,
        // which reach 1000 (50 per cent) at second 220 and 1200 by second 240.
        QTest::newRow("the rest") << false
                                  << QStringList{QStringLiteral("50 night at 50"),
                                                 QStringLiteral("100 night at 100"),
                                                 QStringLiteral("50 main at 220")}
                                  << qint64(1200);
        // Counting all bytes, the main allowance reaches 1000 at second 100 and 2000 at second
        // 200. It ends at 2400.
        QTest::newRow("all") << true
                             << QStringList{QStringLiteral("50 night at 50"),
                                            QStringLiteral("50 main at 100"),
                                            QStringLiteral("100 night at 100"),
                                            QStringLiteral("100 main at 200")}
                             << qint64(2400);
    }
    void nightAllowanceCountsItsBandOnly()
    {
        QFETCH(bool, mainCountsAll);
        QFETCH(QStringList, warnings);
        QFETCH(qint64, mainBytes);
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        const QSqlDatabase db = log->connection();
        QString error;
        // The night's bytes also cost 1000.00 a MB (a cent for 10 bytes): the plan's money
        // counts them as they come.
        QVERIFY(setEntryTariff(db, QStringLiteral("Home"),
                               parseTariff(QStringLiteral("band night all 00:00-06:00 1.00 1000\n"
                                                          "band day all 06:00-24:00 2.00\n"),
                                           error),
                               error));
        Plan home = planOf(QStringLiteral("Home"), 1);
        // 2000 bytes for the main allowance, with warnings at 50 and 100.
        home.allowedBytes = 2000;
        home.warnAt = {50, 100};
        // The night band has no time allowance and 1000 bytes of traffic.
        home.bands = {{QStringLiteral("night"), std::nullopt, 1000}};
        home.mainCountsAll = mainCountsAll;
        QVERIFY2(writePlan(db, home, error), qPrintable(error));

        FixedClock clock;
        const QDateTime start(QDate(2026, 3, 7), QTime(5, 58, 0));
        clock.at = start;
        SharedState state;
        ConnectionRecords records(*log, state, clock);
        PlanWatcher watcher(db, clock);
        connect(&records, &ConnectionRecords::written, &watcher, &PlanWatcher::follow);
        // Set by the loop and read by the warning handler, which tags each warning with the second
        // it came.
        int second = 0;
        QStringList warned;
        connect(&watcher, &PlanWatcher::warning, this,
                [&](const QString&, int percent, const QString& text) {
                    warned << QStringLiteral("%1 %2 at %3")
                                  .arg(percent)
                                  .arg(text.contains(QStringLiteral("night allowance"))
                                           ? QStringLiteral("night")
                                           : QStringLiteral("main"))
                                  .arg(second);
                });
        watcher.reload();
        // As the poll does each second: the traffic sampled, the row written at the start and
        // each minute, the watcher told.
        for (second = 0; second <= 240; ++second) {
            clock.at = start.addSecs(second);
            // The connection's figures after second seconds: 10 bytes received a second, none
            // sent.
            const ConnectionRecords::Figures figures{QStringLiteral("Home"), second, 10 * second,
                                                     0};
            if (second == 0) {
                // Second 0 inserts the row. Later seconds only sample traffic, and each whole
                // minute rewrites the row.
                records.write(1, ConnectionRecords::Insert, figures);
            } else {
                records.sample(1, figures);
                if (second % 60 == 0)
                    records.write(1, ConnectionRecords::Rewrite, figures);
            }
            // The same figures as the state the watcher reads.
            state.OnlineEntry = QStringLiteral("Home");
            state.OnlineSeconds = second;
            state.trafficDown = 10 * second;
            state.trafficUp = 0;
            state.Recording = 1;
            watcher.observe(state);
            // Between writes: 59 s at 1.00 an hour and 590 bytes at night, 0.0164 + 0.59.
            if (second == 59)
                QCOMPARE(watcher.standing(QStringLiteral("Home"))->used.cost.total(),
                         *Money::fromDecimal(QStringLiteral("0.6064")));
        }
        QCOMPARE(warned, warnings);
        const PlanStanding* live = watcher.standing(QStringLiteral("Home"));
        // Band 0 is the night: 120 seconds at 10 bytes is 1200 bytes, 120 per cent of its 1000.
        QCOMPARE(live->usedIn(Measure::Traffic, 0), qint64(1200));
        QCOMPARE(live->usedIn(Measure::Traffic), mainBytes);
        QCOMPARE(live->percent(0), 120.0);
        QVERIFY(live->exceeded(0));
        // The log says the same: rows by band, a fresh watcher, --status; and a restart finds
        // the warnings given.
        QCOMPARE(selectRows(db, QStringLiteral("SELECT band, seconds, bytes FROM rowband ORDER BY "
                                               "band")),
                 (QList<QVariantList>{{QStringLiteral("day"), 120, 1200},
                                      {QStringLiteral("night"), 120, 1200}}));
        PlanWatcher fresh(db, clock);
        warned.clear();
        connect(&fresh, &PlanWatcher::warning, this,
                [&](const QString&, int, const QString& text) { warned << text; });
        // The fresh watcher finds every warning already stored and gives none.
        fresh.reload();
        QVERIFY(warned.isEmpty());
        // Built from the log alone, yet it matches the running watcher's bands and cost.
        QCOMPARE(fresh.standing(QStringLiteral("Home"))->used.bands, live->used.bands);
        QCOMPARE(fresh.standing(QStringLiteral("Home"))->used.cost.total(),
                 live->used.cost.total());
        QCOMPARE(fresh.standing(QStringLiteral("Home"))->usedIn(Measure::Traffic), mainBytes);
        // The status text for every plan's standing on the clock's day.
        const QString status = statusText(currentStandings(db, clock.at.date()), QLocale::c());
        // The band's allowance is shown in typed form, then its use against it: 1200 of 1000
        // bytes.
        QVERIFY2(status.contains(QStringLiteral("  night allowance: traffic 1kB; 1.2 kB of "
                                                "1.0 kB (120 %), exceeded\n")),
                 qPrintable(status));
        const QByteArray json = statusJson(currentStandings(db, clock.at.date()));
        // The bands' JSON gives null for an allowance that is not set.
        QVERIFY2(json.contains(QByteArray("\"bands\": [{\"band\": \"night\", \"used_seconds\": "
                                          "120, \"used_bytes\": 1200, \"allowance_seconds\": "
                                          "null, \"allowance_bytes\": 1000, \"percent\": 120, "
                                          "\"exceeded\": true}]")),
                 json.constData());
        // The main allowance's bytes depend on whether it counts all use or only the rest.
        QVERIFY(json.contains("\"main_used_bytes\": " + QByteArray::number(mainBytes)));
    }

    // What a limit does, and what the user is told: the hang-up's outcome, the command run
    // with the entry and the period's figures in its environment.
    void actorSaysWhatItDid()
    {
        TempWorkdir dir;
        PlanStanding s;
        // The entry name contains a space, which the messages quote.
        s.plan = planOf(QStringLiteral("Home ISP"), 1);
        s.plan.allowedSeconds = 3600;
        // 50,000 units is 5.00 of money allowed.
        s.plan.allowedMoney = Money::fromUnits(50'000);
        s.plan.actAt = 100;
        s.period = billingPeriod(1, QDate(2026, 3, 7));
        s.today = QDate(2026, 3, 7);
        // 36,000 units is 3.60 an hour.
        s.used.prices.perHour = Money::fromUnits(36'000); // 3.60 an hour: 3.6610 for 3661 s
        // 3661 seconds is 101.69 per cent of 3600, while 3.661 is 73 per cent of 5.00. The higher
        // figure is the one used.
        s.used.add(Use{3661, 1'234'567, 0});
        QString asked;
        int answer = 1;
        QString refusal;
        // Stands in for hanging up: it records the entry asked for, sets error to refusal and
        // returns answer. 1 is reported as hung up; 0 is reported as a failure with the error
        // text.
        PlanActor actor([&](const QString& entry, QString& error) {
            asked = entry;
            error = refusal;
            return answer;
        });
        QStringList said;
        connect(&actor, &PlanActor::done, this,
                [&](const QString&, const QString& text) { said << text; });

        s.plan.act.kind = PlanAction::Kind::HangUp;
        actor.act(s);
        QCOMPARE(asked, s.plan.entry);
        // The second attempt fails with this reason.
        answer = 0;
        refusal = QStringLiteral("Access is denied.");
        actor.act(s);
        QCOMPARE(said, (QStringList{QStringLiteral("\"Home ISP\" reached 100 % of its plan: it "
                                                   "was hung up."),
                                    QStringLiteral("\"Home ISP\" reached 100 % of its plan, but "
                                                   "it could not be hung up: Access is denied.")}));
        said.clear();
        asked.clear();

        // The shell writes the matching environment variables, sorted, to a temporary file and
        // then renames it, so the file appears only once complete.
        s.plan.act = {PlanAction::Kind::Command,
                      QStringLiteral("env | grep -E "
                                     "\"^DIALTALLY_(ALLOWED|BYTES|COST|ENTRY|PERCENT|PERIOD|"
                                     "SECONDS|USED)\" | sort > limit.txt.part && mv "
                                     "limit.txt.part limit.txt")};
        actor.act(s);
        // A command does not call the hang-up function.
        QVERIFY(asked.isEmpty());
        QCOMPARE(said.size(), 1);
        // The command is started and not waited for, so the file is polled for up to ten seconds.
        QVERIFY2(said.first().endsWith(QStringLiteral("was started.")), qPrintable(said.first()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("limit.txt")), 10000);
        QFile written(QStringLiteral("limit.txt"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Only the allowances that are set get a variable. Cost shows 3.661 as 3.66, PERCENT is
        // the act-at of 100, USED_PERCENT is 101, and the period's days are in ISO form.
        QCOMPARE(QString::fromUtf8(written.readAll()),
                 QStringLiteral("DIALTALLY_ALLOWED_MONEY=5.00\n"
                                "DIALTALLY_ALLOWED_SECONDS=3600\n"
                                "DIALTALLY_BYTES=1234567\n"
                                "DIALTALLY_COST=3.66\n"
                                "DIALTALLY_ENTRY=Home ISP\n"
                                "DIALTALLY_PERCENT=100\n"
                                "DIALTALLY_PERIOD_END=2026-03-31\n"
                                "DIALTALLY_PERIOD_START=2026-03-01\n"
                                "DIALTALLY_SECONDS=3661\n"
                                "DIALTALLY_USED_PERCENT=101\n"));
    }
};

// Builds main with a non-GUI application, whose event loop serves the signals and QTRY waits.
QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"
