// The listed rows: filter patterns, totals computed by the database, and clearing.
#include "charges.h"
#include "connectionrecords.h"
#include "costsettings.h"
#include "entryprice.h"
#include "logdatabase.h"
#include "logpagemodel.h"
#include "logview.h"
#include "money.h"
#include "plan.h"
#include "sharedmirror.h"
#include "sqlrun.h"
#include "testsupport.h"
#include "usagechart.h"

#include <QSqlError>
#include <QtTest>

namespace {

// Writes a price row straight into the `harga` table, bypassing writecost, so a test can leave
// several rows for one entry or spell its name in any case; the price is bound as text, and the
// insert must succeed.
void price(const QSqlDatabase& db, const QString& entry, const QString& perHour)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into harga (entry,harga) values (?,?)"));
    q.addBindValue(entry);
    q.addBindValue(perHour);
    QVERIFY(q.exec());
}

// Collects column 2, the entry name, of each row the model reports. rowCount covers only the rows
// fetched so far, so on a paged model longer than one page this is the start of the listing, not
// all of it.
QStringList listedEntries(QAbstractItemModel* model)
{
    QStringList entries;
    for (int r = 0; r < model->rowCount(); ++r)
        entries << model->index(r, 2).data().toString();
    return entries;
}

// Builds a FilterChoice in the field order that patterns feeds to sortlog: entry, month index and
// text, year index and text. The texts are the indices written as digits, so choice("", 3, 26)
// gives month text "3" and year text "26"; a negative index gets an empty text. The tests using
// index 0 list rows of every month and year, so 0 means all.
FilterChoice choice(const QString& entry, int month, int year)
{
    auto text = [](int index) { return index < 0 ? QString() : QString::number(index); };
    return {entry, month, text(month), year, text(year)};
}

} // namespace

// A Qt Test class: each private slot is a test, each _data slot feeds rows to the test of the same
// name, and init and cleanup run around every test.
class TestLogView : public QObject {
    Q_OBJECT

private slots:
    // Every test starts in a new temporary directory with a fresh log at the relative path
    // config/log.db, the path the writer connection opens in the chunked-read test. The US English
    // locale puts commas between thousands and a point before the cents in the expected strings.
    void init()
    {
        m_dir = std::make_unique<TempWorkdir>();
        m_log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        m_view = std::make_unique<LogView>(m_log->connection(),
                                           QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Torn down in reverse order: the view, which uses the log's connection, goes before the log,
    // and the log before its directory.
    void cleanup()
    {
        m_view.reset();
        m_log.reset();
        m_dir.reset();
    }

    // Each row gives the five inputs of a FilterChoice, then the month, year and entry patterns
    // the LogFilter must carry. "All" or nothing selected (index -1) widen month and year to the
    // SQL wildcard "%" and leave the entry empty. A chosen month comes out as two digits (index 9
    // gives "09"), and so does a year (2005 gives "05"). An entry name is kept as typed, even with
    // % and _ in it.
    void patterns_data()
    {
        QTest::addColumn<QString>("entryText");
        QTest::addColumn<int>("monthIndex");
        QTest::addColumn<QString>("monthText");
        QTest::addColumn<int>("yearIndex");
        QTest::addColumn<QString>("yearText");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("entry");
        QTest::newRow("all") << QStringLiteral("All") << 0 << QStringLiteral("All") << 0
                             << QStringLiteral("All") << QStringLiteral("%") << QStringLiteral("%")
                             << QStringLiteral("");
        QTest::newRow("nothing selected")
            << QStringLiteral("") << -1 << QStringLiteral("") << -1 << QStringLiteral("")
            << QStringLiteral("%") << QStringLiteral("%") << QStringLiteral("");
        QTest::newRow("september 2005")
            << QStringLiteral("Home") << 9 << QStringLiteral("September") << 5
            << QStringLiteral("2005") << QStringLiteral("09") << QStringLiteral("05")
            << QStringLiteral("Home");
        QTest::newRow("december 2026")
            << QStringLiteral("Office") << 12 << QStringLiteral("December") << 26
            << QStringLiteral("2026") << QStringLiteral("12") << QStringLiteral("26")
            << QStringLiteral("Office");
        QTest::newRow("october 2010") << QStringLiteral("x") << 10 << QStringLiteral("October")
                                      << 10 << QStringLiteral("2010") << QStringLiteral("10")
                                      << QStringLiteral("10") << QStringLiteral("x");
        QTest::newRow("wildcards kept")
            << QStringLiteral("50%_off") << 1 << QStringLiteral("January") << 1
            << QStringLiteral("2001") << QStringLiteral("01") << QStringLiteral("01")
            << QStringLiteral("50%_off");
    }
    void patterns()
    {
        QFETCH(QString, entryText);
        QFETCH(int, monthIndex);
        QFETCH(QString, monthText);
        QFETCH(int, yearIndex);
        QFETCH(QString, yearText);
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(QString, entry);
        // The free function sortlog, not LogView's member, turns the choice directly into a
        // LogFilter.
        const LogFilter f = sortlog({entryText, monthIndex, monthText, yearIndex, yearText});
        QCOMPARE(f.month, month);
        QCOMPARE(f.year, year);
        QCOMPARE(f.entry, entry);
    }

    // Rows get ids 1 to 5 in this order. The March 26 filter lists ids 1, 2 and 3 and leaves out
    // the April row and the year-25 row. The price typed as "HOME" applies to "Home" and "home"
    // alike: 5400 s is 1.5 h, and 1.5 × 1234.56 = 1851.84. Office's 125 s add time but no cost.
    void totalsCoverExactlyTheListedRows()
    {
        insertLogRows(m_log->connection(), {{"Home", "03", "26", 3600},
                                            {"home", "03", "26", 1800},  // same entry, other case
                                            {"Office", "03", "26", 125}, // never priced
                                            {"Home", "04", "26", 60},
                                            {"Home", "03", "25", 60}});
        price(m_log->connection(), QStringLiteral("HOME"), QStringLiteral("1234.56"));
        QSignalSpy shown(m_view.get(), &LogView::shown);

        m_view->sortlog(choice(QString(), 3, 26));
        QVERIFY(m_view->showlog());
        // Newest first: Office has the highest listed id, 3, then home with 2 and Home with 1.
        QCOMPARE(listedEntries(m_view->model()),
                 (QStringList{QStringLiteral("Office"), QStringLiteral("home"),
                              QStringLiteral("Home")}));
        QCOMPARE(m_view->totals().count, QStringLiteral("3"));
        QCOMPARE(m_view->totals().time, QStringLiteral("1:32:5"));   // 5525 s: all three rows
        QCOMPARE(m_view->totals().cost, QStringLiteral("1,851.84")); // 1.5 h of Home only
        // One showlog emits shown exactly once.
        QCOMPARE(shown.size(), 1);
        // None of the listed rows has a traffic row yet, so traffic reads as not counted rather
        // than as zero.
        QCOMPARE(m_view->totals().traffic, QStringLiteral("not counted"));

        // The traffic of the rows counted, and said to be at least that while one is not.
        QSqlQuery q(m_log->connection());
        // Ids 1 and 3 are listed; id 4 is the April row and stays out of the sum. Down is
        // 1,200,000 + 30,000 = 1,230,000 bytes, shown as 1.2 MB. Up is 50,000 + 20,000 = 70,000,
        // shown as 70.0 kB. Together they make 1,300,000, shown as 1.3 MB.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO traffic (id, rx, tx) VALUES (1, 1200000, "
                                      "50000), (3, 30000, 20000), (4, 9000000, 9000000)")));
        QVERIFY(m_view->showlog());
        QCOMPARE(m_view->totals().traffic, QStringLiteral("at least 1.3 MB"));
        QCOMPARE(m_view->totals().trafficDetail,
                 QStringLiteral("1.2 MB down, 70.0 kB up; 1 of the connections had no byte "
                                "counts"));
        // A row with zero bytes counts as counted: once id 2 has one, the total drops its
        // qualifier and its note, though the byte sums are unchanged.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO traffic (id, rx, tx) VALUES (2, 0, 0)")));
        QVERIFY(m_view->showlog());
        QCOMPARE(m_view->totals().traffic, QStringLiteral("1.3 MB"));
        QCOMPARE(m_view->totals().trafficDetail, QStringLiteral("1.2 MB down, 70.0 kB up"));

        // Entry "HOME" with month and year 0 matches all four Home rows, in either case and across
        // both months and both years; Office is left out.
        m_view->sortlog(choice(QStringLiteral("HOME"), 0, 0));
        QVERIFY(m_view->showlog());
        QCOMPARE(listedEntries(m_view->model()).size(), 4);
        QCOMPARE(m_view->totals().count, QStringLiteral("4"));
    }

    // May of year 26 has no rows, so every total is zero. Traffic reads "0" here, not "not
    // counted", when nothing at all is listed.
    void nothingListedShowsZeros()
    {
        insertLogRows(m_log->connection(), {{"Home", "03", "26", 60}});
        m_view->sortlog(choice(QString(), 5, 26));
        QVERIFY(m_view->showlog());
        QVERIFY(listedEntries(m_view->model()).isEmpty());
        QCOMPARE(m_view->totals().count, QStringLiteral("0"));
        QCOMPARE(m_view->totals().time, QStringLiteral("0"));
        QCOMPARE(m_view->totals().cost, QStringLiteral("0.00"));
        QCOMPARE(m_view->totals().traffic, QStringLiteral("0"));
    }

    // Money is exact: seconds × cost per hour ÷ 3600 summed over the listed rows, rounded
    // half away from zero to four decimals and then to the two shown.
    void totalCostIsExact_data()
    {
        // Each row gives the seconds of the Home rows to insert, the price passed to writecost,
        // and the expected total. 54 s is 0.015, which rounds up to 0.02. 17 s is 0.004722…, which
        // is 0.0047 at four decimals and so 0.00. Three rows of 6 s are 0.00166… each and 18 s
        // together, 0.005, so 0.01; rounding each row to cents first would give 0.00.
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("shown");
        QTest::newRow("54 s at 1.00 (0.015)")
            << QList<int>{54} << QStringLiteral("1.00") << QStringLiteral("0.02");
        QTest::newRow("18 s at 1.00 (0.005)")
            << QList<int>{18} << QStringLiteral("1") << QStringLiteral("0.01");
        QTest::newRow("3654 s at 1.00 (1.015)")
            << QList<int>{3654} << QStringLiteral("1.00") << QStringLiteral("1.02");
        QTest::newRow("17 s at 1.00 (0.00472)")
            << QList<int>{17} << QStringLiteral("1.00") << QStringLiteral("0.00");
        QTest::newRow("three seconds apart, summed before rounding")
            << QList<int>{6, 6, 6} << QStringLiteral("1.00") << QStringLiteral("0.01");
        QTest::newRow("0.1 per hour for ten hours")
            << QList<int>{36000} << QStringLiteral("0.1") << QStringLiteral("1.00");
        // 1000 h at 12345.98 is 12,345,980.00, grouped by the locale.
        QTest::newRow("large") << QList<int>{3600 * 1000} << QStringLiteral("12345.98")
                               << QStringLiteral("12,345,980.00");
        QTest::newRow("half a cent, away from zero")
            << QList<int>{18} << QStringLiteral("1.00") << QStringLiteral("0.01");
        // Written by another program: the program takes no price below zero, and leaves one
        // out of the total rather than lower it.
        QTest::newRow("a price below zero")
            << QList<int>{3600} << QStringLiteral("-1.00") << QStringLiteral("0.00");
        // 1000 h at 99999999.9999 is 99,999,999,999.9. A larger price is still accepted by
        // writecost but, like a negative one, is left out of the total.
        QTest::newRow("the highest price, a thousand hours")
            << QList<int>{3600 * 1000} << QStringLiteral("99999999.9999")
            << QStringLiteral("99,999,999,999.90");
        QTest::newRow("beyond the highest price")
            << QList<int>{3600} << QStringLiteral("99999999999999.9999") << QStringLiteral("0.00");
    }
    // Every seconds value becomes a Home row of March 26, and the choice of 0 and 0 lists all of
    // them. writecost must succeed even for the prices the totals then leave out.
    void totalCostIsExact()
    {
        QFETCH(QList<int>, seconds);
        QFETCH(QString, price);
        QFETCH(QString, shown);
        QList<LogRow> rows;
        for (int s : seconds)
            rows.append({"Home", "03", "26", s});
        insertLogRows(m_log->connection(), rows);
        QVERIFY(writecost(m_log->connection(), QStringLiteral("Home"), price));
        m_view->sortlog(choice(QString(), 0, 0));
        QVERIFY(m_view->showlog());
        QCOMPARE(m_view->totals().cost, shown);
    }

    // Units are ten-thousandths: 12345678912 units are 1234567.8912, shown as 1,234,567.89 in
    // en_US and 1.234.567,89 in de_DE. 50 units are 0.005, rounded up to 0.01; 49 units are
    // 0.0049, which gives 0.00. -150 units are -0.015, rounded away from zero to -0.02.
    void moneyIsShownInTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("text");
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale de(QLocale::German, QLocale::Germany);
        QTest::newRow("en_US") << us << qint64(12345678912) << QStringLiteral("1,234,567.89");
        QTest::newRow("de_DE") << de << qint64(12345678912) << QStringLiteral("1.234.567,89");
        QTest::newRow("half a cent up") << us << qint64(50) << QStringLiteral("0.01");
        QTest::newRow("just under half") << us << qint64(49) << QStringLiteral("0.00");
        QTest::newRow("zero") << de << qint64(0) << QStringLiteral("0,00");
        QTest::newRow("negative") << us << qint64(-150) << QStringLiteral("-0.02");
        // Digits of one script: the cents as the whole part, in the locale's digits.
        QTest::newRow("fa_IR") << QLocale(QLocale::Persian, QLocale::Iran) << qint64(123460930517)
                               << QLocale(QLocale::Persian, QLocale::Iran).toString(12346093) +
                                      QLocale(QLocale::Persian, QLocale::Iran).decimalPoint() +
                                      QLocale(QLocale::Persian, QLocale::Iran).toString(0) +
                                      QLocale(QLocale::Persian, QLocale::Iran).toString(5);
        // 100 units are one cent, 0.01, built the same way from the locale's zero, decimal point,
        // zero and one.
        QTest::newRow("ar_EG, a cent")
            << QLocale(QLocale::Arabic, QLocale::Egypt) << qint64(100)
            << QLocale(QLocale::Arabic, QLocale::Egypt).toString(0) +
                   QLocale(QLocale::Arabic, QLocale::Egypt).decimalPoint() +
                   QLocale(QLocale::Arabic, QLocale::Egypt).toString(0) +
                   QLocale(QLocale::Arabic, QLocale::Egypt).toString(1);
    }
    void moneyIsShownInTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(qint64, units);
        QFETCH(QString, text);
        // fromUnits takes ten-thousandths; display rounds them to cents and formats the cents for
        // the given locale.
        QCOMPARE(Money::fromUnits(units).display(locale), text);
    }

    // For a spreadsheet: the same cents as plain ASCII decimals, whatever the locale.
    void moneyAsPlainDecimals()
    {
        // plain uses no group separator and always a point, whatever the locale, with the same
        // rounding as display: -1000050 units are -100.005, which gives -100.01, and 10000 units
        // are exactly 1.00.
        QCOMPARE(Money::fromUnits(12345678912).plain(), QStringLiteral("1234567.89"));
        QCOMPARE(Money::fromUnits(50).plain(), QStringLiteral("0.01"));
        QCOMPARE(Money::fromUnits(49).plain(), QStringLiteral("0.00"));
        QCOMPARE(Money::fromUnits(-150).plain(), QStringLiteral("-0.02"));
        QCOMPARE(Money::fromUnits(-1000050).plain(), QStringLiteral("-100.01"));
        QCOMPARE(Money::fromUnits(10000).plain(), QStringLiteral("1.00"));
    }

    // Prices read back as typed: exact decimals, never an exponent.
    void pricesReadBackAsTyped_data()
    {
        // Each row is the price typed, the text showcost must give back, and the units fromDecimal
        // must produce. 0.00001 is a tenth of a unit and rounds to 0; 0.00005 is half a unit and
        // rounds away from zero to 1. Both still read back through showcost with all their typed
        // digits.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qint64>("units");
        QTest::newRow("cents") << QStringLiteral("12345.98") << QStringLiteral("12345.98")
                               << qint64(123459800);
        QTest::newRow("tenth") << QStringLiteral("0.1") << QStringLiteral("0.1") << qint64(1000);
        QTest::newRow("tiny") << QStringLiteral("0.00001") << QStringLiteral("0.00001")
                              << qint64(0);
        QTest::newRow("half a unit")
            << QStringLiteral("0.00005") << QStringLiteral("0.00005") << qint64(1);
        QTest::newRow("whole") << QStringLiteral("7") << QStringLiteral("7") << qint64(70000);
    }
    void pricesReadBackAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(qint64, units);
        QVERIFY(writecost(m_log->connection(), QStringLiteral("Home"), typed));
        QCOMPARE(showcost(m_log->connection(), QStringLiteral("Home")), shown);
        // The text showcost returns must also pass test_number.
        QVERIFY(test_number(shown));
        QCOMPARE(Money::fromDecimal(typed)->units(), units);
    }

    // The grid reads the listing a page at a time and keeps only a few pages, wherever the
    // user scrolls: every row still comes out in its place, newest first.
    void gridFetchesPagesAndKeepsFew()
    {
        // 3000 rows named "ISP 0" to "ISP 2999", each with as many seconds as its number, so both
        // the entry and the duration of a row show where it landed.
        QList<LogRow> rows;
        for (int i = 0; i < 3000; ++i)
            rows.append({QByteArray("ISP ") + QByteArray::number(i), "03", "26", i});
        insertLogRows(m_log->connection(), rows);
        m_view->sortlog(choice(QString(), 0, 0));
        QVERIFY(m_view->showlog());
        LogPageModel* model = m_view->model();
        // listedCount is the size of the whole listing, known before any paging, while rowCount
        // grows only as pages are fetched.
        QCOMPARE(model->listedCount(), 3000);
        model->fetchAll(); // as if the user had scrolled to the end
        QCOMPARE(model->rowCount(), 3000);
        auto entryAt = [&](int row) { return model->index(row, 2).data().toString(); };
        // Newest first, row r holds ISP 2999 - r: row 0 is ISP 2999 and row 2999 is ISP 0.
        auto expected = [](int row) { return QStringLiteral("ISP %1").arg(2999 - row); };
        // Jumps: the end, the middle, back to the start.
        for (int row : {2999, 1500, 0, 2998, 257, 255})
            QCOMPARE(entryAt(row), expected(row));
        // A scroll through everything, down then up.
        for (int row = 0; row < 3000; ++row)
            QCOMPARE(entryAt(row), expected(row));
        // Stepping back by 7 crosses page bounds again and again while moving towards the start.
        for (int row = 2999; row >= 0; row -= 7)
            QCOMPARE(entryAt(row), expected(row));
        // After all that scrolling, the model still holds no more than maxPages pages of rows.
        QVERIFY(model->rowsHeld() <= LogPageModel::pageSize * LogPageModel::maxPages);
        // Row 3 is ISP 2996, whose 2996 seconds show in column 3 as 0:0:2996.
        QCOMPARE(model->index(3, 3).data().toString(), QStringLiteral("0:0:2996"));
        // Row 3000 is one past the end and gives an invalid value, not a wrapped row.
        QVERIFY(!model->index(3000, 0).data().isValid());
    }

    // In a copy of the shared log, a row changed on the server by anyone but its machine's
    // recording is marked, and its tip says so; the others are not.
    void rowsChangedOnTheServerAreMarked()
    {
        // prepareSharedMirror readies the local log as a copy of a shared one; on failure its
        // message goes into error and is printed with the failed check.
        QString error;
        QVERIFY2(
            prepareSharedMirror(m_log->connection(), QStringLiteral("postgresql://h/d"), error),
            qPrintable(error));
        insertLogRows(m_log->connection(), {{"Home", "03", "26", 60}, {"Home", "03", "26", 120}});
        QSqlQuery q(m_log->connection());
        // Setting altered = 1 on id 2 is what marks that row; id 1 is left untouched.
        QVERIFY(q.exec(QStringLiteral("UPDATE log SET altered = 1 WHERE id = 2")));
        m_view->sortlog(choice(QString(), 0, 0));
        QVERIFY(m_view->showlog());
        const LogPageModel* model = m_view->model();
        QCOMPARE(model->index(0, 0).data(LogPageModel::IdRole).toLongLong(), 2); // newest first
        // The mark shows in every column, both as AlteredRole and as the tooltip text alteredTip,
        // and row 1 has it in none.
        for (int column = 0; column < LogPageModel::ColumnCount; ++column) {
            QVERIFY(model->index(0, column).data(LogPageModel::AlteredRole).toBool());
            QCOMPARE(model->index(0, column).data(Qt::ToolTipRole).toString(),
                     LogPageModel::alteredTip);
            QVERIFY(!model->index(1, column).data(LogPageModel::AlteredRole).toBool());
        }
    }

    // Each row shows its own cost, exactly as the totals compute it, and the bytes it carried;
    // nothing where the entry has no price or the traffic was not counted.
    void rowsShowTheirCostAndTraffic()
    {
        // Ids 1 to 3 in order. Newest first, they list as row 0 = id 3 (1 s), row 1 = id 2
        // (Office, unpriced) and row 2 = id 1 (3601 s).
        insertLogRows(
            m_log->connection(),
            {{"Home", "03", "26", 3601}, {"Office", "03", "26", 125}, {"Home", "03", "26", 1}});
        price(m_log->connection(), QStringLiteral("Home"), QStringLiteral("12345.9876"));
        QSqlQuery q(m_log->connection());
        // Only id 1 gets a traffic row, so row 0 has empty Down and Up cells while row 2 shows its
        // bytes.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO traffic (id,rx,tx) VALUES (1,1200000,50000)")));
        m_view->sortlog(choice(QString(), 0, 0));
        QVERIFY(m_view->showlog());
        LogPageModel* model = m_view->model();
        auto cell = [&](int row, int column) {
            return model->index(row, column).data().toString();
        };
        // 3601 s at 12345.9876 an hour is 12349.4170... and one second 3.4294...
        QCOMPARE(cell(2, LogPageModel::Cost), QStringLiteral("12,349.42"));
        // One second at 12345.9876 an hour is 3.4294…, which rounds to 3.43. Office has no price,
        // so its cell is empty rather than 0.00.
        QCOMPARE(cell(0, LogPageModel::Cost), QStringLiteral("3.43"));
        QCOMPARE(cell(1, LogPageModel::Cost), QString());
        QCOMPARE(cell(2, LogPageModel::Down), QStringLiteral("1.2 MB"));
        QCOMPARE(cell(2, LogPageModel::Up), QStringLiteral("50.0 kB"));
        QCOMPARE(cell(0, LogPageModel::Down), QString());
        QCOMPARE(cell(0, LogPageModel::Up), QString());
        // IdRole confirms that row 2 is id 1.
        QCOMPARE(model->index(2, 0).data(LogPageModel::IdRole).toLongLong(), 1);

        // With a price per MB the traffic adds its cost, rounded once with the time's:
        // 12349.41697... + 1.25 MB at 0.01 = 12349.42947...; and the totals agree.
        Plan plan;
        // fromUnits(100) is 0.01 per MB. The 1,250,000 bytes of id 1 make 1.25 MB, which adds
        // 0.0125 to that row only.
        plan.entry = QStringLiteral("Home");
        plan.perMegabyte = Money::fromUnits(100);
        QString error;
        QVERIFY(writePlan(m_log->connection(), plan, error));
        // showlog reads the listing again, so the new plan reaches both the cells and the totals.
        QVERIFY(m_view->showlog());
        QCOMPARE(cell(2, LogPageModel::Cost), QStringLiteral("12,349.43"));
        QCOMPARE(cell(0, LogPageModel::Cost), QStringLiteral("3.43"));
        // The total rounds the exact sum once: 12349.42947 + 3.42944 = 12352.85891, shown as
        // 12,352.86.
        QCOMPARE(m_view->totals().cost, QStringLiteral("12,352.86"));
    }

    // Clicking a title sorts the whole listing in SQL: every row comes out in its place when
    // scrolled through and after jumps, equal keys by id, and only a few pages are held.
    void sortingOrdersTheWholeListing_data()
    {
        // One data row per column in each direction, named by column number and direction.
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("descending");
        for (int c = 0; c < LogPageModel::ColumnCount; ++c)
            for (bool d : {false, true})
                QTest::addRow("column %d %s", c, d ? "descending" : "ascending") << c << d;
    }
    void sortingOrdersTheWholeListing()
    {
        QFETCH(int, column);
        QFETCH(bool, descending);
        // 1100 rows: four pages and a bit, with many equal keys in every column.
        struct Made {
            qint64 id;
            QString entry;
            qint64 seconds, price, down, up;
        };
        std::vector<Made> made;
        QList<LogRow> rows;
        const char* names[] = {"beta", "Alpha", "alpha", "Gamma", "delta"};
        for (int i = 0; i < 1100; ++i) {
            // Seconds follow (i*37) % 500, so i = 0 gives 0 and i = 1 gives 37. Rows 500 apart
            // repeat, which gives many ties.
            const int seconds = (i * 37) % 500;
            rows.append({names[i % 5], "03", "26", seconds});
            // Ids are taken to follow insert order from 1, so i = 0 is id 1.
            made.push_back({i + 1, QString::fromLatin1(names[i % 5]), seconds, 0, 0, 0});
        }
        insertLogRows(m_log->connection(), rows);
        // Only beta and gamma get prices. "gamma" is written in lower case, yet the lowered lookup
        // below gives the "Gamma" rows its price.
        price(m_log->connection(), QStringLiteral("beta"), QStringLiteral("2"));
        price(m_log->connection(), QStringLiteral("gamma"), QStringLiteral("3"));
        QSqlQuery q(m_log->connection());
        // Every row whose id is not a multiple of 4 gets traffic rx = (id*7) % 90 and tx = id % 3.
        // The others have none and are expected to sort as zero bytes.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO traffic (id,rx,tx) SELECT id, (id*7)%90, "
                                      "id%3 FROM log WHERE id%4 <> 0")));
        for (Made& m : made) {
            const QString lower = m.entry.toLower();
            m.price = lower == QLatin1String("beta") ? 2 : lower == QLatin1String("gamma") ? 3 : 0;
            m.down = m.id % 4 ? (m.id * 7) % 90 : 0;
            m.up = m.id % 4 ? m.id % 3 : 0;
        }
        // The sort key for each column, as the model is expected to order it. Entries compare
        // without case, Duration by seconds, Cost by seconds × price (which orders rows as the
        // cost does), and Down and Up by bytes. Any other column, such as Date, where all rows
        // agree, has a constant key, so id alone decides.
        auto key = [&](const Made& m) -> std::tuple<QString, qint64> {
            switch (column) {
            case LogPageModel::Entry:
                return {m.entry.toLower(), qint64(0)};
            case LogPageModel::Duration:
                return {QString(), m.seconds};
            case LogPageModel::Cost:
                return {QString(), m.seconds * m.price};
            case LogPageModel::Down:
                return {QString(), m.down};
            case LogPageModel::Up:
                return {QString(), m.up};
            default:
                return {QString(), qint64(0)};
            }
        };
        // The id appended to each key breaks ties. Because the whole tuple is compared, the tie
        // order flips too: equal keys come out by ascending id going up and by descending id going
        // down.
        std::stable_sort(made.begin(), made.end(), [&](const Made& a, const Made& b) {
            const auto ka = std::tuple_cat(key(a), std::tuple(a.id));
            const auto kb = std::tuple_cat(key(b), std::tuple(b.id));
            return descending ? kb < ka : ka < kb;
        });

        m_view->sortlog(choice(QString(), 0, 0));
        QVERIFY(m_view->showlog());
        LogPageModel* model = m_view->model();
        // The sort is applied after showlog, and fetchAll then pages through the whole sorted
        // listing.
        model->sort(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        model->fetchAll();
        auto idAt = [&](int row) {
            return model->index(row, 0).data(LogPageModel::IdRole).toLongLong();
        };
        // Jumps land on the last row, the middle, the start, rows either side of 256, and row 512.
        for (int row : {1099, 600, 0, 1098, 257, 255, 512})
            QCOMPARE(idAt(row), made[std::size_t(row)].id);
        for (int row = 0; row < 1100; ++row)
            QCOMPARE(idAt(row), made[std::size_t(row)].id);
        for (int row = 1099; row >= 0; row -= 3)
            QCOMPARE(idAt(row), made[std::size_t(row)].id);
        // Sorting does not lift the cap on the rows held.
        QVERIFY(model->rowsHeld() <= LogPageModel::pageSize * LogPageModel::maxPages);
    }

    // A connection that begins while the grid is sorted goes where the order puts it, and its
    // rewrites move it when they change its key.
    void writesKeepTheSortOrder()
    {
        // Three rows, ids 1 to 3, with entries b, d and a and 50, 10 and 30 seconds.
        insertLogRows(m_log->connection(),
                      {{"b", "03", "26", 50}, {"d", "03", "26", 10}, {"a", "03", "26", 30}});
        m_view->sortlog(choice(QString(), 0, 0));
        QVERIFY(m_view->showlog());
        LogPageModel* model = m_view->model();
        // ConnectionRecords writes the connection that state describes into the log, dated by the
        // clock. Its written signal feeds applyWrite, so the open view follows each write without
        // a requery.
        SharedState state;
        FixedClock clock; // March 2026
        ConnectionRecords records(*m_log, state, clock);
        connect(&records, &ConnectionRecords::written, m_view.get(), &LogView::applyWrite);

        model->sort(LogPageModel::Entry, Qt::AscendingOrder);
        QCOMPARE(listedEntries(model),
                 (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));
        state.OnlineEntry = QStringLiteral("c");
        state.DurationText = QStringLiteral("0:0:0");
        // An Insert of c with no time yet places it between b and d in entry order.
        records.writelog(ConnectionRecords::Insert);
        QCOMPARE(listedEntries(model), (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                    QStringLiteral("c"), QStringLiteral("d")}));

        // Duration descending: b 50, a 30, d 10, c 0.
        model->sort(LogPageModel::Duration, Qt::DescendingOrder);
        QCOMPARE(listedEntries(model), (QStringList{QStringLiteral("b"), QStringLiteral("a"),
                                                    QStringLiteral("d"), QStringLiteral("c")}));
        state.OnlineSeconds = 40;
        state.DurationText = QStringLiteral("0:0:40");
        // The Rewrite updates the same connection's row to 40 s, which moves c between b (50) and
        // a (30). No row is added, so the count stays at 4.
        records.writelog(ConnectionRecords::Rewrite);
        QCOMPARE(listedEntries(model), (QStringList{QStringLiteral("b"), QStringLiteral("c"),
                                                    QStringLiteral("a"), QStringLiteral("d")}));
        QCOMPARE(model->rowCount(), 4);
    }

    // A connection that begins past the rows the grid's view knows of waits there until the
    // view reads on; one within them shows at once.
    void writesPastTheKnownRowsWait()
    {
        // 300 rows, more than one page, all Home with 0 to 299 seconds.
        QList<LogRow> rows;
        for (int i = 0; i < 300; ++i)
            rows.append({"Home", "03", "26", i});
        insertLogRows(m_log->connection(), rows);
        m_view->sortlog(choice(QString(), 0, 0));
        QVERIFY(m_view->showlog());
        LogPageModel* model = m_view->model();
        SharedState state;
        FixedClock clock; // March 2026
        ConnectionRecords records(*m_log, state, clock);
        connect(&records, &ConnectionRecords::written, m_view.get(), &LogView::applyWrite);
        const int page = LogPageModel::pageSize;

        model->sort(LogPageModel::Date, Qt::AscendingOrder); // the newest last
        state.OnlineEntry = QStringLiteral("New");
        state.DurationText = QStringLiteral("0:0:0");
        records.writelog(ConnectionRecords::Insert);
        // Only the first page has been fetched, so rowCount stays at one page while listedCount
        // already counts 301; the last fetched row is still a Home row.
        QCOMPARE(model->rowCount(), page);
        QCOMPARE(model->listedCount(), 301);
        QCOMPARE(model->index(page - 1, 2).data().toString(), QStringLiteral("Home"));
        // After fetchAll, the new row is the last one, at row 300.
        model->fetchAll();
        QCOMPARE(model->index(300, 2).data().toString(), QStringLiteral("New"));

        // Descending date puts the next new connection at row 0, inside the rows already known, so
        // it shows at once. rowCount 302 is every earlier row plus this one, and row 301 is the
        // oldest, the Home row with 0 s.
        model->sort(LogPageModel::Date, Qt::DescendingOrder); // the newest first
        records.writelog(ConnectionRecords::Insert);
        QCOMPARE(model->rowCount(), 302);
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("New"));
        QCOMPARE(model->index(301, 3).data().toString(), QStringLiteral("0:0:0"));
    }

    // Following the writes of connections gives exactly what a full requery shows, whatever
    // the filter: the count, time, cost and traffic, and the rows in the grid.
    void followingWritesEqualsARequery_data()
    {
        // Each row picks the filter, whether Office has a tariff from the start, and whether it
        // gets one midway. The month-2 rows list none of the new connections, which the clock
        // dates in March.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("tariff"); // Office billed per started minute, with a fee
        // and that tariff set by another copy while Office's connection is being recorded
        QTest::addColumn<bool>("tariffMidway");
        for (const bool tariff : {false, true}) {
            const char* const by = tariff ? ", by a tariff" : "";
            QTest::addRow("all%s", by) << QString() << 0 << 0 << tariff << false;
            QTest::addRow("this month%s", by) << QString() << 3 << 26 << tariff << false;
            QTest::addRow("the entry online, other case%s", by)
                << QStringLiteral("home isp") << 0 << 0 << tariff << false;
            QTest::addRow("another entry%s", by)
                << QStringLiteral("Office") << 0 << 0 << tariff << false;
            QTest::addRow("another month%s", by) << QString() << 2 << 26 << tariff << false;
        }
        QTest::addRow("all, a tariff set midway") << QString() << 0 << 0 << false << true;
        QTest::addRow("another entry, a tariff set midway")
            << QStringLiteral("Office") << 0 << 0 << false << true;
    }
    void followingWritesEqualsARequery()
    {
        QFETCH(QString, entry);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(bool, tariff);
        QFETCH(bool, tariffMidway);
        // Id 1 is Office in March and id 2 is Home ISP in February. Home ISP is priced at 1.00 an
        // hour and Office at 0.35.
        insertLogRows(m_log->connection(),
                      {{"Office", "03", "26", 4000}, {"Home ISP", "02", "26", 17}});
        price(m_log->connection(), QStringLiteral("Home ISP"), QStringLiteral("1.00"));
        price(m_log->connection(), QStringLiteral("Office"), QStringLiteral("0.35"));
        // Office's traffic is priced too: the volume cost follows each write as well.
        Plan plan;
        plan.entry = QStringLiteral("office");
        plan.perMegabyte = Money::fromUnits(333); // 0.0333 a MB
        QString error;
        QVERIFY2(writePlan(m_log->connection(), plan, error), qPrintable(error));
        // Parses the tariff text and gives it to Office. A failed check in this lambda returns
        // from the lambda only, and the test goes on marked as failed.
        const auto setTariff = [&] {
            const std::optional<Tariff> t = parseTariff(
                QStringLiteral("unit 60\nfee 0.05\nminimum 0.07\nband all all 00:00-24:00 0.90\n"),
                error);
            QVERIFY(t);
            QVERIFY2(setEntryTariff(m_log->connection(), QStringLiteral("Office"), t, error),
                     qPrintable(error));
        };
        if (tariff)
            setTariff();
        m_view->sortlog(choice(entry, month, year));
        QVERIFY(m_view->showlog());

        SharedState state;
        FixedClock clock; // March 2026
        ConnectionRecords records(*m_log, state, clock);
        connect(&records, &ConnectionRecords::written, m_view.get(), &LogView::applyWrite);
        // The chart of the same rows follows each write the listing follows, without reading
        // the log again.
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        // The chart starts from a full read with the same filter the view uses, FilterAliased.
        std::optional<UsageChart> chart =
            queryUsageChart(m_log->connection(), m_view->FilterAliased(), locale);
        QVERIFY(chart);
        // Counts the writes that followWrite could not apply, each of which forces a full chart
        // read; the count must end at 0.
        int chartReads = 0;
        // A listing made anew (the log changed by another copy) is charted anew, as the
        // chart's window does.
        connect(m_view.get(), &LogView::requeried, this, [&] {
            chart = queryUsageChart(m_log->connection(), m_view->FilterAliased(), locale);
        });
        // Each write the view applies is offered to the chart. followWrite returns false when it
        // cannot update the bars itself.
        connect(m_view.get(), &LogView::written, this, [&](const LogWrite& write) {
            if (!followWrite(*chart, m_view->FilterAliased(), write, m_log->connection())) {
                ++chartReads;
                chart = queryUsageChart(m_log->connection(), m_view->FilterAliased(), locale);
            }
        });
        // Records one connection: an Insert at 0 s, a Rewrite at each full minute up to seconds,
        // then a last Rewrite at exactly seconds. Traffic grows with time, e.g. 740,707 bytes down
        // and 60,060 up at 60 s. Home ISP's 18 s give no minute step, only the insert and the
        // final rewrite; Office's 125 s give rewrites at 60, 120 and 125.
        auto connection = [&](const char* name, int seconds) {
            state.OnlineEntry = QString::fromUtf8(name);
            state.OnlineSeconds = 0;
            state.DurationText = QStringLiteral("0:0:0");
            records.writelog(ConnectionRecords::Insert);
            for (int s = 60; s <= seconds; s += 60) {
                // Set by another copy: the next write finds the log changed and lists anew.
                if (tariffMidway && s == 120 && state.OnlineEntry == QLatin1String("Office"))
                    setTariff();
                state.OnlineSeconds = s;
                state.trafficDown = 12'345 * s + 7;
                state.trafficUp = 1'001 * s;
                state.DurationText = QStringLiteral("0:%1:0").arg(s / 60);
                records.writelog(ConnectionRecords::Rewrite);
            }
            state.OnlineSeconds = seconds;
            state.trafficDown = 12'345 * seconds + 7;
            state.trafficUp = 1'001 * seconds;
            records.writelog(ConnectionRecords::Rewrite);
        };
        // Three connections in turn: Home ISP, Office, then Home ISP again for just over an hour.
        connection("Home ISP", 18);
        connection("Office", 125);
        connection("Home ISP", 3654);

        // A second view built from scratch over the same log gives the figures a requery would.
        // The followed view must match it on every total, the highest listed id, the entries and
        // every cell.
        LogView fresh(m_log->connection(), QLocale(QLocale::English, QLocale::UnitedStates));
        fresh.sortlog(choice(entry, month, year));
        QVERIFY(fresh.showlog());
        QCOMPARE(m_view->totals().count, fresh.totals().count);
        QCOMPARE(m_view->totals().time, fresh.totals().time);
        QCOMPARE(m_view->totals().cost, fresh.totals().cost);
        QCOMPARE(m_view->totals().traffic, fresh.totals().traffic);
        QCOMPARE(m_view->totals().trafficDetail, fresh.totals().trafficDetail);
        QCOMPARE(m_view->listed().maxId, fresh.listed().maxId);
        QCOMPARE(listedEntries(m_view->model()), listedEntries(fresh.model()));
        const std::optional<UsageChart> chartRead =
            queryUsageChart(m_log->connection(), fresh.FilterAliased(), locale);
        // No write needed a full chart read, even with the tariff set midway; there the listing is
        // made anew, and the requeried handler, which does not count, rebuilds the chart.
        QCOMPARE(chartReads, 0);
        QCOMPARE(chart->bars.size(), chartRead->bars.size());
        for (std::size_t i = 0; i < chartRead->bars.size(); ++i) {
            const ChartBar &followed = chart->bars[i], &read = chartRead->bars[i];
            QCOMPARE(followed.seconds, read.seconds);
            QCOMPARE(followed.down, read.down);
            QCOMPARE(followed.up, read.up);
            QCOMPARE(followed.cost.total(), read.cost.total());
        }
        // Only rows the fresh model has fetched are compared; its rowCount bounds the loop.
        for (int row = 0; row < fresh.model()->rowCount(); ++row)
            for (int column = 0; column < LogPageModel::ColumnCount; ++column)
                QCOMPARE(m_view->model()->index(row, column).data(),
                         fresh.model()->index(row, column).data());
    }

    // The chart's bars add up to exactly what the totals say for the same filter: seconds,
    // traffic and money, by day, month or year, with prices per hour and per MB.
    // An entry with several price rows (an older log, another program, names differing only
    // in case): every surface counts the one the dialog shows, the first written, and saving
    // it in the dialog leaves that one row.
    void anEntryHasOnePriceEverywhere()
    {
        // The log rows, ids 1 and 2, total 5400 s. The entry's three price rows, in three cases,
        // are written in the order 12.5, 100, 50.
        const QSqlDatabase db = m_log->connection();
        insertLogRows(db, {{"Home", "03", "26", 3600}, {"home", "03", "26", 1800}});
        price(db, QStringLiteral("Home"), QStringLiteral("12.5"));
        price(db, QStringLiteral("HOME"), QStringLiteral("100"));
        price(db, QStringLiteral("home"), QStringLiteral("50"));
        // Checks the same total on three surfaces: the totals line, the sum of the grid's cost
        // cells, and the sum of the chart's bars.
        const auto surfaces = [&](const QString& expectedTotal) {
            m_view->sortlog(choice(QString(), 0, 0));
            QVERIFY(m_view->showlog());
            QCOMPARE(m_view->totals().cost, expectedTotal);
            // The grid's cells add up to the total.
            LogPageModel* model = m_view->model();
            // Each cell's text is read back through fromDecimal and added in units, so the check
            // sums the cents as shown.
            Money cells = Money::fromUnits(0);
            for (int r = 0; r < model->rowCount(); ++r)
                cells = Money::fromUnits(
                    cells.units() +
                    Money::fromDecimal(model->index(r, LogPageModel::Cost).data().toString())
                        ->units());
            QCOMPARE(cells.display(QLocale(QLocale::English, QLocale::UnitedStates)),
                     expectedTotal);
            // So do the chart's bars.
            const std::optional<UsageChart> chart =
                queryUsageChart(db, ::sortlog(choice(QString(), 0, 0)),
                                QLocale(QLocale::English, QLocale::UnitedStates));
            QVERIFY(chart);
            CostSum bars;
            for (const ChartBar& bar : chart->bars)
                bars.add(bar.cost);
            QCOMPARE(bars.total().display(QLocale(QLocale::English, QLocale::UnitedStates)),
                     expectedTotal);
        };
        surfaces(QStringLiteral("18.75")); // 5400 s at 12.5 an hour
        // A failed check inside surfaces returns from the lambda only, so this stops the test
        // before more checks run on a wrong state.
        if (QTest::currentTestFailed())
            return;
        // Both lookups, in any case, give the first price written, 12.5.
        QCOMPARE(showcost(db, QStringLiteral("HOME")), QStringLiteral("12.5"));
        QCOMPARE(entryPricePerHour(db, QStringLiteral("home")),
                 Money::fromDecimal(QStringLiteral("12.5")));

        // Saving "20" for "home" leaves one row in place of all three; the stored price reads back
        // as the double 20.0.
        QVERIFY(writecost(db, QStringLiteral("home"), QStringLiteral("20")));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT harga FROM harga")),
                 (QList<QVariantList>{{20.0}}));
        // 1.5 h at 20 is 30.00.
        surfaces(QStringLiteral("30.00"));
        // A different entry adds a row of its own and leaves Home's alone, so there are two.
        QVERIFY(writecost(db, QStringLiteral("Office"), QStringLiteral("1")));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT COUNT(*) FROM harga")),
                 (QList<QVariantList>{{2}}));
    }

    // Each row is a filter and the number of bars its chart should have: 31 days for March, 12
    // months for a year, and one bar for each of the two years, 2025 and 2026, when nothing is
    // chosen.
    void chartFiguresEqualTheTotals_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("bars");
        QTest::newRow("days of a month") << QString() << 3 << 26 << 31;
        QTest::newRow("days of an entry") << QStringLiteral("home") << 3 << 26 << 31;
        QTest::newRow("months of a year") << QString() << 0 << 26 << 12;
        QTest::newRow("every year") << QString() << 0 << 0 << 2;
    }
    void chartFiguresEqualTheTotals()
    {
        QFETCH(QString, entry);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(int, bars);
        const QSqlDatabase db = m_log->connection();
        QSqlQuery q(db);
        int id = 0;
        // Five rows with ids 1 to 5 given explicitly, each on its own date so the bars can be
        // checked: three in March 2026, one in February 2026 and one at the end of 2025.
        for (const auto& [name, date, seconds] : {std::tuple{"Home", "2026-03-01", 3601},
                                                  {"Home", "2026-03-31", 59},
                                                  {"Office", "2026-03-15", 7200},
                                                  {"Home", "2026-02-10", 61},
                                                  {"Office", "2025-12-31", 100}}) {
            const QDate day = QDate::fromString(QString::fromLatin1(date), Qt::ISODate);
            ++id;
            // Each row writes tanggal as M/d/yy, bulan as MM and tahun as yy, so 2026-03-15
            // becomes '3/15/26', '03' and '26'; waktua holds the seconds. arg(id) fills %1, the
            // four-string arg fills %2 to %5, and the last arg fills %6.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO log (id, waktu, Usera, Entry, tanggal, "
                                          "bulan, tahun, waktua) VALUES (%1, '1:00:00', 'Local', "
                                          "'%2', '%3', '%4', '%5', %6)")
                               .arg(id)
                               .arg(QLatin1String(name), day.toString(QStringLiteral("M/d/yy")),
                                    day.toString(QStringLiteral("MM")),
                                    day.toString(QStringLiteral("yy")))
                               .arg(seconds)));
            // Bytes grow with id: row 3 has 3,703,701 bytes down and 21,003 up.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO traffic (id, rx, tx) VALUES (%1, %2, %3)")
                               .arg(id)
                               .arg(1'234'567 * id)
                               .arg(7'001 * id)));
        }
        price(db, QStringLiteral("Home"), QStringLiteral("1.2345"));
        price(db, QStringLiteral("Office"), QStringLiteral("0.3333"));
        Plan plan;
        plan.entry = QStringLiteral("Office");
        // fromUnits(77) is 0.0077 per MB for Office, so the bars' cost includes traffic.
        plan.perMegabyte = Money::fromUnits(77);
        QString error;
        QVERIFY(writePlan(db, plan, error));

        // The totals and the chart are both computed from this one filter.
        const LogFilter filter = ::sortlog(choice(entry, month, year));
        const std::optional<LogTotals> totals = queryTotals(db, filter);
        const std::optional<UsageChart> chart =
            queryUsageChart(db, filter, QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(totals && chart);
        QCOMPARE(int(chart->bars.size()), bars);
        qint64 seconds = 0, bytes = 0;
        CostSum cost;
        for (const ChartBar& bar : chart->bars) {
            seconds += bar.seconds;
            bytes += bar.down + bar.up;
            cost.add(bar.cost);
        }
        QCOMPARE(seconds, totals->seconds);
        QCOMPARE(cost.total(), totals->cost.total());
        // Bytes are summed separately in SQL with the same condition, aliased as a to match the
        // FROM clause, over the rows that have traffic.
        const SqlCondition where = logCondition(filter, QStringLiteral("a"));
        QVERIFY(execWith(q,
                         QStringLiteral("SELECT COALESCE(SUM(t.rx + t.tx), 0) FROM log a "
                                        "JOIN traffic t ON t.id = a.id ") +
                             where.text,
                         where.values) &&
                q.next());
        QCOMPARE(bytes, q.value(0).toLongLong());
        // Every row has a tanggal, so none falls outside the bars.
        QCOMPARE(chart->undated, qint64(0));
        // For March with no entry, day 1 holds Home's 3601 s and day 31 holds Home's 59 s. Bar 14
        // is the 15th, titled in en_US form.
        if (month == 3 && entry.isEmpty()) { // the first and the last day of the month
            QCOMPARE(chart->bars.front().seconds, qint64(3601));
            QCOMPARE(chart->bars.back().seconds, qint64(59));
            QCOMPARE(chart->bars[14].title, QStringLiteral("15 Mar 2026"));
        }
    }

    void entryNamesMatchAsText()
    {
        // Read as a LIKE pattern, 50%_off would also match "50% and more off" and "50X_off";
        // neither may be listed. The quoted name checks that double quotes pass through.
        insertLogRows(m_log->connection(), {{"50%_off", "03", "26", 60},
                                            {"50% and more off", "03", "26", 60},
                                            {"50X_off", "03", "26", 60},
                                            {"Say \"hi\"", "03", "26", 60}});
        m_view->sortlog(choice(QStringLiteral("50%_off"), 0, 0));
        QVERIFY(m_view->showlog());
        QCOMPARE(listedEntries(m_view->model()), QStringList{QStringLiteral("50%_off")});
        m_view->sortlog(choice(QStringLiteral("Say \"hi\""), 0, 0));
        QVERIFY(m_view->showlog());
        QCOMPARE(listedEntries(m_view->model()), QStringList{QStringLiteral("Say \"hi\"")});

        // Clearing one of them leaves its look-alikes.
        QVERIFY(m_view->clearListed(IgnoredError{}));
        // Erasing the listed row for the quoted name leaves the three names beginning with 50.
        QCOMPARE(loggedEntries(m_log->connection()).size(), 3);
    }

    void clearingErasesExactlyTheListedRows()
    {
        insertLogRows(
            m_log->connection(),
            {{"Home", "03", "26", 60}, {"Office", "03", "26", 60}, {"Home", "04", "26", 60}});
        // Clearing before any listing has been shown erases nothing, and both distinct entries
        // remain.
        QVERIFY(m_view->clearListed(IgnoredError{})); // nothing listed yet: nothing erased
        QCOMPARE(loggedEntries(m_log->connection()).size(), 2);

        m_view->sortlog(choice(QStringLiteral("Home"), 3, 26));
        // Home in March 26 lists only id 1.
        QVERIFY(m_view->showlog());
        // The lists change without a requery, and a row arrives: neither widens the erase.
        m_view->sortlog(choice(QString(), 0, 0));
        // Id 4 arrives after the listing was shown and matches its condition, yet it survives the
        // erase, like the rows outside the condition.
        insertLogRows(m_log->connection(), {{"Home", "03", "26", 7}});
        QVERIFY(m_view->clearListed(IgnoredError{}));
        const auto left = selectRows(
            m_log->connection(), QStringLiteral("SELECT Entry,bulan,waktua FROM log ORDER BY id"));
        // Only id 1 is gone: Office of March, Home of April and the new 7 s Home row are left, in
        // id order.
        QCOMPARE(left, (QList<QVariantList>{{QStringLiteral("Office"), QStringLiteral("03"), 60},
                                            {QStringLiteral("Home"), QStringLiteral("04"), 60},
                                            {QStringLiteral("Home"), QStringLiteral("03"), 7}}));
        // The clearing requeried with the condition built last.
        QCOMPARE(m_view->totals().count, QStringLiteral("3"));
    }

    // The traffic of an erased row goes with it; that of the rows kept stays.
    void clearingErasesTheTrafficOfTheRows()
    {
        // Ids 1 (Home) and 2 (Office), each given 100 bytes down and 10 up.
        insertLogRows(m_log->connection(), {{"Home", "03", "26", 60}, {"Office", "03", "26", 60}});
        QSqlQuery q(m_log->connection());
        QVERIFY(
            q.exec(QStringLiteral("INSERT INTO traffic (id,rx,tx) SELECT id, 100, 10 FROM log")));
        m_view->sortlog(choice(QStringLiteral("Home"), 0, 0));
        QVERIFY(m_view->showlog());
        QVERIFY(m_view->clearListed(IgnoredError{}));
        // The LEFT JOIN would show a traffic row whose log row is gone with a null entry; only
        // Office's traffic row is left.
        QCOMPARE(selectRows(m_log->connection(),
                            QStringLiteral("SELECT l.Entry, t.rx FROM traffic t LEFT JOIN log l "
                                           "ON l.id = t.id")),
                 (QList<QVariantList>{{QStringLiteral("Office"), 100}}));
    }

    // Delete and Clear log can be undone: the last erase's rows come back with their ids,
    // traffic and start times, in their places; an earlier erase is gone for good.
    void erasingCanBeUndone()
    {
        const QSqlDatabase db = m_log->connection();
        // Ids 1 to 4. Every id except 3 gets a traffic row, and every id gets a rowstart row.
        insertLogRows(db, {{"Home", "03", "26", 60},
                           {"Office", "03", "26", 70},
                           {"Home", "04", "26", 80},
                           {"Office", "04", "26", 90}});
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO traffic (id,rx,tx) SELECT id, id*100, id "
                                      "FROM log WHERE id <> 3")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO rowstart (id,started) SELECT id, "
                                      "'2026-03-0' || id || 'T10:00:00+01:00' FROM log")));
        // A snapshot of all three tables in id order, to compare exactly after the undo.
        auto everything = [&] {
            return selectRows(db, QStringLiteral("SELECT * FROM log ORDER BY id")) +
                   selectRows(db, QStringLiteral("SELECT * FROM traffic ORDER BY id")) +
                   selectRows(db, QStringLiteral("SELECT * FROM rowstart ORDER BY id"));
        };
        const auto before = everything();
        m_view->sortlog(choice(QString(), 0, 0));
        QVERIFY(m_view->showlog());
        // Nothing has been erased yet, so there is nothing to undo.
        QCOMPARE(m_view->undoableRows(), 0);

        // deleteRows erases ids 2 and 3 from log, traffic and rowstart together and lists again,
        // leaving two rows listed.
        QVERIFY(m_view->deleteRows({2, 3}, IgnoredError{}));
        QCOMPARE(m_view->totals().count, QStringLiteral("2"));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT id FROM log UNION ALL SELECT id FROM "
                                               "traffic UNION ALL SELECT id FROM rowstart")),
                 (QList<QVariantList>{{1}, {4}, {1}, {4}, {1}, {4}}));
        QCOMPARE(m_view->undoableRows(), 2);
        // A connection written meanwhile stays; the rows come back below it.
        insertLogRows(db, {{"Later", "04", "26", 5}});
        qint64 restored = 0;
        // restored receives the number of rows that came back.
        QVERIFY(m_view->undoErase(&restored, IgnoredError{}));
        QCOMPARE(restored, 2);
        QCOMPARE(m_view->undoableRows(), 0);
        // Newest first by id: the restored ids 3 and 2 sit below Later, each in its old place.
        QCOMPARE(
            listedEntries(m_view->model()),
            (QStringList{QStringLiteral("Later"), QStringLiteral("Office"), QStringLiteral("Home"),
                         QStringLiteral("Office"), QStringLiteral("Home")}));
        // With Later removed, the three tables match the snapshot, including id 3 having no
        // traffic.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM log WHERE id = 5")));
        QCOMPARE(everything(), before);

        // Only the last erase can be undone.
        m_view->sortlog(choice(QStringLiteral("Home"), 0, 0));
        QVERIFY(m_view->showlog());
        // Clearing the Home listing erases ids 1 and 3; deleting id 2 then becomes the erase that
        // undo restores.
        QVERIFY(m_view->clearListed(IgnoredError{}));
        QVERIFY(m_view->deleteRows({2}, IgnoredError{}));
        QVERIFY(m_view->undoErase(&restored, IgnoredError{}));
        QCOMPARE(restored, 1);
        // Undo brought back id 2 only; ids 1 and 3 stay erased.
        QCOMPARE(selectRows(db, QStringLiteral("SELECT id FROM log ORDER BY id")),
                 (QList<QVariantList>{{2}, {4}}));
        // With nothing left to undo, the call still succeeds and restored is 0.
        QVERIFY(m_view->undoErase(&restored, IgnoredError{}));
        QCOMPARE(restored, 0);
    }

    // A selection larger than one statement's bound values is erased whole, or not at all.
    void deletingManyRowsIsOneStep()
    {
        const QSqlDatabase db = m_log->connection();
        QList<LogRow> rows;
        // 1500 rows, ids 1 to 1500.
        for (int i = 0; i < 1500; ++i)
            rows.append({"Home", "03", "26", i});
        insertLogRows(db, rows);
        QList<qint64> ids;
        for (qint64 id = 2; id <= 1500; ++id)
            ids << id;
        // One call erases 1499 ids, leaving only id 1.
        QVERIFY(m_view->deleteRows(ids, IgnoredError{}));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT COUNT(*) FROM log")),
                 (QList<QVariantList>{{1}}));
        // A table erased that will not take the rows: nothing is erased, and it says why.
        QSqlQuery q(db);
        // The trigger makes every insert into erased fail, and deleteRows then stops with that
        // message instead of deleting.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON erased "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QString error;
        QVERIFY(!m_view->deleteRows({1}, error));
        QVERIFY2(error.contains(QStringLiteral("refused")), qPrintable(error));
        QCOMPARE(selectRows(db, QStringLiteral("SELECT COUNT(*) FROM log")),
                 (QList<QVariantList>{{1}}));
        // The failed delete leaves the earlier erase of 1499 rows as the one to undo.
        QCOMPARE(m_view->undoableRows(), 1499); // the earlier delete can still be undone
    }

    void loggedEntriesAreDistinct()
    {
        // An empty log gives an empty list.
        QVERIFY(loggedEntries(m_log->connection()).isEmpty());
        // "B" and "b" fall together and come out spelled "B"; the order "", A, a b, B is
        // alphabetical without regard to case.
        insertLogRows(m_log->connection(), {{"B", "03", "26", 1},
                                            {"A", "03", "26", 1},
                                            {"B", "03", "26", 1},
                                            {"b", "03", "26", 1},
                                            {"", "03", "26", 1},
                                            {"a b", "03", "26", 1}});
        QSqlQuery q(m_log->connection());
        // A row with no Entry at all, NULL, beside the row whose name is the empty string.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO log (Entry) VALUES (NULL)")));
        // In the log's order of names, each once whatever its case; a row without one adds
        // nothing, an empty name is a name.
        QCOMPARE(loggedEntries(m_log->connection()),
                 (QStringList{QString(), QStringLiteral("A"), QStringLiteral("a b"),
                              QStringLiteral("B")}));
    }

    // A long read (an export, a report) holds the log only while it reads one chunk: between
    // chunks another program's write goes through at once, and every listed row is read once,
    // newest first, whatever is written meanwhile.
    void listedRowsAreReadInChunksThatLeaveTheLogFree()
    {
        QSqlDatabase db = m_log->connection();
        // 2500 rows in one transaction. In this fresh log, ids and waktua both run from 1 to 2500,
        // so value(4) can be checked against a countdown.
        QVERIFY(db.transaction());
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO log (Usera, Entry, bulan, tahun, waktua) VALUES "
                                      "('Local', 'Home ISP', '03', '26', ?)"));
        for (int i = 1; i <= 2500; ++i) {
            insert.addBindValue(i);
            QVERIFY(insert.exec());
        }
        QVERIFY(db.commit());

        // A second connection to the same file with a busy timeout of 0: if the reader held a
        // lock, the writer's statement would fail at once instead of waiting.
        QSqlDatabase writer =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        writer.setDatabaseName(QStringLiteral("config/log.db"));
        writer.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(writer.open());
        {
            // Walks the listing of a default filter in chunks of 1000 rows, with plain columns;
            // the walk yields all 2500 rows.
            ListedRowCursor rows(db, ListedRows{LogFilter{}, 2500}, ListedColumns::Plain, 1000);
            qint64 expected = 2500;
            while (rows.next()) {
                QCOMPARE(rows.value(4).toLongLong(), expected);
                // Writes land at 2500, 2000, 1500, 1000 and 500: the start of each 1000-row chunk
                // and the middle of the first two.
                if (expected % 500 == 0) { // while rows are walked, nothing holds the log
                    QSqlQuery write(writer);
                    QVERIFY2(
                        write.exec(QStringLiteral("UPDATE log SET waktua = waktua WHERE id = 1")),
                        qPrintable(write.lastError().text()));
                }
                --expected;
            }
            // Every row was seen once, with none skipped or repeated, and the cursor reported no
            // error.
            QCOMPARE(expected, 0);
            QVERIFY(rows.error().isEmpty());
        }
        // The cursor's scope has already ended. The handle is dropped before removeDatabase, which
        // would otherwise find the connection still in use.
        writer.close();
        writer = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    }

private:
    // Objects for each test, created in init and destroyed in reverse order in cleanup.
    std::unique_ptr<TempWorkdir> m_dir;
    std::unique_ptr<LogDatabase> m_log;
    std::unique_ptr<LogView> m_view;
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestLogView)
#include "tst_logview.moc"
