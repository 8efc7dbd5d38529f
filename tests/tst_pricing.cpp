// What rows cost, by the one rule every surface calls: rows priced by hand, entries found in any
// case in any language, and charges that are not current priced on the spot without writing
// the log.
#include "charges.h"
#include "cost.h"
#include "entryname.h"
#include "entryprice.h"
#include "pricebook.h"
#include "sqlrun.h"
#include "testsupport.h"

#include <QtTest>

#include <limits>

namespace {

std::optional<Money> money(const char* text)
{
    return text ? Money::fromDecimal(QString::fromLatin1(text)) : std::nullopt;
}

// A log with only the tables pricing reads, and rows inserted as given.
class Log {
public:
    explicit Log(const QString& path, bool readOnly = false)
        : m_name(path + QString::number(++opened))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        if (readOnly)
            return;
        for (const char* statement :
             {"CREATE TABLE IF NOT EXISTS log (id INTEGER PRIMARY KEY, waktu TEXT, Usera TEXT, "
              "Entry TEXT COLLATE NOCASE, Duration TEXT, tanggal TEXT, speed INTEGER, "
              "bulan TEXT, tahun TEXT, waktua INTEGER)",
              "CREATE INDEX IF NOT EXISTS log_entry ON log (Entry)",
              "CREATE TABLE IF NOT EXISTS harga (entry TEXT COLLATE NOCASE, harga REAL)",
              "CREATE TABLE IF NOT EXISTS plan (entry TEXT COLLATE NOCASE PRIMARY KEY, "
              "billing_day INTEGER, per_mb INTEGER, allowed_seconds INTEGER, "
              "allowed_bytes INTEGER, allowed_money INTEGER, warn_at TEXT)",
              "CREATE TABLE IF NOT EXISTS tariff (entry TEXT COLLATE NOCASE PRIMARY KEY, "
              "body TEXT NOT NULL)",
              "CREATE TABLE IF NOT EXISTS rowstart (id INTEGER PRIMARY KEY, started TEXT)",
              "CREATE TABLE IF NOT EXISTS rowband (id INTEGER, band TEXT, seconds INTEGER, "
              "bytes INTEGER, PRIMARY KEY (id, band))",
              "CREATE TABLE IF NOT EXISTS rowcharge (id INTEGER PRIMARY KEY, seconds INTEGER, "
              "charge INTEGER, basis TEXT, bytes INTEGER)",
              "CREATE TABLE IF NOT EXISTS erased (id INTEGER PRIMARY KEY)"})
            run(QString::fromLatin1(statement));
    }
    ~Log()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    void run(const QString& statement, const QVariantList& values = {}) const
    {
        QSqlQuery q(db());
        QVERIFY2(execWith(q, statement, values), qPrintable(q.lastError().text()));
    }
    // A connection of entry that began at start and lasted seconds.
    qint64 row(const QString& entry, const QDateTime& start, qint64 seconds) const
    {
        run(QStringLiteral("INSERT INTO log (waktu, Usera, Entry, Duration, tanggal, speed, "
                           "bulan, tahun, waktua) VALUES (?, 'Local', ?, '', '', 0, ?, ?, ?)"),
            {start.time().toString(Qt::ISODate), entry, start.toString(QStringLiteral("MM")),
             start.toString(QStringLiteral("yy")), seconds});
        QSqlQuery q(db());
        q.exec(QStringLiteral("SELECT max(id) FROM log"));
        q.next();
        const qint64 id = q.value(0).toLongLong();
        run(QStringLiteral("INSERT INTO rowstart (id, started) VALUES (?, ?)"),
            {id, start.toOffsetFromUtc(start.offsetFromUtc()).toString(Qt::ISODate)});
        return id;
    }
    // Each row's charge as the listing reads it (null: none).
    QVariant charge(qint64 id) const
    {
        QSqlQuery q(db());
        if (!execWith(q,
                      QStringLiteral("SELECT %1 FROM log a %2 WHERE a.id = ?")
                          .arg(chargeSql(QStringLiteral("a")), pricesJoin(QStringLiteral("a"))),
                      {id}) ||
            !q.next())
            return QStringLiteral("unreadable");
        return q.value(0);
    }

private:
    static inline int opened = 0;
    QString m_name;
};

const QDateTime tuesdayNoon(QDate(2026, 3, 3), QTime(12, 0));

} // namespace

Q_DECLARE_METATYPE(EntryPrices)

class TestPricing : public QObject {
    Q_OBJECT

private slots:
    // One row at one entry's prices, by hand: the rule adds the charge of an entry billed by a
    // tariff in place of its time, else its seconds at the cost per hour, and its bytes at the
    // per MB either way; rounded once, half away from zero.
    void rowsPricedByHand_data()
    {
        QTest::addColumn<EntryPrices>("prices");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("charge");
        QTest::addColumn<qint64>("cost"); // ten-thousandths
        const auto prices = [](const char* perHour, const char* perMb, bool tariffed) {
            return EntryPrices{money(perHour), money(perMb), tariffed};
        };
        QTest::newRow("no price") << prices(nullptr, nullptr, false) << 3600ll << 10ll << 0ll
                                  << 0ll;
        QTest::newRow("an hour at 1.20")
            << prices("1.20", nullptr, false) << 3600ll << 0ll << 0ll << 12000ll;
        QTest::newRow("61 s at 1.20 (0.020333)")
            << prices("1.20", nullptr, false) << 61ll << 0ll << 0ll << 203ll;
        QTest::newRow("a half ten-thousandth rounds up (1 s at 0.18)")
            << prices("0.18", nullptr, false) << 1ll << 0ll << 0ll << 1ll;
        QTest::newRow("1.5 MB at 0.05")
            << prices(nullptr, "0.05", false) << 99ll << 1'500'000ll << 0ll << 750ll;
        QTest::newRow("time and traffic, rounded once")
            << prices("0.3333", "0.0001", false) << 1ll << 500'000ll << 0ll << 1ll;
        QTest::newRow("a tariff's charge replaces the time")
            << prices("1.20", nullptr, true) << 61ll << 0ll << 1000ll << 1000ll;
        QTest::newRow("a tariff's charge and the plan's per MB")
            << prices("1.20", "1.00", true) << 61ll << 2'000'000ll << 1000ll << 21000ll;
        QTest::newRow("a tariff without a charge costs nothing of its time")
            << prices("1.20", nullptr, true) << 3600ll << 0ll << 0ll << 0ll;
    }
    void rowsPricedByHand()
    {
        QFETCH(EntryPrices, prices);
        QFETCH(qint64, seconds);
        QFETCH(qint64, bytes);
        QFETCH(qint64, charge);
        QFETCH(qint64, cost);
        QCOMPARE(::cost(prices, Use{seconds, bytes, charge}).units(), cost);
    }

    // Rows summed and then priced cost what the rows priced one by one add up to, exactly.
    void aSumIsTheSumOfItsRows()
    {
        const EntryPrices prices{money("0.3333"), money("0.0123"), false};
        const EntryPrices tariffed{money("1.20"), money("0.05"), true};
        for (const EntryPrices& p : {prices, tariffed}) {
            CostSum rowByRow, summed;
            Use all;
            for (qint64 i = 1; i <= 50; ++i) {
                const Use one{i * 37, i * 12'345, i * 7};
                addCost(rowByRow, p, one);
                all.seconds += one.seconds;
                all.bytes += one.bytes;
                all.charge += one.charge;
            }
            addCost(summed, p, all);
            QCOMPARE(summed.total(), rowByRow.total());
        }
    }

    // Names that differ only in the case of their letters are one entry, in any language.
    void oneEntryInAnyCase_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("ASCII") << QStringLiteral("Home ISP") << QStringLiteral("HOME isp") << true;
        QTest::newRow("Cyrillic") << QStringLiteral("Интернет Плюс")
                                  << QStringLiteral("интернет плюс") << true;
        QTest::newRow("Latin with accents")
            << QStringLiteral("Café Net") << QStringLiteral("CAFÉ NET") << true;
        QTest::newRow("German sharp s")
            << QStringLiteral("Straße") << QStringLiteral("STRASSE") << true;
        QTest::newRow("Greek final sigma")
            << QStringLiteral("ΟΔΟΣ") << QStringLiteral("οδος") << true;
        QTest::newRow("other names") << QStringLiteral("Home") << QStringLiteral("Home2") << false;
    }
    void oneEntryInAnyCase()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(sameEntry(a, b), same);
        // And the log finds the prices of one by the other.
        TempWorkdir dir;
        Log log(dir.file(QStringLiteral("log.db")));
        log.run(QStringLiteral("INSERT INTO harga VALUES (?, 1.2)"), {a});
        log.row(b, tuesdayNoon, 60);
        QString error;
        QVERIFY2(ensurePricing(log.db(), error), qPrintable(error));
        QCOMPARE(pricesOf(log.db(), b).perHour, same ? money("1.20") : std::nullopt);
        QCOMPARE(storedSpelling(log.db(), QStringLiteral("harga"), b, error), same ? a : b);
        // A filter on one lists the other's rows.
        QSqlQuery q(log.db());
        QVERIFY(execWith(q,
                         QStringLiteral("SELECT count(*) FROM log a WHERE ") +
                             entryMatchSql(QStringLiteral("a.Entry")),
                         entryMatchValues(a)));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), same ? 1 : 0);
    }

    // A row of an entry billed by a tariff whose kept charge is not current (none kept, kept
    // for other seconds, another tariff or cost per hour, other bytes by band) is priced on
    // the spot: on a connection that cannot write, for it alone; where the log may be written,
    // there too. A current one is used as kept.
    void chargesNotCurrentArePricedOnTheSpot_data()
    {
        QTest::addColumn<QString>("change"); // made once the charge is kept
        QTest::newRow("current") << QString();
        QTest::newRow("no charge kept") << QStringLiteral("DELETE FROM rowcharge");
        QTest::newRow("seconds changed") << QStringLiteral("UPDATE log SET waktua = 121");
        QTest::newRow("cost per hour changed") << QStringLiteral("UPDATE harga SET harga = 2.4");
        QTest::newRow("tariff changed")
            << QStringLiteral("UPDATE tariff SET body = 'unit 60\nfee 0.01\nband all all "
                              "00:00-24:00 3.00\n'");
        QTest::newRow("bytes by band changed")
            << QStringLiteral("UPDATE rowband SET bytes = 2000000");
    }
    void chargesNotCurrentArePricedOnTheSpot()
    {
        QFETCH(QString, change);
        TempWorkdir dir;
        const QString path = dir.file(QStringLiteral("log.db"));
        qint64 id = 0;
        {
            Log log(path);
            log.run(QStringLiteral("INSERT INTO harga VALUES ('Home', 1.2)"));
            id = log.row(QStringLiteral("Home"), tuesdayNoon, 61);
            log.run(QStringLiteral("INSERT INTO rowband VALUES (?, 'all', 61, 1000000)"), {id});
            QString error;
            QVERIFY2(setEntryTariff(log.db(), QStringLiteral("home"),
                                    parseTariff(QStringLiteral("unit 60\nband all all "
                                                               "00:00-24:00 3.00 1.00"),
                                                error),
                                    error),
                     qPrintable(error));
            // Two started minutes at 3.00 an hour, and a MB at 1.00.
            QCOMPARE(log.charge(id).toLongLong(), 11000);
            if (!change.isEmpty())
                log.run(change);
        }
        // The charge as the row and its tariff stand now, by hand.
        QString error;
        std::optional<Tariff> tariff;
        std::optional<Money> perHour;
        qint64 seconds = 0, bytes = 0;
        {
            Log log(path);
            QSqlQuery q(log.db());
            QVERIFY(q.exec(QStringLiteral("SELECT t.body, h.harga, a.waktua, b.bytes FROM log a, "
                                          "tariff t, harga h, rowband b")) &&
                    q.next());
            tariff = parseTariff(q.value(0).toString(), error);
            perHour = Money::fromStored(q.value(1).toDouble());
            seconds = q.value(2).toLongLong();
            bytes = q.value(3).toLongLong();
        }
        QVERIFY(tariff);
        const qint64 expected = connectionCharge(*tariff, perHour, tuesdayNoon, seconds,
                                                 {{QStringLiteral("all"), bytes}})
                                    ->units();
        const auto kept = [&] {
            Log log(path);
            QSqlQuery q(log.db());
            q.exec(QStringLiteral("SELECT charge, seconds FROM rowcharge"));
            return q.next() ? QVariantList{q.value(0), q.value(1)} : QVariantList{};
        };
        const QVariantList before = kept();

        // Read only: priced for the connection, the file as it was.
        {
            Log readOnly(path, true);
            QVERIFY2(ensurePricing(readOnly.db(), error, true), qPrintable(error));
            QCOMPARE(readOnly.charge(id).toLongLong(), expected);
        }
        QCOMPARE(kept(), before);
        // Where the log may be written: kept beside the row, current from then on.
        {
            Log writable(path);
            QVERIFY2(ensurePricing(writable.db(), error, true), qPrintable(error));
            QCOMPARE(writable.charge(id).toLongLong(), expected);
        }
        QCOMPARE(kept(), (QVariantList{expected, seconds}));
    }

    // A tariff that cannot be read prices none of its entry's rows, by no other rule, and says
    // so with the entry and why; the other entries' rows are priced as ever.
    void aTariffThatCannotBeReadIsSaid()
    {
        TempWorkdir dir;
        Log log(dir.file(QStringLiteral("log.db")));
        log.run(QStringLiteral("INSERT INTO harga VALUES ('Home', 1.2), ('Office', 1.2)"));
        log.run(QStringLiteral("INSERT INTO tariff VALUES ('Home', 'band oops')"));
        const qint64 home = log.row(QStringLiteral("Home"), tuesdayNoon, 61);
        const qint64 office = log.row(QStringLiteral("Office"), tuesdayNoon, 3600);
        QString error;
        QVERIFY2(ensurePricing(log.db(), error, true), qPrintable(error));
        QVERIFY(log.charge(home).isNull());
        QCOMPARE(pricesOf(log.db(), QStringLiteral("home")).tariffed, true);
        const QString problem = pricingProblemOf(log.db(), QStringLiteral("HOME"));
        QVERIFY2(problem.contains(QLatin1String("the tariff of Home cannot be read")) &&
                     problem.contains(QLatin1String("line 1")),
                 qPrintable(problem));
        QVERIFY(pricingProblemOf(log.db(), QStringLiteral("Office")).isEmpty());
        QCOMPARE(cost(pricesOf(log.db(), QStringLiteral("Office")), Use{3600, 0, 0}).units(),
                 12000);
        QVERIFY(log.charge(office).isNull());
    }

    // A row that holds what no connection can (below zero, or beyond ten years) is not priced,
    // at once, by no other rule: a row of 10^11 s no longer keeps a listing busy for minutes.
    void rowsNoConnectionCanHaveAreNotPriced_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("below zero") << qint64(-36000);
        QTest::newRow("10^11 s") << qint64(100'000'000'000);
        QTest::newRow("the longest time") << qint64(std::numeric_limits<qint64>::max());
    }
    void rowsNoConnectionCanHaveAreNotPriced()
    {
        QFETCH(qint64, seconds);
        TempWorkdir dir;
        Log log(dir.file(QStringLiteral("log.db")));
        log.run(QStringLiteral("INSERT INTO harga VALUES ('Home', 1.2)"));
        log.run(
            QStringLiteral("INSERT INTO tariff VALUES ('Home', 'unit 1\nband peak mon-fri "
                           "08:00-18:00 3.00\nband night all 22:00-06:00 1.00')")); // 3 edges a day
        const qint64 id = log.row(QStringLiteral("Home"), tuesdayNoon, seconds);
        const qint64 sound = log.row(QStringLiteral("Home"), tuesdayNoon, 3600);
        QString error;
        QVERIFY2(ensurePricing(log.db(), error, true), qPrintable(error));
        QVERIFY(log.charge(id).isNull());
        QCOMPARE(log.charge(sound).toLongLong(), 30000);
        QVERIFY(!connectionCharge(*parseTariff(QStringLiteral("unit 60"), error), {}, tuesdayNoon,
                                  seconds));
    }

    // Made ready once, the prices are read again only when the log changed.
    void pricesAreReadAgainWhenTheLogChanges()
    {
        TempWorkdir dir;
        const QString path = dir.file(QStringLiteral("log.db"));
        Log log(path);
        log.run(QStringLiteral("INSERT INTO harga VALUES ('Home', 1.2)"));
        QString error;
        QVERIFY(ensurePricing(log.db(), error));
        QCOMPARE(pricesOf(log.db(), QStringLiteral("Home")).perHour, money("1.20"));
        {
            Log other(path); // another program sets the price
            other.run(QStringLiteral("UPDATE harga SET harga = 3"));
        }
        QVERIFY(ensurePricing(log.db(), error));
        QCOMPARE(pricesOf(log.db(), QStringLiteral("Home")).perHour, money("3"));
        log.run(QStringLiteral("UPDATE harga SET harga = 4")); // and this connection
        QVERIFY(ensurePricing(log.db(), error));
        QCOMPARE(pricesOf(log.db(), QStringLiteral("Home")).perHour, money("4"));
    }
};

QTEST_GUILESS_MAIN(TestPricing)
#include "tst_pricing.moc"
