// Every surface that shows a figure of the log shows the same one: for generated logs (several
// entries and their case variants, in ASCII and beyond, one or several price rows, prices per
// MB, rows with and without traffic, dates written in other locales, plans with billing days 1,
// 15 and 31 across a year's end, an entry billed by a tariff with a band's price per MB whose
// rows' kept charges are missing, out of date or for another cost per hour, and an entry whose
// tariff cannot be read), the grid, the totals, the chart, the export, the summary, the report
// read back from its PDF and the plans' standings are computed for every filter and compared
// with what the rows themselves add up to, first on a log opened read-only (nothing charged
// anew in the file), then as the window lists it; so does the listing of the same rows from a
// shared log's copy. A disagreement names the seed, the filter and the first figure.
#include "charges.h"
#include "duration.h"
#include "exportcommand.h"
#include "logdatabase.h"
#include "logpagemodel.h"
#include "logview.h"
#include "money.h"
#include "plan.h"
#include "plantext.h"
#include "planwatch.h"
#include "reportcli.h"
#include "sharedlog.h"
#include "sharedmirror.h"
#include "sqlrun.h"
#include "summary.h"
#include "testsupport.h"
#include "traffic.h"
#include "usagechart.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <map>

namespace {

// The locale of every display text the test expects below; only the report, which prints in the
// system's locale, is compared in QLocale::system() instead.
const QLocale usLocale(QLocale::English, QLocale::UnitedStates);

// What one generated row is, as the rows themselves say it.
struct GeneratedRow {
    // Numbered from 1 in the order generated; the same id ties the row's lines in log, traffic,
    // rowband, rowstart and rowcharge together.
    qint64 id = 0;
    QString entry;
    QDate day;
    // As written into waktua and, through olahwaktu, into Duration; for some Office rows it grows
    // by 7 after the tariff is set, and this field follows.
    qint64 seconds = 0;
    std::optional<qint64> bytes;     // none: its traffic not counted
    QDateTime start;                 // local time, as the row says it
    // Filled only for Office rows that have bytes: "peak" holds half, the empty name the rest, and
    // the two add up to the row's bytes.
    QMap<QString, qint64> bandBytes; // its bytes by band, where a tariff was in force
};

// The generated log and what each entry costs, as the test itself prices it.
struct GeneratedLog {
    std::vector<GeneratedRow> rows;
    // Filled by emplace, so a second price for the same folded name leaves the first in place;
    // only Office's is later overwritten, by assignment.
    std::map<QString, Money> perHour;     // by folded name: the first price row written
    std::map<QString, Money> perMegabyte; // by folded name: the plan's price per MB
    std::map<QString, Tariff> tariffs;    // by folded name
    QSet<QString> broken;                 // by folded name: a tariff that cannot be read
    std::vector<Plan> plans;

    // Lower case is the key, so "Home" and "HOME", "Mobile" and "mobile" and the two Cyrillic
    // spellings each share one price, plan and tariff.
    static QString fold(const QString& name) { return name.toLower(); }
    // Adds the row's exact cost to sum: none of a row whose tariff cannot be read.
    void addCost(CostSum& sum, const GeneratedRow& r) const
    {
        // A row of an unreadable tariff adds nothing at all, not even the per-MB part its entry
        // might otherwise have.
        if (broken.contains(fold(r.entry)))
            return;
        // The price per hour is looked up first because a tariff gets it too: it is handed to
        // connectionCharge as an optional, none when the entry has no price row.
        const auto price = perHour.find(fold(r.entry));
        // A tariff takes the place of the plain time price; without one the row is priced by its
        // seconds at the hourly price, and without either it has no time cost.
        if (const auto tariff = tariffs.find(fold(r.entry)); tariff != tariffs.end())
            sum.add(*connectionCharge(tariff->second,
                                      price != perHour.end() ? std::optional<Money>(price->second)
                                                             : std::nullopt,
                                      r.start, r.seconds, r.bandBytes));
        else if (price != perHour.end())
            sum.add(r.seconds, price->second);
        // Added on top of the time cost: Mobile's rows pay 1.2 an hour and their traffic by the
        // MB; a row without counted traffic adds its volume as 0 bytes.
        if (const auto price = perMegabyte.find(fold(r.entry)); price != perMegabyte.end())
            sum.addVolume(r.bytes.value_or(0), price->second);
    }
    // Whether a row has a cost cell at all: false for Café Net, which has no price, and for
    // Broken, whose tariff cannot be read, so their grid cells are expected empty.
    bool priced(const GeneratedRow& r) const
    {
        return !broken.contains(fold(r.entry)) &&
               (perHour.count(fold(r.entry)) || perMegabyte.count(fold(r.entry)) ||
                tariffs.count(fold(r.entry)));
    }
    // One row's cost on its own sum, for the grid's cells and the export's rows, which are
    // compared row by row rather than only in total.
    Money cost(const GeneratedRow& r) const
    {
        CostSum sum;
        addCost(sum, r);
        return sum.total();
    }
};

// A log of a few hundred rows from seed, written into db.
void generate(const QSqlDatabase& db, quint32 seed, GeneratedLog& log)
{
    // Seeded, so a seed named in a failure builds the very same log again.
    QRandomGenerator random(seed);
    // Nine names: case variants of Home, Mobile and the Cyrillic entry, a name beyond ASCII
    // without a price, and Broken, which gets an unreadable tariff at the end.
    const QStringList entries = {
        QStringLiteral("Home"),     QStringLiteral("HOME"),     QStringLiteral("Office"),
        QStringLiteral("Café Net"), QStringLiteral("Mobile"),   QStringLiteral("mobile"),
        QStringLiteral("Интернет"), QStringLiteral("интернет"), QStringLiteral("Broken")};
    // One query object serves every statement of the generation, each bound anew by execWith.
    QSqlQuery q(db);
    // Prices: Home's first row counts, whatever comes after it (a second row in another case
    // in every other log); Café Net has none; Mobile's traffic is priced per MB, in
    // whichever case its rows name it.
    const auto price = [&](const QString& entry, const char* perHour) {
        // The harga row first; the expected price is recorded only when the insert succeeded, and
        // a failure ends generate with the test failed.
        QVERIFY(execWith(q, QStringLiteral("INSERT INTO harga (entry, harga) VALUES (?, ?)"),
                         {entry, QString::fromLatin1(perHour)}));
        // emplace keeps the first price for a folded name, matching what the rows are expected to
        // be charged.
        log.perHour.emplace(GeneratedLog::fold(entry),
                            *Money::fromDecimal(QString::fromLatin1(perHour)));
    };
    price(QStringLiteral("Home"), "12.5");
    // Odd seeds (1 and 3) give Home a second price in capitals after the first; the expected map
    // ignores it, so every surface must use 12.5.
    if (seed % 2)
        price(QStringLiteral("HOME"), "100");
    // Office's plain price; in even seeds it is replaced by 0.5 after the charges are kept, so
    // those kept charges no longer match it.
    price(QStringLiteral("Office"), "0.3333");
    price(QStringLiteral("Mobile"), "1.2");
    // Beyond ASCII: one price, written in capitals, for both ways the rows write the entry.
    price(QStringLiteral("ИНТЕРНЕТ"), "2.5");
    // Broken has a price like the others; addCost ignores it because the entry is in the broken
    // set, so its rows are priced by no rule.
    price(QStringLiteral("Broken"), "1.2");
    // Plans with each kind of billing day.
    const int billingDays[] = {1, 15, 31};
    // Home, Office and Mobile each get a plan; the billing day turns with the seed, e.g. seed 1
    // gives Home 15, Office 31 and Mobile 1, so across the three seeds each plan has each billing
    // day.
    for (int i = 0; i < 3; ++i) {
        Plan plan;
        plan.entry = QStringList{QStringLiteral("Home"), QStringLiteral("Office"),
                                 QStringLiteral("Mobile")}[i];
        plan.billingDay = billingDays[(i + int(seed)) % 3];
        // 40 hours, i.e. 144000 seconds, and 5'000'000'000 bytes per period.
        plan.allowedSeconds = 40 * 3600;
        plan.allowedBytes = 5'000'000'000;
        if (plan.entry == QLatin1String("Mobile"))
            plan.perMegabyte = Money::fromUnits(500); // 0.05 a MB
        // The band is named "peak", as the tariff's band and the rowband rows are, so the
        // standings split Office's bytes between this band and the main allowance.
        if (plan.entry == QLatin1String("Office"))    // the peak's traffic apart
            plan.bands = {{QStringLiteral("peak"), std::nullopt, 2'000'000'000}};
        QString error;
        // A plan that cannot be written ends generate with the test failed and the writer's error
        // shown.
        QVERIFY2(writePlan(db, plan, error), qPrintable(error));
        // Only Mobile's plan has a price per MB, so only it enters perMegabyte, under its folded
        // name, which also covers the "mobile" rows.
        if (plan.perMegabyte)
            log.perMegabyte.emplace(GeneratedLog::fold(plan.entry), *plan.perMegabyte);
        log.plans.push_back(plan);
    }

    // With up to 109 days added, rows run from 2025-11-20 to 2026-03-09 and span a year's end, so
    // the year filters 25 and 26 both list rows.
    const QDate first(2025, 11, 20);
    // Between 200 and 349 rows.
    const int count = 200 + int(random.bounded(150));
    // All rows go in one transaction; the const connection is copied because transaction() and
    // commit() are not const, and the copy shares the same connection.
    QVERIFY(QSqlDatabase(db).transaction());
    for (int i = 0; i < count; ++i) {
        GeneratedRow r;
        r.id = i + 1;
        // Each of the nine names is equally likely, so every log has rows of both cases of most
        // entries.
        r.entry = entries[random.bounded(entries.size())];
        r.day = first.addDays(random.bounded(110)); // into March 2026
        // One row in four lasts under a minute (0 to 59 seconds), the others up to 19'999 seconds.
        r.seconds = random.bounded(4) == 0 ? random.bounded(60) : random.bounded(20'000);
        // Seven rows in ten have counted traffic, under 50'000'000 bytes; the rest have none,
        // which the totals show as "not counted" or "at least".
        if (random.bounded(10) < 7)
            r.bytes = qint64(random.bounded(50'000'000));
        // Dates as the locale of the day wrote them; some rows without a kept start.
        const bool german = random.bounded(5) == 0;
        // About one row in five is dated German style, the rest US style: 2026-01-03 gives
        // "03.01.26" or "1/3/26"; bulan and tahun are written the same way for both.
        const QString date = german ? r.day.toString(QStringLiteral("dd.MM.yy"))
                                    : r.day.toString(QStringLiteral("M/d/yy"));
        // waktu is 10:00:00 on every row, which the report's line count relies on; waktua holds
        // the seconds and Duration their olahwaktu text.
        QVERIFY(execWith(q,
                         QStringLiteral("INSERT INTO log (id, waktu, Usera, Entry, Duration, "
                                        "tanggal, speed, bulan, tahun, waktua) VALUES (?, "
                                        "'10:00:00', 'Local', ?, ?, ?, 0, ?, ?, ?)"),
                         {r.id, r.entry, olahwaktu(r.seconds), date,
                          r.day.toString(QStringLiteral("MM")),
                          r.day.toString(QStringLiteral("yy")), r.seconds}));
        // A third of the bytes received, the rest sent: 10 bytes give rx 3 and tx 7, so down plus
        // up is exactly the row's bytes.
        if (r.bytes)
            QVERIFY(execWith(q, QStringLiteral("INSERT INTO traffic (id, rx, tx) VALUES (?, ?, ?)"),
                             {r.id, *r.bytes / 3, *r.bytes - *r.bytes / 3}));
        // The office's connections were recorded with its tariff: their bytes by band, some
        // at peak (priced by the MB), the rest in no band.
        if (r.entry == QLatin1String("Office") && r.bytes) {
            // Integer halves: 7 bytes give 3 at peak and 4 in no band.
            r.bandBytes[QStringLiteral("peak")] = *r.bytes / 2;
            // the moments no band holds: an empty name, never a null one
            r.bandBytes[QStringLiteral("")] = *r.bytes - *r.bytes / 2;
            // One rowband line per band, each with half the row's seconds, rounded down, and that
            // band's bytes.
            for (auto it = r.bandBytes.cbegin(); it != r.bandBytes.cend(); ++it)
                QVERIFY(execWith(q,
                                 QStringLiteral("INSERT INTO rowband (id, band, seconds, bytes) "
                                                "VALUES (?, ?, ?, ?)"),
                                 {r.id, it.key(), r.seconds / 2, it.value()}));
        }
        // The start the test prices a row by when none is kept: 10:00 local time on its day, the
        // same time its waktu says.
        r.start = QDateTime(r.day, QTime(10, 0));
        // Three rows in four keep a start written at UTC+1; the expected start is its local time,
        // so in a UTC zone 10:00+01:00 is 09:00, before the peak's 09:30, while a row without a
        // kept start stays at 10:00, inside it.
        if (random.bounded(4) != 0) {
            const QDateTime started(r.day, QTime(10, 0), Qt::OffsetFromUTC, 3600);
            QVERIFY(execWith(q, QStringLiteral("INSERT INTO rowstart (id, started) VALUES (?, ?)"),
                             {r.id, started.toString(Qt::ISODate)}));
            r.start = started.toLocalTime();
        }
        log.rows.push_back(r);
    }
    // Ends the transaction begun before the loop; a failed commit fails the test.
    QVERIFY(QSqlDatabase(db).commit());
    // Office is billed by a tariff: per started minute, a peak on working days (its own
    // price otherwise) whose traffic costs 0.0123 a MB, a fee and a minimum per connection;
    // set once its rows are there, as a user sets it.
    QString error;
    // The tariff is parsed from its text first; a text that does not parse fails the test with the
    // parser's error.
    const std::optional<Tariff> tariff =
        parseTariff(QStringLiteral("unit 60\nfee 0.05\nminimum 0.10\nholiday 2026-01-01\n"
                                   "band holiday holiday 00:00-24:00 0.60\n"
                                   "band peak mon-fri 09:30-18:00 3.00 0.0123\n"),
                    error);
    QVERIFY2(tariff, qPrintable(error));
    // Set only after all rows are in; the loop that follows deletes or changes those rows'
    // rowcharge lines, and the expected tariff goes into the map under the folded name.
    QVERIFY2(setEntryTariff(db, QStringLiteral("Office"), tariff, error), qPrintable(error));
    log.tariffs.emplace(GeneratedLog::fold(QStringLiteral("Office")), *tariff);
    // Then what another copy, a restore or a hand leaves: charges gone, rows grown since they
    // were charged, and (in every other log) the office's cost per hour changed; priced anew
    // wherever they are listed.
    int office = 0;
    // Counts Office rows in order: the 1st, 4th, 7th... grow by 7 seconds, the 2nd, 5th... stay as
    // charged, and the 3rd, 6th... lose their kept charge.
    for (GeneratedRow& r : log.rows) {
        if (r.entry != QLatin1String("Office"))
            continue;
        if (++office % 3 == 0) {
            // A missing kept charge must be priced anew by every surface.
            QVERIFY(execWith(q, QStringLiteral("DELETE FROM rowcharge WHERE id = ?"), {r.id}));
        } else if (office % 3 == 1) {
            // The expected row grows with the file's, so the expected cost uses the new seconds
            // while the kept charge is for the old ones.
            r.seconds += 7;
            QVERIFY(execWith(q,
                             QStringLiteral("UPDATE log SET waktua = ?, Duration = ? WHERE id = ?"),
                             {r.seconds, olahwaktu(r.seconds), r.id}));
        }
    }
    // Even seeds (only 2 here) change Office's hourly price in the file and in the expected map,
    // so its kept charges are for another cost per hour.
    if (seed % 2 == 0) {
        QVERIFY(q.exec(QStringLiteral("UPDATE harga SET harga = 0.5 WHERE entry = 'Office'")));
        log.perHour[GeneratedLog::fold(QStringLiteral("Office"))] = *Money::fromDecimal(u"0.5");
    }
    // And an entry whose tariff cannot be read: its rows are priced by no other rule.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO tariff (entry, body) VALUES ('Broken', 'band "
                                  "oops')")));
    // Its rows stay in the log and are listed, but addCost and priced treat them as unpriced, and
    // the report is expected to refuse them.
    log.broken.insert(GeneratedLog::fold(QStringLiteral("Broken")));
}

// The report's text, read back from its PDF.
QString reportText(const QString& pdf)
{
    // pdftotext with -layout keeps the report's columns on their lines and writes the text to
    // standard output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Waits up to a minute; a tool that fails or runs longer gives an empty text, so the report's
    // figures then compare as empty rather than stopping the test.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The value after a label's colon, e.g. "Total   cost :  12.50" gives "12.50"; empty when the
// label is not found.
QString summaryValue(const QString& text, const char* label)
{
    // The label is escaped as literal text; each escaped space then becomes \s+, because the
    // layout may spread the label's words over several spaces.
    QString pattern = QRegularExpression::escape(QLatin1String(label));
    pattern.replace(QStringLiteral("\\ "), QStringLiteral("\\s+"));
    // The first run of non-blank characters after the colon is the value, so anything after a
    // space in it is not part of the match.
    const QRegularExpression line(pattern + QStringLiteral("\\s*:\\s*(\\S+)"));
    return line.match(text).captured(1);
}

} // namespace

class TestAgreement : public QObject {
    Q_OBJECT

private slots:
    // Three seeds: 1 and 3 write Home's second price and keep Office's 0.3333, 2 changes Office to
    // 0.5 and leaves Home one price.
    void everySurfaceShowsTheSameFigures_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1u, 2u, 3u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void everySurfaceShowsTheSameFigures()
    {
        // Everything below depends on the seed only, through generate.
        QFETCH(quint32, seed);
        // The fresh working folder makes the relative config/log.db and config/shared.db land
        // inside it.
        TempWorkdir dir;
        // The database's own open makes the tables that generate fills.
        auto database = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        QVERIFY(database);
        const QSqlDatabase db = database->connection();
        GeneratedLog log;
        // A failed check inside generate returns only from generate, so the test must look for the
        // failure itself before going on.
        generate(db, seed, log);
        if (QTest::currentTestFailed())
            return;
        // Read only, before the window lists anything: the command line's surfaces price the
        // rows whose charges are missing or out of date for themselves, and leave the file as
        // it was.
        {
            // The kept charges, read before and after the read-only surfaces run, must come back
            // the same.
            const QString kept =
                QStringLiteral("SELECT id, charge, seconds, basis FROM rowcharge ORDER BY id");
            const QList<QVariantList> keptBefore = selectRows(db, kept);
            // A second, read-only connection to the same file: the surfaces must price missing or
            // out-of-date charges without writing them.
            auto readOnly = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{},
                                              LogDatabase::ReadOnly);
            QVERIFY(readOnly);
            const QSqlDatabase ro = readOnly->connection();
            // Filters in another case than most rows name the entry: "office", capital Cyrillic,
            // "broken"; an empty entry lists every row.
            for (const QString& entry : {QString(), QStringLiteral("office"),
                                         QStringLiteral("ИНТЕРНЕТ"), QStringLiteral("broken")})
                for (const int month : {0, 1}) {
                    // Month 1 filters on "01"; month 0 leaves the month open.
                    LogFilter filter;
                    filter.entry = entry;
                    if (month)
                        filter.month = QStringLiteral("01");
                    const QString where = QStringLiteral("seed %1, read only, entry \"%2\", "
                                                         "month %3")
                                              .arg(seed)
                                              .arg(entry)
                                              .arg(month);
                    // What the rows themselves cost under this filter, in total and per row id.
                    CostSum cost;
                    std::map<qint64, Money> rowCosts;
                    bool broken = false;
                    for (const GeneratedRow& r : log.rows)
                        if ((entry.isEmpty() ||
                             GeneratedLog::fold(r.entry) == GeneratedLog::fold(entry)) &&
                            (month == 0 || r.day.month() == month)) {
                            log.addCost(cost, r);
                            rowCosts.emplace(r.id, log.cost(r));
                            broken = broken || log.broken.contains(GeneratedLog::fold(r.entry));
                        }
                    const QString expected = cost.total().plain();
                    // A pricing problem is reported exactly when a listed row belongs to Broken.
                    QCOMPARE(pricingProblems(ro, filter).isEmpty(), !broken);
                    // Totals, summary and chart are each compared against the rows' exact total,
                    // as plain text.
                    const std::optional<LogTotals> totals = queryTotals(ro, filter);
                    QVERIFY(totals);
                    QVERIFY2(totals->cost.total().plain() == expected,
                             qPrintable(where + QStringLiteral(": totals ") +
                                        totals->cost.total().plain() + QStringLiteral(", rows ") +
                                        expected));
                    QString error;
                    const std::optional<Summary> summary =
                        querySummary(ro, ListedRows{filter, -1}, SummaryPeriod::Month, error);
                    QVERIFY2(summary, qPrintable(error));
                    QVERIFY2(summary->totals.cost.total().plain() == expected, qPrintable(where));
                    // The chart ends 2026-03-31, after the last generated day, so every listed row
                    // falls in one of its bars.
                    const std::optional<UsageChart> chart =
                        queryUsageChart(ro, filter, usLocale, QDate(2026, 3, 31));
                    QVERIFY(chart);
                    CostSum charted;
                    for (const ChartBar& bar : chart->bars)
                        charted.add(bar.cost);
                    QVERIFY2(charted.total().plain() == expected, qPrintable(where));
                    // The export lists up to the highest id the totals saw.
                    const QJsonObject exported =
                        QJsonDocument::fromJson(exportListed(ro, ListedRows{filter, totals->maxId},
                                                             *totals, ExportFormat::Json, error))
                            .object();
                    // Each exported row's cost is rounded to cents on its own and then summed, so
                    // a row priced differently shows even where the rounded totals agree.
                    qint64 exportedCents = 0, rowCents = 0;
                    for (const QJsonValue row : exported[QStringLiteral("rows")].toArray())
                        exportedCents += qRound64(row[QStringLiteral("cost")].toDouble() * 100);
                    for (const auto& [id, rowCost] : rowCosts)
                        rowCents += rowCost.cents();
                    QVERIFY2(exportedCents == rowCents,
                             qPrintable(where + QStringLiteral(": exported rows %1, rows %2")
                                                    .arg(exportedCents)
                                                    .arg(rowCents)));
                    // The exported total, printed with two decimals, must read as the rows' plain
                    // total.
                    QCOMPARE(
                        QString::number(
                            exported[QStringLiteral("totals")][QStringLiteral("cost")].toDouble(),
                            'f', 2),
                        expected);
                }
            // Nothing the read-only surfaces did changed a kept charge, its seconds or its basis.
            QCOMPARE(selectRows(db, kept), keptBefore);
        }

        // From here on the listing runs on the writable connection, as the window lists it.
        LogView view(db, usLocale);
        const QString pdf = dir.file(QStringLiteral("report.pdf"));

        // The ranges of days count back from a Saturday whose week, 7 and 30 days and billing
        // periods cross into the year before.
        const QDate today(2026, 1, 3);
        // With month -1 the loop below runs once for each named range of days.
        const int ranges = int(dayRangeNames().size());
        // "Home" as written, "office" and "интернет" in lower case, and every entry; months 0, 12,
        // 1 and 2, or -1 for the day ranges; years 0, 25 and 26.
        for (const QString& entry : {QString(), QStringLiteral("Home"), QStringLiteral("office"),
                                     QStringLiteral("интернет")})
            for (int month : {0, 12, 1, 2, -1})
                for (const int year : {0, 25, 26}) {
                    for (int range = 0; range < (month < 0 ? ranges : 1); ++range) {
                        // Day ranges run only for year 0, once per entry and range.
                        if (month < 0 && year != 0)
                            break; // a range of days has no year
                        // The billing day of the entry's plan, or 1 where the entry has none, as
                        // for all entries or the Cyrillic one; billing periods among the ranges
                        // count from it.
                        int billingDay = 1;
                        for (const Plan& plan : log.plans)
                            if (GeneratedLog::fold(plan.entry) == GeneratedLog::fold(entry))
                                billingDay = plan.billingDay;
                        const bool days = month < 0;
                        // For a range the choice's index starts at firstRangeIndex; otherwise it
                        // is the month, 0 for none.
                        const int monthIndex = days ? firstRangeIndex + range : month;
                        // Only day ranges have bounds; for months both dates are invalid and print
                        // empty in the failure text.
                        const auto [from, to] =
                            days ? dayRangeDays(DayRange(range), today, billingDay)
                                 : std::pair<QDate, QDate>();
                        const QString where =
                            QStringLiteral(
                                "seed %1, entry \"%2\", month %3, year %4, days %5 to %6")
                                .arg(seed)
                                .arg(entry)
                                .arg(monthIndex)
                                .arg(year)
                                .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
                        // What the rows themselves add up to.
                        std::map<qint64, const GeneratedRow*> listed;
                        qint64 seconds = 0, bytes = 0;
                        std::size_t uncounted = 0; // rows without byte counts
                        CostSum cost;
                        bool broken = false; // a listed row's tariff cannot be read
                        // A year is matched by its last two digits: 2025 against 25.
                        for (const GeneratedRow& r : log.rows)
                            if ((entry.isEmpty() ||
                                 GeneratedLog::fold(r.entry) == GeneratedLog::fold(entry)) &&
                                (days ? r.day >= from && r.day <= to
                                      : (month == 0 || r.day.month() == month) &&
                                            (year == 0 || r.day.year() % 100 == year))) {
                                listed.emplace(r.id, &r);
                                seconds += r.seconds;
                                bytes += r.bytes.value_or(0);
                                uncounted += r.bytes ? 0 : 1;
                                log.addCost(cost, r);
                                broken = broken || log.broken.contains(GeneratedLog::fold(r.entry));
                            }
                        // Any number or bool is compared as its QVariant text, e.g. true as
                        // "true".
                        const auto text = [](const auto& v) {
                            return QVariant::fromValue(v).toString();
                        };
                        // Only the first disagreement is kept; the checks go on and the iteration
                        // fails once at its end, naming it.
                        QString disagreement; // the first
                        const auto agree = [&](const QString& what, const QString& shown,
                                               const QString& expected) {
                            if (shown != expected && disagreement.isEmpty())
                                disagreement =
                                    QStringLiteral("%1: %2 shows \"%3\", the rows add up to \"%4\"")
                                        .arg(where, what, shown, expected);
                        };
                        // With nothing listed the count and time read "0", not olahwaktu's text of
                        // zero seconds.
                        const QString countText =
                            listed.empty() ? QStringLiteral("0") : QString::number(listed.size());
                        const QString timeText =
                            listed.empty() ? QStringLiteral("0") : olahwaktu(seconds);
                        const QString costText = cost.total().display(usLocale);

                        // The grid and its totals.
                        const FilterChoice choice{
                            entry, monthIndex, monthIndex ? QString::number(monthIndex) : QString(),
                            year, year ? QString::number(year) : QString()};
                        // The range's days depend on the Saturday and the entry's billing day
                        // passed here.
                        view.sortlog(choice, today, billingDay);
                        QVERIFY(view.showlog());
                        agree(QStringLiteral("the count"), view.totals().count, countText);
                        agree(QStringLiteral("the total time"), view.totals().time, timeText);
                        agree(QStringLiteral("the total cost"), view.totals().cost, costText);
                        // "0" for no rows, "not counted" when no listed row has bytes, "at least "
                        // before the sum when only some have.
                        agree(QStringLiteral("the total traffic"), view.totals().traffic,
                              listed.empty() ? QStringLiteral("0")
                              : uncounted == listed.size()
                                  ? QStringLiteral("not counted")
                                  : (uncounted ? QStringLiteral("at least ") : QString()) +
                                        trafficText(quint64(bytes)));
                        agree(QStringLiteral("the status line's pricing problem"),
                              text(!view.pricingProblem().isEmpty()), text(broken));
                        // fetchAll loads every row, so rowCount is the whole listing, not a first
                        // page.
                        LogPageModel* grid = view.model();
                        grid->fetchAll();
                        agree(QStringLiteral("the grid's rows"), QString::number(grid->rowCount()),
                              QString::number(listed.size()));
                        // Each grid row is found by its id; an id the rows would not list stops
                        // the scan with one disagreement.
                        for (int i = 0; i < grid->rowCount(); ++i) {
                            const qint64 id =
                                grid->index(i, 0).data(LogPageModel::IdRole).toLongLong();
                            const auto found = listed.find(id);
                            if (found == listed.end()) {
                                agree(QStringLiteral("the grid"), QStringLiteral("row %1").arg(id),
                                      QStringLiteral("no such row"));
                                break;
                            }
                            const GeneratedRow& r = *found->second;
                            agree(QStringLiteral("row %1's duration").arg(id),
                                  grid->index(i, LogPageModel::Duration).data().toString(),
                                  olahwaktu(r.seconds));
                            // A priced row's cell shows its own exact cost in US form; an unpriced
                            // one's is empty.
                            const Money rowCost = log.cost(r);
                            agree(QStringLiteral("row %1's cost").arg(id),
                                  grid->index(i, LogPageModel::Cost).data().toString(),
                                  log.priced(r) ? rowCost.display(usLocale) : QString());
                        }

                        // The chart of the same days.
                        const std::optional<UsageChart> chart =
                            queryUsageChart(db, view.FilterAliased(), usLocale, QDate(2026, 3, 31));
                        // The chart is drawn on the view's filter, over the same rows as the grid.
                        QVERIFY(chart);
                        // The chart's traffic is its bars' down plus up, to be compared with the
                        // rows' bytes.
                        qint64 chartSeconds = 0, chartBytes = 0;
                        CostSum chartCost;
                        for (const ChartBar& bar : chart->bars) {
                            chartSeconds += bar.seconds;
                            chartBytes += bar.down + bar.up;
                            chartCost.add(bar.cost);
                        }
                        agree(QStringLiteral("the chart's time"), text(chartSeconds),
                              text(seconds));
                        agree(QStringLiteral("the chart's traffic"), text(chartBytes), text(bytes));
                        agree(QStringLiteral("the chart's cost"),
                              chartCost.total().display(usLocale), costText);

                        // The summary by the chart's periods: a line for each bar with anything in
                        // it, with the bar's figures; its totals are the listing's.
                        const SummaryPeriod by =
                            chart->span == UsageChart::Days     ? SummaryPeriod::Day
                            : chart->span == UsageChart::Months ? SummaryPeriod::Month
                                                                : SummaryPeriod::Year;
                        // The summary is made by the chart's span: days, months or years.
                        QString summaryError;
                        const std::optional<Summary> summary =
                            querySummary(db, view.listed(), by, summaryError);
                        QVERIFY2(summary, qPrintable(summaryError));
                        // Walks the summary's lines alongside the chart's bars, skipping empty
                        // ones on both sides, so each bar with figures meets its line in order.
                        std::size_t summaryLine = 0;
                        for (const ChartBar& bar : chart->bars) {
                            if (bar.seconds == 0 && bar.down + bar.up == 0 &&
                                bar.cost.total().units() == 0)
                                continue;
                            // A period of connections of no second nor byte has a line and
                            // an empty bar.
                            while (summaryLine < summary->lines.size() &&
                                   summary->lines[summaryLine].seconds == 0 &&
                                   summary->lines[summaryLine].bytes == 0 &&
                                   summary->lines[summaryLine].cost.total().units() == 0)
                                ++summaryLine;
                            // The summary ran out of lines while a bar still has figures.
                            if (summaryLine >= summary->lines.size()) {
                                agree(QStringLiteral("the summary"), QStringLiteral("no line"),
                                      bar.title);
                                break;
                            }
                            const SummaryLine& l = summary->lines[summaryLine++];
                            agree(QStringLiteral("the summary's seconds of ") + bar.title,
                                  text(l.seconds), text(bar.seconds));
                            agree(QStringLiteral("the summary's bytes of ") + bar.title,
                                  text(l.bytes), text(bar.down + bar.up));
                            agree(QStringLiteral("the summary's cost of ") + bar.title,
                                  l.cost.total().display(usLocale),
                                  bar.cost.total().display(usLocale));
                        }
                        // The summary's totals must be the listing's count, time and cost.
                        agree(QStringLiteral("the summary's count"), text(summary->totals.count),
                              text(qint64(listed.size())));
                        agree(QStringLiteral("the summary's time"), text(summary->totals.seconds),
                              text(seconds));
                        agree(QStringLiteral("the summary's cost"),
                              summary->totals.cost.total().display(usLocale), costText);

                        // The export.
                        const std::optional<LogTotals> totals =
                            queryTotals(db, view.FilterAliased());
                        // The export's totals come from the same filter as the view.
                        QVERIFY(totals);
                        QString error;
                        const QByteArray json =
                            exportListed(db, view.listed(), *totals, ExportFormat::Json, error);
                        QVERIFY2(!json.isEmpty(), qPrintable(error));
                        const QJsonObject exported = QJsonDocument::fromJson(json).object();
                        const QJsonArray rows = exported.value(QStringLiteral("rows")).toArray();
                        agree(QStringLiteral("the export's rows"), text(rows.size()),
                              text(listed.size()));
                        // Each exported row's duration text must be olahwaktu of its own seconds,
                        // and the seconds must add up to the rows'.
                        qint64 exportedSeconds = 0;
                        for (const QJsonValue& v : rows) {
                            const QJsonObject row = v.toObject();
                            exportedSeconds += row.value(QStringLiteral("seconds")).toInteger();
                            agree(QStringLiteral("an exported row's duration"),
                                  row.value(QStringLiteral("duration")).toString(),
                                  olahwaktu(row.value(QStringLiteral("seconds")).toInteger()));
                        }
                        agree(QStringLiteral("the exported rows' seconds"), text(exportedSeconds),
                              text(seconds));
                        const QJsonObject exportedTotals =
                            exported.value(QStringLiteral("totals")).toObject();
                        agree(QStringLiteral("the export's total seconds"),
                              text(exportedTotals.value(QStringLiteral("seconds")).toInteger()),
                              text(seconds));
                        // Compared in cents, printed with two decimals on both sides.
                        agree(QStringLiteral("the export's total cost"),
                              QString::number(
                                  exportedTotals.value(QStringLiteral("cost")).toDouble(), 'f', 2),
                              QString::number(double(cost.total().cents()) / 100, 'f', 2));
                        // The traffic total is checked only when the export gives one.
                        if (exportedTotals.contains(QStringLiteral("bytes_down")))
                            agree(
                                QStringLiteral("the export's total traffic"),
                                text(
                                    exportedTotals.value(QStringLiteral("bytes_down")).toInteger() +
                                    exportedTotals.value(QStringLiteral("bytes_up")).toInteger()),
                                text(bytes));

                        // The report, read back from its PDF (its command line takes months and
                        // years).
                        if (days) {
                            // A day range ends here, failing with the first disagreement if any.
                            QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
                            continue;
                        }
                        // The report request is built from the same month, year (2000 plus two
                        // digits) and entry as the filter.
                        ReportRequest request;
                        request.pdfPath = pdf;
                        if (month)
                            request.month = month;
                        if (year)
                            request.year = 2000 + year;
                        if (!entry.isEmpty())
                            request.entry = entry;
                        // A listed row that cannot be priced stops the command, said.
                        const int status =
                            writeRequestedReport(request, QStringLiteral("config/log.db"), error);
                        // With a Broken row listed the command must end with status 1 and an error
                        // naming the tariff of Broken.
                        if (broken) {
                            agree(QStringLiteral("the report's exit status"), text(status),
                                  text(1));
                            agree(QStringLiteral("the report's error"),
                                  text(error.contains(QLatin1String("tariff of Broken"))),
                                  text(true));
                            QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
                            continue;
                        }
                        QCOMPARE(status, 0);
                        // An empty text, as from a failed pdftotext, makes every figure below
                        // disagree.
                        const QString report = reportText(pdf);
                        agree(QStringLiteral("the report's count"),
                              summaryValue(report, "Connection count"), countText);
                        agree(QStringLiteral("the report's total time"),
                              summaryValue(report, "Total Time"), timeText);
                        // The report prints money in the system's locale, so the expected cost is
                        // shown in it too.
                        agree(QStringLiteral("the report's total cost"),
                              summaryValue(report, "Total cost"),
                              cost.total().display(QLocale::system())); // the report's locale
                        // A report line starts with one field and then 10:00:00, the time on every
                        // generated row, so counting these matches counts the listed connections.
                        static const QRegularExpression line(
                            QStringLiteral("^\\s*\\S+\\s+10:00:00\\s"),
                            QRegularExpression::MultilineOption);
                        qint64 lines = 0;
                        for (auto it = line.globalMatch(report); it.hasNext(); it.next())
                            ++lines;
                        agree(QStringLiteral("the report's lines"), text(lines),
                              text(listed.size()));
                        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
                    }
                }

        // The shared log: the rows sent to a server (an SQLite stand-in), with their bytes by
        // band, and the office's prices, plans and tariffs as this machine has them, listed from
        // the copy kept here, for this machine and for All, show the machine's own figures.
        {
            // A second SQLite file stands in for the server under its own connection name, removed
            // once the block has ended.
            QSqlDatabase server =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("server"));
            server.setDatabaseName(dir.file(QStringLiteral("server.db")));
            QVERIFY(server.open());
            QString error;
            // The server gets the shared log's tables before anything is copied to it.
            QVERIFY2(prepareSharedLog(server, true, error), qPrintable(error));
            QSqlQuery local(db), remote(server);
            // The server keeps one price per entry: the one the machine's log uses, its first.
            QVERIFY(local.exec(QStringLiteral("SELECT entry, harga FROM harga ORDER BY rowid")));
            // Copied in rowid order, with INSERT OR IGNORE, so what the server keeps per entry
            // follows the machine's first price.
            while (local.next())
                QVERIFY(execWith(remote,
                                 QStringLiteral("INSERT OR IGNORE INTO harga VALUES (?, ?)"),
                                 {local.value(0), local.value(1)}));
            // Every tariff is copied, Broken's unreadable one too, so the shared listing prices as
            // the machine does.
            QVERIFY(local.exec(QStringLiteral("SELECT entry, body FROM tariff")));
            while (local.next())
                QVERIFY(execWith(remote, QStringLiteral("INSERT INTO tariff VALUES (?, ?)"),
                                 {local.value(0), local.value(1)}));
            QVERIFY(local.exec(QStringLiteral("SELECT entry, billing_day, per_mb, allowed_seconds, "
                                              "allowed_bytes, allowed_money, warn_at FROM plan")));
            // Each plan's seven columns are copied as they are.
            while (local.next()) {
                QVariantList values;
                for (int i = 0; i < 7; ++i)
                    values << local.value(i);
                QVERIFY(execWith(remote,
                                 QStringLiteral("INSERT INTO plan VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                 values));
            }
            QVERIFY(local.exec(QStringLiteral("SELECT entry, band, allowed_seconds, "
                                              "allowed_bytes, main_counts_all FROM planband")));
            while (local.next())
                QVERIFY(execWith(remote,
                                 QStringLiteral("INSERT INTO planband VALUES (?, ?, ?, ?, ?)"),
                                 {local.value(0), local.value(1), local.value(2), local.value(3),
                                  local.value(4)}));
            // Sends up to 500 rows a call until nothing more is sent; a failed call also stops the
            // loop, and its error is checked after.
            SharedLogSender sender(db, QStringLiteral("m1"));
            while (sender.sendSome(server, 500, error).value_or(0) > 0) {
            }
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // The copy kept here, opened like the log and prepared as a mirror before rows are
            // pulled into it.
            auto copy = LogDatabase::open(QStringLiteral("config/shared.db"), IgnoredError{});
            QVERIFY(copy);
            QVERIFY2(
                prepareSharedMirror(copy->connection(), QStringLiteral("postgresql://h/d"), error),
                qPrintable(error));
            // Pulls up to 500 rows a call until nothing more comes.
            while (pullSharedRows(server, copy->connection(), 500, error).value_or(0) > 0) {
            }
            QVERIFY2(error.isEmpty(), qPrintable(error));
            LogView shared(copy->connection(), usLocale);
            // For this machine and for All, every entry and "home" in lower case, with and without
            // January: the shared listing's totals must read as the machine's own.
            for (const QString& machine : {QStringLiteral("m1"), QString()})
                for (const QString& entry : {QString(), QStringLiteral("home")})
                    for (const int month : {0, 1}) {
                        const FilterChoice choice{
                            entry, month, month ? QString::number(month) : QString(), 0, QString()};
                        view.sortlog(choice);
                        QVERIFY(view.showlog());
                        shared.sortlog(choice);
                        shared.setMachine(machine);
                        QVERIFY(shared.showlog());
                        const QString where =
                            QStringLiteral("seed %1, machine \"%2\", entry \"%3\", month %4")
                                .arg(seed)
                                .arg(machine, entry)
                                .arg(month);
                        QVERIFY2(
                            shared.totals().count == view.totals().count &&
                                shared.totals().time == view.totals().time &&
                                shared.totals().cost == view.totals().cost,
                            qPrintable(QStringLiteral("%1: the shared listing shows %2, %3, "
                                                      "%4; the machine's own log %5, %6, %7")
                                           .arg(where, shared.totals().count, shared.totals().time,
                                                shared.totals().cost, view.totals().count,
                                                view.totals().time, view.totals().cost)));
                    }
            // The plans of the shared listing, their bands' too, stand where the machine's do.
            const QDate day(2026, 1, 10);
            // Standings on 2026-01-10 from both logs must list the same plans in the same order.
            const std::vector<PlanStanding> own = currentStandings(db, day);
            const std::vector<PlanStanding> sharedPlans = currentStandings(copy->connection(), day);
            QCOMPARE(sharedPlans.size(), own.size());
            for (std::size_t i = 0; i < own.size(); ++i) {
                const QString where = QStringLiteral("seed %1, the shared plan of %2")
                                          .arg(seed)
                                          .arg(own[i].plan.entry);
                QVERIFY2(sharedPlans[i].plan == own[i].plan, qPrintable(where));
                QCOMPARE(standingUse(sharedPlans[i], usLocale), standingUse(own[i], usLocale));
                // Band -1 is the main allowance; each measure of every band must stand the same.
                for (int band = -1; band < int(own[i].plan.bands.size()); ++band)
                    for (const Measure measure : PlanStanding::measures)
                        QVERIFY2(sharedPlans[i].usedIn(measure, band) ==
                                     own[i].usedIn(measure, band),
                                 qPrintable(QStringLiteral("%1, band %2: %3 shared, %4 own")
                                                .arg(where)
                                                .arg(band)
                                                .arg(sharedPlans[i].usedIn(measure, band))
                                                .arg(own[i].usedIn(measure, band))));
            }
            // Closed before removeDatabase, which is called only after the block's handles to the
            // connection are gone.
            server.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("server"));

        // The plans: the --status standings, the window's and the rows of their periods.
        FixedClock clock;
        // The day the shared standings were compared on, at noon.
        clock.at = QDateTime(QDate(2026, 1, 10), QTime(12, 0));
        PlanWatcher watcher(db, clock, usLocale);
        watcher.reload();
        // Each standing the --status path gives must have the window's standing for the same
        // entry.
        for (const PlanStanding& status : currentStandings(db, clock.at.date())) {
            const QString where =
                QStringLiteral("seed %1, plan of %2").arg(seed).arg(status.plan.entry);
            const PlanStanding* shown = watcher.standing(status.plan.entry);
            QVERIFY2(shown, qPrintable(where));
            qint64 seconds = 0, bytes = 0;
            CostSum cost;
            // The rows of the plan's entry, in any case, within its current period.
            for (const GeneratedRow& r : log.rows)
                if (GeneratedLog::fold(r.entry) == GeneratedLog::fold(status.plan.entry) &&
                    status.period.contains(r.day)) {
                    seconds += r.seconds;
                    bytes += r.bytes.value_or(0);
                    log.addCost(cost, r);
                }
            QVERIFY2(status.used.seconds == seconds && shown->used.seconds == seconds,
                     qPrintable(QStringLiteral("%1: seconds %2 (status), %3 (window), %4 (rows)")
                                    .arg(where)
                                    .arg(status.used.seconds)
                                    .arg(shown->used.seconds)
                                    .arg(seconds)));
            QVERIFY2(status.used.bytes == bytes && shown->used.bytes == bytes, qPrintable(where));
            // A band's allowance counts its band's bytes, the main one the rest.
            for (std::size_t band = 0; band < status.plan.bands.size(); ++band) {
                qint64 inBand = 0;
                for (const GeneratedRow& r : log.rows)
                    if (GeneratedLog::fold(r.entry) == GeneratedLog::fold(status.plan.entry) &&
                        status.period.contains(r.day))
                        inBand += r.bandBytes.value(status.plan.bands[band].band);
                QCOMPARE(status.usedIn(Measure::Traffic, int(band)), inBand);
                QCOMPARE(shown->usedIn(Measure::Traffic, int(band)), inBand);
                QCOMPARE(status.usedIn(Measure::Traffic), bytes - inBand);
            }
            // Costs are compared exactly, as Money totals, not as display texts.
            QVERIFY2(status.used.cost.total() == cost.total() &&
                         shown->used.cost.total() == cost.total(),
                     qPrintable(QStringLiteral("%1: cost %2 (status), %3 (window), %4 (rows)")
                                    .arg(where, status.used.cost.total().plain(),
                                         shown->used.cost.total().plain(), cost.total().plain())));
            // The standing's use texts must read the same in both.
            QCOMPARE(standingUse(status, usLocale), standingUse(*shown, usLocale));
        }
    }
};

// Makes the application and runs the test; the .moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_MAIN(TestAgreement)
#include "tst_agreement.moc"
