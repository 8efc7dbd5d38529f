// One unit on purpose: the prices of every entry are read, made ready beside the log and
// priced anew in one place, so that no surface can price a row its own way.
#include "pricebook.h"

#include "charges.h"
#include "entryname.h"
#include "entryprice.h"
#include "sqlrun.h"

#include <QSqlError>
#include <QSqlRecord>

namespace {

// A stored cost per hour the program would not have taken (below zero, beyond its highest
// price, as another program may have written it) prices nothing; said once a reading.
std::optional<Money> storedPerHour(const QVariant& value, const QString& entry)
{
    if (value.isNull())
        return std::nullopt;
    const std::optional<Money> price = Money::fromStored(value.toDouble());
    if (!price)
        qWarning("dialtally: the cost per hour %s of %s is not a price the program takes (0 to "
                 "99999999.9999); it is left out of the costs",
                 qUtf8Printable(value.toString()), qUtf8Printable(entry));
    return price;
}

const char* const tempTables[] = {
    "CREATE TEMP TABLE IF NOT EXISTS entryprice ("
    " entry TEXT COLLATE NOCASE PRIMARY KEY, key TEXT NOT NULL,"
    " per_hour INTEGER, per_mb INTEGER, tariffed INTEGER NOT NULL, basis TEXT, problem TEXT)",
    "CREATE INDEX IF NOT EXISTS temp.entryprice_key ON entryprice (key)",
    "CREATE TEMP TABLE IF NOT EXISTS freshcharge (id INTEGER PRIMARY KEY, charge INTEGER)",
    // What the tables were made from: the log as this connection last saw it.
    "CREATE TEMP TABLE IF NOT EXISTS pricingstate (seen TEXT)",
};

// The log as this connection sees it now: another connection's commit, or one of its own
// writes, changes it.
QString seenNow(QSqlQuery& q)
{
    QString seen;
    if (q.exec(QStringLiteral("PRAGMA data_version")) && q.next())
        seen = q.value(0).toString();
    if (q.exec(QStringLiteral("SELECT total_changes()")) && q.next())
        seen += QLatin1Char('/') + q.value(0).toString();
    q.finish();
    return seen;
}

// Every way the log and its prices write a name: the log's own through its index on Entry,
// one seek a name (as quick on a million rows as on ten).
bool entryNames(const QSqlDatabase& db, QStringList& names, QString& error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString statements[] = {
        QStringLiteral("WITH RECURSIVE e(name) AS (SELECT MIN(Entry) FROM log UNION ALL "
                       "SELECT (SELECT MIN(Entry) FROM log WHERE Entry > e.name) FROM e "
                       "WHERE e.name IS NOT NULL) SELECT name FROM e WHERE name IS NOT NULL"),
        QStringLiteral("SELECT entry FROM harga UNION SELECT entry FROM plan UNION "
                       "SELECT entry FROM tariff"),
    };
    for (const QString& statement : statements) {
        if (!q.exec(statement)) {
            error = q.lastError().text();
            return false;
        }
        while (q.next())
            names << q.value(0).toString();
    }
    return true;
}

struct StaleCharge {
    qint64 id = 0, seconds = 0;
    std::optional<qint64> charge, bytes;
    QString basis;
};

// The rows of entries billed by a tariff whose kept charge is not current, each priced from
// what it holds now (entryprice must be filled).
bool staleCharges(const QSqlDatabase& db, const PriceList& list, std::vector<StaleCharge>& stale,
                  QString& error)
{
    // A log from before the bytes were kept with a charge has no such column: none of its
    // charges is known to be current.
    const bool bytesKept = db.record(QStringLiteral("rowcharge")).contains(QStringLiteral("bytes"));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString statement =
        QStringLiteral(
            "SELECT a.id, a.Entry, a.waktua, s.started, a.tanggal, a.waktu, a.bulan, a.tahun, %1 "
            "FROM temp.entryprice ep JOIN log a ON a.Entry = ep.entry "
            "LEFT JOIN rowstart s ON s.id = a.id LEFT JOIN rowcharge c ON c.id = a.id "
            "WHERE ep.tariffed AND (c.id IS NULL OR c.seconds IS NOT a.waktua OR "
            "c.basis IS NOT ep.basis OR %2)")
            .arg(rowBandsSql(),
                 bytesKept ? QStringLiteral("c.bytes IS NOT (SELECT SUM(b.bytes) FROM rowband b "
                                            "WHERE b.id = a.id)")
                           : QStringLiteral("1"));
    if (!q.exec(statement)) {
        error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        StaleCharge row;
        row.id = q.value(0).toLongLong();
        row.seconds = q.value(2).toLongLong();
        const EntryPricing* pricing = list.of(q.value(1).toString());
        if (pricing && pricing->tariff) {
            QMap<QString, qint64> bandBytes;
            qint64 bytes = 0;
            const std::vector<RowBand> bands = readRowBands(q.value(8));
            for (const RowBand& band : bands) {
                bandBytes[band.name] += band.bytes;
                bytes += band.bytes;
            }
            if (!bands.empty())
                row.bytes = bytes;
            const QDateTime start =
                rowStartTime(q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                             q.value(6).toString(), q.value(7).toString());
            // (nothing for a row no connection can have: it is not priced, and said)
            if (const std::optional<Money> charge = connectionCharge(
                    *pricing->tariff, pricing->prices.perHour, start, row.seconds, bandBytes))
                row.charge = charge->units();
            row.basis = pricing->basis();
        }
        stale.push_back(row);
    }
    return true;
}

// Writes the charges that could be computed beside their rows; false when the log does not
// take them (read only, locked), which leaves the file as it was.
bool persistCharges(const QSqlDatabase& db, std::vector<StaleCharge>& stale)
{
    QSqlDatabase log = db;
    const bool own = log.transaction(); // else in the caller's transaction
    QSqlQuery w(log);
    bool ok = w.prepare(QStringLiteral("INSERT OR REPLACE INTO rowcharge (id, seconds, charge, "
                                       "basis, bytes) VALUES (?, ?, ?, ?, ?)"));
    for (const StaleCharge& row : stale) {
        if (!ok || !row.charge)
            continue;
        w.bindValue(0, row.id);
        w.bindValue(1, row.seconds);
        w.bindValue(2, *row.charge);
        w.bindValue(3, row.basis);
        w.bindValue(4, row.bytes ? QVariant(*row.bytes) : QVariant());
        ok = w.exec();
    }
    w.finish();
    if (ok && (!own || log.commit())) {
        // What is in the file now needs no fresh charge; one that cannot be computed does.
        std::erase_if(stale, [](const StaleCharge& row) { return row.charge.has_value(); });
        return true;
    }
    if (own)
        log.rollback();
    return false;
}

} // namespace

QString EntryPricing::basis() const
{
    return tariffBody + QLatin1Char('|') +
           (prices.perHour ? QString::number(prices.perHour->units()) : QString());
}

std::optional<PriceList> PriceList::read(const QSqlDatabase& db, QString& error)
{
    PriceList list;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const auto pricing = [&](const QString& entry) -> EntryPricing& {
        EntryPricing& p = list.m_entries[entryKey(entry)];
        if (p.entry.isEmpty())
            p.entry = entry;
        return p;
    };
    // Of an entry's rows in table harga, the first written (older logs may hold several).
    if (!q.exec(QStringLiteral("SELECT entry, harga FROM harga ORDER BY rowid"))) {
        error = q.lastError().text();
        return std::nullopt;
    }
    QSet<QString> priced;
    while (q.next()) {
        const QString entry = q.value(0).toString();
        if (!priced.contains(entryKey(entry))) {
            priced.insert(entryKey(entry));
            pricing(entry).prices.perHour = storedPerHour(q.value(1), entry);
        }
    }
    if (!q.exec(QStringLiteral("SELECT entry, per_mb FROM plan ORDER BY rowid"))) {
        error = q.lastError().text();
        return std::nullopt;
    }
    while (q.next())
        if (const std::optional<Money> perMegabyte = storedPerMegabyte(q.value(1)))
            pricing(q.value(0).toString()).prices.perMegabyte = perMegabyte;
    if (!q.exec(QStringLiteral("SELECT entry, body FROM tariff ORDER BY rowid"))) {
        error = q.lastError().text();
        return std::nullopt;
    }
    while (q.next()) {
        EntryPricing& p = pricing(q.value(0).toString());
        if (p.prices.tariffed)
            continue; // the first written
        p.prices.tariffed = true;
        p.tariffBody = q.value(1).toString();
        QString why;
        p.tariff = parseTariff(p.tariffBody, why);
        if (!p.tariff)
            p.problem = why;
    }
    return list;
}

const EntryPricing* PriceList::of(const QString& entry) const
{
    const auto found = m_entries.constFind(entryKey(entry));
    return found == m_entries.constEnd() ? nullptr : &*found;
}

QString EntryPricing::problemText() const
{
    return QStringLiteral("the tariff of %1 cannot be read (%2); its rows are not priced until "
                          "it is set again")
        .arg(entry, problem);
}

bool ensurePricing(const QSqlDatabase& db, QString& error, bool persist)
{
    QSqlQuery q(db);
    for (const char* statement : tempTables)
        if (!q.exec(QString::fromLatin1(statement))) {
            error = q.lastError().text();
            return false;
        }
    const QString seen = seenNow(q);
    if (q.exec(QStringLiteral("SELECT seen FROM temp.pricingstate")) && q.next() &&
        q.value(0).toString() == seen)
        return true; // nothing changed since they were made
    q.finish();

    const std::optional<PriceList> list = PriceList::read(db, error);
    QStringList names;
    if (!list || !entryNames(db, names, error))
        return false;
    QSqlDatabase log = db;
    const bool own = log.transaction(); // in the caller's transaction otherwise
    bool ok = q.exec(QStringLiteral("DELETE FROM temp.entryprice")) &&
              q.exec(QStringLiteral("DELETE FROM temp.freshcharge")) &&
              q.prepare(QStringLiteral("INSERT OR IGNORE INTO temp.entryprice (entry, key, "
                                       "per_hour, per_mb, tariffed, basis, problem) VALUES (?, ?, "
                                       "?, ?, ?, ?, ?)"));
    for (const QString& name : std::as_const(names)) {
        if (!ok)
            break;
        const EntryPricing* pricing = list->of(name);
        const EntryPrices prices = pricing ? pricing->prices : EntryPrices{};
        q.bindValue(0, name);
        q.bindValue(1, entryKey(name));
        q.bindValue(2, prices.perHour ? QVariant(prices.perHour->units()) : QVariant());
        q.bindValue(3, prices.perMegabyte ? QVariant(prices.perMegabyte->units()) : QVariant());
        q.bindValue(4, prices.tariffed ? 1 : 0);
        q.bindValue(5, pricing && prices.tariffed ? pricing->basis() : QVariant());
        q.bindValue(6,
                    pricing && !pricing->problem.isEmpty() ? pricing->problemText() : QVariant());
        ok = q.exec();
    }
    if (own && ok)
        ok = log.commit();
    if (!ok) {
        error = (q.lastError().isValid() ? q.lastError() : log.lastError()).text();
        if (own)
            log.rollback();
        return false;
    }
    std::vector<StaleCharge> stale;
    if (!staleCharges(db, *list, stale, error))
        return false;
    if (persist && !stale.empty())
        persistCharges(db, stale); // else they are fresh for this connection alone
    const bool ownFresh = log.transaction();
    ok = q.prepare(QStringLiteral("INSERT INTO temp.freshcharge (id, charge) VALUES (?, ?)"));
    for (const StaleCharge& row : stale) {
        if (!ok)
            break;
        q.bindValue(0, row.id);
        q.bindValue(1, row.charge ? QVariant(*row.charge) : QVariant());
        ok = q.exec();
    }
    // The state is set below, once every write of this call is counted.
    ok = ok && q.exec(QStringLiteral("DELETE FROM temp.pricingstate")) &&
         q.exec(QStringLiteral("INSERT INTO temp.pricingstate (seen) VALUES (NULL)"));
    if (ownFresh && ok)
        ok = log.commit();
    if (!ok) {
        error = (q.lastError().isValid() ? q.lastError() : log.lastError()).text();
        if (ownFresh)
            log.rollback();
        return false;
    }
    const QString after = seenNow(q);
    // Writing the state itself is one more change of this connection's: counted in.
    const qint64 changes = after.section(QLatin1Char('/'), 1).toLongLong() + 1;
    return execWith(q, QStringLiteral("UPDATE temp.pricingstate SET seen = ?"),
                    {after.section(QLatin1Char('/'), 0, 0) + QLatin1Char('/') +
                     QString::number(changes)}) ||
           (error = q.lastError().text(), false);
}

void pricingChanged(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("DELETE FROM temp.pricingstate"));
}

QString pricesJoin(const QString& alias)
{
    return QStringLiteral("LEFT JOIN temp.entryprice ep ON ep.entry = %1.Entry").arg(alias);
}

QString pricesColumns()
{
    return QStringLiteral("ep.per_hour, ep.per_mb, ep.tariffed");
}

QString chargeSql(const QString& alias)
{
    // The charge priced now where the kept one is not current, else the kept one.
    return QStringLiteral("(CASE WHEN ep.tariffed THEN CASE WHEN EXISTS (SELECT 1 FROM "
                          "temp.freshcharge f WHERE f.id = %1.id) THEN (SELECT f.charge FROM "
                          "temp.freshcharge f WHERE f.id = %1.id) ELSE (SELECT c.charge FROM "
                          "rowcharge c WHERE c.id = %1.id) END END)")
        .arg(alias);
}

QString entryMatchSql(const QString& column)
{
    // The column's own collation (NOCASE) compares: the name as given, in any ASCII case, and
    // every other way the log writes the entry.
    return QStringLiteral("%1 IN (SELECT ? UNION ALL SELECT entry FROM temp.entryprice WHERE "
                          "key = ?)")
        .arg(column);
}

QVariantList entryMatchValues(const QString& entry)
{
    return {entry, entryKey(entry)};
}

EntryPrices pricesAt(const QSqlQuery& q, int first)
{
    return pricesFrom(q.value(first), q.value(first + 1), q.value(first + 2));
}

EntryPrices pricesFrom(const QVariant& perHour, const QVariant& perMegabyte,
                       const QVariant& tariffed)
{
    EntryPrices prices;
    if (!perHour.isNull())
        prices.perHour = Money::fromUnits(perHour.toLongLong());
    if (!perMegabyte.isNull())
        prices.perMegabyte = Money::fromUnits(perMegabyte.toLongLong());
    prices.tariffed = tariffed.toBool();
    return prices;
}

EntryPrices pricesOf(const QSqlDatabase& db, const QString& entry)
{
    // The prices as last made ready (a write of a row changes none of them): made ready
    // first only where they never were on this connection.
    const QString statement = QStringLiteral("SELECT per_hour, per_mb, tariffed FROM "
                                             "temp.entryprice WHERE key = ? LIMIT 1");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!execWith(q, statement, {entryKey(entry)})) {
        QString error;
        if (!ensurePricing(db, error) || !execWith(q, statement, {entryKey(entry)})) {
            qWarning("dialtally: the prices cannot be read: %s", qUtf8Printable(error));
            return {};
        }
    }
    return q.next() ? pricesAt(q, 0) : EntryPrices{};
}

QString pricingProblemOf(const QSqlDatabase& db, const QString& entry)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!execWith(q,
                  QStringLiteral("SELECT problem FROM temp.entryprice WHERE key = ? AND problem "
                                 "IS NOT NULL LIMIT 1"),
                  {entryKey(entry)}) ||
        !q.next())
        return {};
    return q.value(0).toString();
}
