// Tariffs: the text a user writes, and bills computed by hand for connections across a band's
// edge, midnight, a holiday and both clock changes, shorter than a unit, exactly one unit,
// with a fee and a minimum; the --tariff command and the charges kept beside the rows.
#include "charges.h"
#include "connectionrecords.h"
#include "entryprice.h"
#include "logdatabase.h"
#include "logview.h"
#include "money.h"
#include "plan.h"
#include "plancommand.h"
#include "tariff.h"
#include "testsupport.h"

#include <QTimeZone>
#include <QtTest>

#include <ctime>

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A per-minute phone tariff: peak on working days, off-peak otherwise, holidays cheaper still.
const char* const phoneTariff = "unit 60\n"
                                "fee 0.10\n"
                                "holiday 2026-12-25\n"
                                "band holidays holiday 00:00-24:00 0.60\n"
                                "band peak mon-fri 08:00-18:00 3.00\n"
                                "band offpeak all 00:00-24:00 1.20\n";

// Around the clock changes: 0.01 a minute until 02:30 (03:00 in spring), 0.10 after.
const char* const springTariff = "unit 60\n"
                                 "band early all 00:00-03:00 0.60\n"
                                 "band rest all 03:00-24:00 6.00\n";
const char* const autumnTariff = "unit 60\n"
                                 "band early all 00:00-02:30 0.60\n"
                                 "band rest all 02:30-24:00 6.00\n";

// Local wall time in Berlin, where the clocks change on 29 March and 25 October 2026.
QDateTime berlin(const char* iso)
{
    return QDateTime::fromString(text(iso), Qt::ISODate);
}

} // namespace

class TestTariff : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // The clock changes need the zone's rules (tzdata): asked of the machine, not assumed.
        m_clockChanges = berlin("2026-01-15T12:00:00").offsetFromUtc() == 3600 &&
                         berlin("2026-07-15T12:00:00").offsetFromUtc() == 7200;
    }

    void billsComputedByHand_data()
    {
        QTest::addColumn<QString>("tariff");
        QTest::addColumn<QString>("start");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("perHour"); // the entry's own price; empty: none
        QTest::addColumn<QString>("bill");

        // 17:58:30 and 17:59:30 begin in the peak (0.05 each), 18:00:30 off-peak (0.02).
        QTest::newRow("across the peak's end") << text(phoneTariff) << text("2026-03-02T17:58:30")
                                               << qint64(150) << QString() << text("0.2200");
        // Friday 23:58 and 23:59, Saturday 00:00 off-peak; Monday 07:59 off-peak, 08:00 peak.
        QTest::newRow("across midnight") << text(phoneTariff) << text("2026-03-06T23:58:00")
                                         << qint64(180) << QString() << text("0.1600");
        QTest::newRow("into the peak") << text(phoneTariff) << text("2026-03-02T07:59:01")
                                       << qint64(61) << QString() << text("0.1700");
        // Christmas is a Friday: ten minutes at the holiday price (0.01).
        QTest::newRow("holiday") << text(phoneTariff) << text("2026-12-25T10:00:00") << qint64(600)
                                 << QString() << text("0.2000");
        // The day after is not listed: a Saturday, off-peak.
        QTest::newRow("day after the holiday") << text(phoneTariff) << text("2026-12-26T10:00:00")
                                               << qint64(600) << QString() << text("0.3000");
        // 02:00 does not exist: 120 s after 01:58 it is 03:00.
        QTest::newRow("spring forward") << text(springTariff) << text("2026-03-29T01:58:00")
                                        << qint64(240) << QString() << text("0.2200");
        // 02:29 summer time (early), 30 minutes from 02:30 (rest), the clock set back to
        // 02:00: 30 minutes early again, then 02:30 once more (rest).
        QTest::newRow("fall back") << text(autumnTariff) << text("2026-10-25T02:29:00+02:00")
                                   << qint64(62 * 60) << QString() << text("3.4100");
        QTest::newRow("shorter than a unit") << text(phoneTariff) << text("2026-03-02T09:00:00")
                                             << qint64(20) << QString() << text("0.1500");
        QTest::newRow("exactly one unit") << text(phoneTariff) << text("2026-03-02T09:00:00")
                                          << qint64(60) << QString() << text("0.1500");
        QTest::newRow("one second past a unit") << text(phoneTariff) << text("2026-03-02T09:00:00")
                                                << qint64(61) << QString() << text("0.2000");
        QTest::newRow("minimum charge")
            << text("unit 60\nfee 0.10\nminimum 0.50\nband peak all 00:00-24:00 3.00\n")
            << text("2026-03-02T09:00:00") << qint64(60) << QString() << text("0.5000");
        QTest::newRow("above the minimum")
            << text("unit 60\nfee 0.10\nminimum 0.50\nband peak all 00:00-24:00 3.00\n")
            << text("2026-03-02T09:00:00") << qint64(600) << QString() << text("0.6000");
        // Without bands the entry's price applies in the tariff's units, rounded once.
        QTest::newRow("units of the entry's price")
            << text("unit 90\nfee 0.05\n") << text("2026-03-02T09:00:00") << qint64(91)
            << text("1.00") << text("0.1000");
        QTest::newRow("per second, to the ten-thousandth")
            << text("fee 0\n") << text("2026-03-02T09:00:00") << qint64(7) << text("1.00")
            << text("0.0019");
        // A moment no band holds takes the entry's price, or nothing without one.
        QTest::newRow("outside every band, priced")
            << text("unit 60\nband day mon-fri 08:00-18:00 6.00\n") << text("2026-03-07T12:00:00")
            << qint64(120) << text("3.00") << text("0.1000");
        QTest::newRow("outside every band, no price")
            << text("unit 60\nband day mon-fri 08:00-18:00 6.00\n") << text("2026-03-07T12:00:00")
            << qint64(120) << QString() << text("0.0000");
        // A night band across midnight, one second at a time: 100 s at 3.60 an hour, 20 s at
        // 36.00 from 06:00.
        QTest::newRow("night band across midnight")
            << text("band night all 22:00-06:00 3.60\nband day all 06:00-22:00 36.00\n")
            << text("2026-03-03T05:58:20") << qint64(120) << QString() << text("0.3000");
        // A zero-second row still pays its fee.
        QTest::newRow("no time, the fee") << text(phoneTariff) << text("2026-03-02T09:00:00")
                                          << qint64(0) << QString() << text("0.1000");
    }
    void billsComputedByHand()
    {
        QFETCH(QString, tariff);
        QFETCH(QString, start);
        QFETCH(qint64, seconds);
        QFETCH(QString, perHour);
        QFETCH(QString, bill);
        const QByteArray tag = QTest::currentDataTag();
        if (!m_clockChanges && (tag.startsWith("spring") || tag.startsWith("fall")))
            QSKIP("this machine has no time zone data for Europe/Berlin (tzdata)");
        QString error;
        const std::optional<Tariff> parsed = parseTariff(tariff, error);
        QVERIFY2(parsed, qPrintable(error));
        const QDateTime at = berlin(start.toLatin1().constData());
        QVERIFY(at.isValid());
        std::optional<Money> price;
        if (!perHour.isEmpty())
            price = Money::fromDecimal(perHour);
        const Money charged = *connectionCharge(*parsed, price, at, seconds);
        QCOMPARE(charged, *Money::fromDecimal(bill));
    }

    // The bytes carried in a band with a price per MB add it, in the one rounding with the
    // time, before the fee and the minimum; bytes of a band without one, or of no band, add
    // nothing.
    void bytesPricedByBand_data()
    {
        QTest::addColumn<QString>("tariff");
        QTest::addColumn<QString>("start");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("bytes"); // band=bytes, separated by spaces
        QTest::addColumn<QString>("bill");
        const char* night = "unit 60\n"
                            "band night all 00:00-06:00 0.60 0.02\n"
                            "band day all 06:00-24:00 1.20\n";
        // 05:59 a minute at 0.60 an hour (0.01), 06:00 a minute at 1.20 (0.02); 1.5 MB at
        // night at 0.02 (0.03); the day's 2 MB have no price of the band.
        QTest::newRow("night bytes at the band's price")
            << text(night) << text("2026-03-02T05:59:00") << qint64(120)
            << text("night=1500000 day=2000000") << text("0.0600");
        QTest::newRow("bytes without a band's price")
            << text(night) << text("2026-03-02T05:59:00") << qint64(120)
            << text("day=5000000 =7000000") << text("0.0300");
        // Half a ten-thousandth of time (1 s at 0.18 an hour) and half of traffic (100 kB at
        // 0.0005 a MB): one ten-thousandth, rounded once, not two.
        QTest::newRow("rounded once with the time")
            << text("band all all 00:00-24:00 0.18 0.0005") << text("2026-03-02T09:00:00")
            << qint64(1) << text("all=100000") << text("0.0001");
        QTest::newRow("the minimum counts the traffic")
            << text("minimum 0.10\n") + text(night) << text("2026-03-02T05:59:00") << qint64(120)
            << text("night=4500000") << text("0.1200"); // not 0.10 + 0.09
        QTest::newRow("the fee on top")
            << text("fee 0.05\n") + text(night) << text("2026-03-02T05:59:00") << qint64(120)
            << text("night=4500000") << text("0.1700");
    }
    void bytesPricedByBand()
    {
        QFETCH(QString, tariff);
        QFETCH(QString, start);
        QFETCH(qint64, seconds);
        QFETCH(QString, bytes);
        QFETCH(QString, bill);
        QString error;
        const std::optional<Tariff> parsed = parseTariff(tariff, error);
        QVERIFY2(parsed, qPrintable(error));
        QMap<QString, qint64> byBand;
        for (const QString& part : bytes.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            byBand[part.section(QLatin1Char('='), 0, 0)] =
                part.section(QLatin1Char('='), 1).toLongLong();
        QCOMPARE(
            *connectionCharge(*parsed, {}, berlin(start.toLatin1().constData()), seconds, byBand),
            *Money::fromDecimal(bill));
        // The price per MB reads back, in the text and in the window's fields.
        QCOMPARE(parseTariff(tariffText(*parsed), error), parsed);
        QCOMPARE(tariffFromTexts(tariffTexts(*parsed), error), parsed);
    }

    // Without anything of its own, a tariff charges what seconds × the price always did.
    void aPlainTariffChargesTheLinearPrice()
    {
        const Tariff plain;
        QVERIFY(plain.isPlain());
        const QDateTime at = berlin("2026-03-02T09:00:00");
        for (const char* price : {"1.00", "0.3333", "12345.6789", "0.0001"})
            for (const qint64 seconds : {0, 1, 59, 3599, 3601, 86400 * 40 + 17}) {
                const Money perHour = *Money::fromDecimal(text(price));
                CostSum linear;
                linear.add(seconds, perHour);
                QCOMPARE(*connectionCharge(plain, perHour, at, seconds), linear.total());
            }
    }

    void textReadsBackAsWritten()
    {
        QString error;
        const std::optional<Tariff> tariff = parseTariff(
            text("# a comment\nUNIT 90   # a minute and a half\nfee .1\nminimum 1.2345\n"
                 "holiday 2026-12-26\nholiday 2026-12-25\n"
                 "band night fri-mon,holiday 22:00-06:00:30 0.5\nband all all 00:00-24:00 2\n"),
            error);
        QVERIFY2(tariff, qPrintable(error));
        QCOMPARE(tariff->unitSeconds, 90);
        QCOMPARE(tariff->holidays.first(), QDate(2026, 12, 25));
        QCOMPARE(tariff->bands.first().days, quint8(0b1111'0001 | 0b0110'0000));
        const QString written = tariffText(*tariff);
        QCOMPARE(written, text("unit 90\nfee 0.10\nminimum 1.2345\nholiday 2026-12-25\n"
                               "holiday 2026-12-26\n"
                               "band night mon,fri-sun,holiday 22:00-06:00:30 0.50\n"
                               "band all all 00:00-24:00 2.00\n"));
        const std::optional<Tariff> again = parseTariff(written, error);
        QVERIFY(again);
        QCOMPARE(*again, *tariff);
    }

    void mistakesAreNamedWithTheirLine_data()
    {
        QTest::addColumn<QString>("tariff");
        QTest::addColumn<QString>("error");
        QTest::newRow("unit zero") << text("unit 0") << text("line 1: the unit is a number");
        QTest::newRow("unit above a day")
            << text("\nunit 86401") << text("line 2: the unit is a number");
        QTest::newRow("fee negative") << text("fee -1") << text("line 1: \"-1\" is not an amount");
        QTest::newRow("fee with a comma")
            << text("fee 0,10") << text("line 1: \"0,10\" is not an amount");
        QTest::newRow("holiday") << text("holiday 25.12.2026") << text("line 1: \"25.12.2026\"");
        QTest::newRow("band too short")
            << text("band peak mon 08:00-18:00") << text("line 1: a band is: band NAME DAYS");
        QTest::newRow("band days") << text("band peak weekdays 08:00-18:00 1")
                                   << text("line 1: \"weekdays\" are not days");
        QTest::newRow("band time") << text("band peak mon 8-18 1") << text("line 1: \"8-18\"");
        QTest::newRow("band 24:30")
            << text("band peak mon 08:00-24:30 1") << text("line 1: \"08:00-24:30\"");
        QTest::newRow("band starts at 24:00")
            << text("band peak mon 24:00-08:00 1") << text("line 1: \"24:00-08:00\"");
        QTest::newRow("band price")
            << text("band peak mon 08:00-18:00 cheap") << text("line 1: \"cheap\" is not a price");
        QTest::newRow("unknown") << text("rate 1") << text("line 1: \"rate\" is not a setting");
        QTest::newRow("two values") << text("fee 1 2") << text("line 1: \"fee\" takes one value");
        QTest::newRow("band price per MB") << text("band peak mon 08:00-18:00 1 much")
                                           << text("line 1: \"much\" is not a price per MB");
        QTest::newRow("one name, two prices per MB")
            << text("band n mon 00:00-12:00 1 0.01\nband n tue 00:00-12:00 1 0.02")
            << text("line 2: the bands named n have one price per MB");
        // Typed by the user (a file for --tariff, the window), and not only then: a kept
        // tariff is read as it was kept.
        QTest::newRow("unit twice")
            << text("unit 60\nfee 1\nunit 30") << text("line 3: unit is given twice (line 1");
        QTest::newRow("fee twice, in capitals")
            << text("fee 1\nFEE 2") << text("line 2: fee is given twice (line 1");
        QTest::newRow("holidays without a band for them")
            << text("band day all 08:00-20:00 3\nholiday 2026-12-25\nholiday 2026-12-26")
            << text("line 2: a holiday is priced by the bands for holidays, and no band");
    }
    void mistakesAreNamedWithTheirLine()
    {
        QFETCH(QString, tariff);
        QFETCH(QString, error);
        QString said;
        QVERIFY(!parseTariff(tariff, said, true));
        QVERIFY2(said.startsWith(error), qPrintable(said));
        const QLatin1StringView tag(QTest::currentDataTag());
        if (tag.contains(QLatin1String("twice")) || tag.startsWith(QLatin1String("holidays")))
            QVERIFY(parseTariff(tariff, said)); // as kept by an older version: still read
    }

    // The window's fields: what it shows reads back as the same tariff, and a mistake names
    // its field or band.
    void windowTexts()
    {
        QString error;
        const Tariff phone = *parseTariff(text(phoneTariff), error);
        const TariffTexts texts = tariffTexts(phone);
        QCOMPARE(texts.unit, text("60"));
        QCOMPARE(texts.minimum, QString()); // none: the field stays empty
        QCOMPARE(texts.bands.value(1), (QStringList{text("peak"), text("mon-fri"), text("08:00"),
                                                    text("18:00"), text("3.00"), QString()}));
        QCOMPARE(tariffFromTexts(texts, error), std::optional<Tariff>(phone));
        QCOMPARE(tariffFromTexts({}, error), std::optional<Tariff>(Tariff()));

        const struct {
            TariffTexts texts;
            const char* error;
        } wrong[] = {
            {{text("0"), {}, {}, {}, {}}, "The charging unit: the unit is a number"},
            {{{}, text("1,5"), {}, {}, {}}, "The fee: \"1,5\" is not an amount"},
            {{{}, {}, text("#"), {}, {}}, "The minimum charge: \"#\" is not a value"},
            {{{}, {}, {}, text("2026-12-25, 26.12.2026"), {}},
             "The holidays: \"26.12.2026\" is not a date"},
            {{{},
              {},
              {},
              {},
              {{text("a b"), text("all"), text("00:00"), text("24:00"), text("1")}}},
             "Band 1: \"a b\" is not one word"},
        };
        for (const auto& w : wrong) {
            QVERIFY(!tariffFromTexts(w.texts, error));
            QVERIFY2(error.startsWith(text(w.error)), qPrintable(error));
        }
    }

    // Each second of a connection recorded with a tariff in force, and the bytes carried in
    // it, belong to the band of that moment: kept beside the row at each write, they add up
    // to the row's seconds and bytes.
    void secondsAndBytesByBand()
    {
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        QVERIFY(log);
        const QSqlDatabase db = log->connection();
        QString error;
        QVERIFY(setEntryTariff(db, text("Home"), parseTariff(text(phoneTariff), error), error));
        SharedState state;
        FixedClock clock;
        clock.at = berlin("2026-03-02T17:59:30");
        ConnectionRecords records(*log, state, clock);
        const std::int32_t key = 7;
        const auto bands = [&] {
            QStringList rows;
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT band, seconds, bytes FROM rowband ORDER BY band")))
                while (q.next())
                    rows << QStringLiteral("%1 %2 %3")
                                .arg(q.value(0).toString(), q.value(1).toString(),
                                     q.value(2).toString());
            return rows.join(QStringLiteral(", "));
        };
        // A poll a second, 110 bytes a second; written at its start and each minute, as the
        // program writes it.
        ConnectionRecords::Figures figures{text("Home"), 0, 0, 0};
        for (qint64 s = 0; s <= 90; ++s) {
            figures.seconds = s;
            figures.down = 100 * s;
            figures.up = 10 * s;
            records.sample(key, figures);
            if (s == 0)
                records.write(key, ConnectionRecords::Insert, figures);
            else if (s % 60 == 0 || s == 90)
                records.write(key, ConnectionRecords::Rewrite, figures);
            if (s == 60) // 30 s at the peak, 30 off-peak
                QCOMPARE(bands(), text("offpeak 30 3300, peak 30 3300"));
            clock.at = clock.at.addSecs(1);
        }
        QCOMPARE(bands(), text("offpeak 60 6600, peak 30 3300"));

        // A program started during the connection has not seen its first bytes: they belong
        // to the second it sees them in.
        ConnectionRecords again(*log, state, clock);
        clock.at = berlin("2026-03-02T21:00:00");
        figures = {text("Home"), 20, 5000, 0};
        again.write(key, ConnectionRecords::Insert, figures);
        figures = {text("Home"), 21, 5100, 0};
        again.sample(key, figures);
        again.write(key, ConnectionRecords::Rewrite, figures);
        QSqlQuery q(db);
        QVERIFY(
            q.exec(QStringLiteral("SELECT SUM(seconds), SUM(bytes) FROM rowband WHERE id = 2")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toLongLong(), 21);
        QCOMPARE(q.value(1).toLongLong(), 5100);

        // With a price per MB off-peak, the first row's charge made again from the bands kept
        // beside it, and the poll's charge at its next write, are both the hand's: 0.05 and
        // 0.02 for the minutes begun at 17:59:30 and 18:00:30, the 0.10 fee, and 6600 bytes
        // at 1.00 a MB.
        QString perMb = text(phoneTariff);
        perMb.replace(text("offpeak all 00:00-24:00 1.20"),
                      text("offpeak all 00:00-24:00 1.20 1.00"));
        QVERIFY(setEntryTariff(db, text("Home"), parseTariff(perMb, error), error));
        const auto charge = [&] {
            QSqlQuery c(db);
            return c.exec(QStringLiteral("SELECT charge FROM rowcharge WHERE id = 1")) && c.next()
                       ? c.value(0).toLongLong()
                       : -1;
        };
        QCOMPARE(charge(), 1766);
        records.write(key, ConnectionRecords::Rewrite, {text("Home"), 90, 9000, 900});
        QCOMPARE(charge(), 1766);
    }

    // The README's examples read as they say.
    void examplesAreTariffs()
    {
        const QDir examples(QStringLiteral(DIALTALLY_SOURCE_DIR "/examples"));
        const QStringList files = examples.entryList({QStringLiteral("*tariff*")}, QDir::Files);
        QVERIFY(files.size() >= 2);
        for (const QString& name : files) {
            QFile file(examples.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QString error;
            const std::optional<Tariff> tariff =
                parseTariff(QString::fromUtf8(file.readAll()), error);
            QVERIFY2(tariff, qPrintable(name + QLatin1String(": ") + error));
            QVERIFY(!tariff->bands.isEmpty());
        }
        // The phone tariff: a weekday call at 17:59 for 2 minutes (peak, then off-peak), and
        // the same on Christmas Day, all off-peak.
        QFile phone(examples.filePath(QStringLiteral("phone-peak-offpeak-tariff.txt")));
        QVERIFY(phone.open(QIODevice::ReadOnly));
        QString error;
        const Tariff tariff = *parseTariff(QString::fromUtf8(phone.readAll()), error);
        QCOMPARE(*connectionCharge(tariff, {}, berlin("2026-12-24T17:59:00"), 120),
                 *Money::fromDecimal(text("0.1700")));
        QCOMPARE(*connectionCharge(tariff, {}, berlin("2026-12-25T17:59:00"), 120),
                 *Money::fromDecimal(text("0.1400")));
    }

    // --tariff: set from a file, shown back in its format, refused with the reason, removed;
    // every row of the entry charged when it is set, the charge following the price per hour
    // and rows that come from elsewhere.
    void tariffCommand()
    {
        TempWorkdir dir;
        auto log = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        QVERIFY(log);
        const QSqlDatabase db = log->connection();
        insertLogRows(
            db, {{"Home", "03", "26", 61}, {"Home", "03", "26", 600}, {"Office", "03", "26", 61}});
        QString error;
        QVERIFY(setEntryPrice(db, QStringLiteral("Home"), QStringLiteral("6"), error));
        LogFilter all;
        const auto totalCost = [&] { return queryTotals(db, all)->cost.total(); };
        QCOMPARE(totalCost(), *Money::fromDecimal(text("1.1017"))); // 661 s at 6.00 an hour

        writeFile(dir.file(QStringLiteral("minute.txt")),
                  "unit 60 # per started minute\nfee 0.1\n");
        writeFile(dir.file(QStringLiteral("bad.txt")), "unit 60\nfee ten\n");
        QByteArray output;
        const auto run = [&](TariffRequest request) {
            output.clear();
            error.clear();
            return runTariffCommand(db, request, {QStringLiteral("Home")}, &output, error);
        };
        QCOMPARE(
            run({QStringLiteral("Nowhere"), dir.file(QStringLiteral("minute.txt")), false, false}),
            2);
        QVERIFY2(error.contains(QLatin1String("no entry \"Nowhere\"")), qPrintable(error));
        QCOMPARE(run({QStringLiteral("home"), dir.file(QStringLiteral("bad.txt")), false, false}),
                 2);
        QVERIFY2(error.endsWith(QLatin1String("line 2: \"ten\" is not an amount")),
                 qPrintable(error));
        QCOMPARE(
            run({QStringLiteral("home"), dir.file(QStringLiteral("missing.txt")), false, false}),
            2);
        QCOMPARE(run({QStringLiteral("home"), {}, true, false}), 2); // none yet
        QCOMPARE(totalCost(), *Money::fromDecimal(text("1.1017")));  // nothing changed

        // 2 and 10 started minutes at 0.10, and a fee each.
        QCOMPARE(
            run({QStringLiteral("home"), dir.file(QStringLiteral("minute.txt")), false, false}), 0);
        QCOMPARE(totalCost(), *Money::fromDecimal(text("1.4000")));
        QCOMPARE(run({QStringLiteral("HOME"), {}, true, false}), 0);
        QCOMPARE(output, QByteArray("unit 60\nfee 0.10\nminimum 0.00\n"));
        QCOMPARE(entryTariff(db, QStringLiteral("Home"))->unitSeconds, 60);

        // Another price per hour: the charges follow it.
        QVERIFY(setEntryPrice(db, QStringLiteral("Home"), QStringLiteral("3"), error));
        QVERIFY2(refreshCharges(db, error), qPrintable(error));
        QCOMPARE(totalCost(), *Money::fromDecimal(text("0.8000")));
        // A row another program wrote is charged before it is counted.
        insertLogRows(db, {{"Home", "03", "26", 1}});
        QVERIFY2(refreshCharges(db, error), qPrintable(error));
        QCOMPARE(totalCost(), *Money::fromDecimal(text("0.9500")));

        QCOMPARE(run({QStringLiteral("Home"), {}, false, true}), 0);
        QCOMPARE(totalCost(), *Money::fromDecimal(text("0.5517"))); // 662 s at 3.00 an hour
        QVERIFY(!entryTariff(db, QStringLiteral("Home")));

        // The connection's settings on the plan's command line: a tariff without bands, the
        // cost per hour in its units; the plan itself untouched. Set back, no tariff is left.
        const auto plan = [&](const QStringList& fields) {
            error.clear();
            return runPlanCommand(db, PlanRequest{QStringLiteral("Home"), fields, false},
                                  {QStringLiteral("Home")}, QDate(2026, 3, 15), error);
        };
        QCOMPARE(plan({QStringLiteral("unit=90"), QStringLiteral("minimum=0.3")}), 0);
        QCOMPARE(entryTariff(db, QStringLiteral("Home"))->unitSeconds, 90);
        QVERIFY(!readPlan(db, QStringLiteral("Home")));
        // 61 s and 1 s: one unit (0.075) and the minimum; 600 s: 7 units (0.525).
        QCOMPARE(totalCost(), *Money::fromDecimal(text("1.1250")));
        QCOMPARE(plan({QStringLiteral("unit=abc")}), 2);
        QVERIFY2(error.startsWith(QLatin1String("unit=abc: the unit is a number")),
                 qPrintable(error));
        QCOMPARE(plan({QStringLiteral("fee=1"), QStringLiteral("billing-day=40")}), 2);
        QCOMPARE(entryTariff(db, QStringLiteral("Home"))->fee, Money()); // neither was kept
        QCOMPARE(plan({QStringLiteral("unit="), QStringLiteral("minimum=")}), 0);
        QVERIFY(!entryTariff(db, QStringLiteral("Home")));
        QCOMPARE(totalCost(), *Money::fromDecimal(text("0.5517")));
    }

private:
    bool m_clockChanges = false;
};

QTEST_GUILESS_MAIN(TestTariff)
#include "tst_tariff.moc"
