/*
 * Reads and writes each entry's cost per hour in table harga, where the row with the lowest rowid
 * of a name counts. Lookups and writes first find how harga already spells the entry, so names
 * that differ in case reach one row. setEntryPrice updates, inserts and prunes in one transaction,
 * and storedPerMegabyte turns a stored unit count into a price within limits.
 */
#include "entryprice.h"

#include "entryname.h"
#include "sqlrun.h"

#include <QSqlError>
#include <QSqlQuery>

QString entryPriceSql(const QString& entryExpression)
{
    // The index on harga's entry orders each name's rows by rowid: one seek, no sorting.
    return QStringLiteral("(SELECT hp.harga FROM harga hp WHERE hp.entry = %1 "
                          "ORDER BY hp.rowid LIMIT 1)")
        .arg(entryExpression);
}

// Gives a null value when harga cannot be read or holds no row for the entry; storedSpelling's
// error is dropped here.
QVariant storedEntryPrice(const QSqlDatabase& db, const QString& entry)
{
    QString error;
    const QString stored = storedSpelling(db, QStringLiteral("harga"), entry, error);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (stored.isEmpty() ||
        !execWith(q, QStringLiteral("SELECT ") + entryPriceSql(QStringLiteral("?")), {stored}) ||
        !q.next())
        return {};
    return q.value(0);
}

std::optional<Money> entryPricePerHour(const QSqlDatabase& db, const QString& entry)
{
    const QVariant stored = storedEntryPrice(db, entry);
    if (stored.isNull())
        return std::nullopt;
    return Money::fromStored(stored.toDouble());
}

bool setEntryPrice(const QSqlDatabase& db, const QString& given, const QString& cost,
                   QString& error)
{
    // One entry, one price, whatever the case it is typed in: kept under the name it has.
    const QString entry = storedSpelling(db, QStringLiteral("harga"), given, error);
    if (entry.isEmpty())
        return false;
    QSqlDatabase log = db;
    QSqlQuery q(log);
    bool ok = log.transaction() &&
              execWith(q,
                       QStringLiteral("SELECT rowid FROM harga WHERE entry = ? ORDER BY rowid "
                                      "LIMIT 1"),
                       {entry});
    // When a row exists, its first row takes the price and the spelling's other rows are deleted,
    // so one row remains; otherwise a new row is inserted.
    if (ok && q.next()) {
        const QVariant first = q.value(0);
        ok = execWith(q, QStringLiteral("UPDATE harga SET harga = ? WHERE rowid = ?"),
                      {cost, first}) &&
             execWith(q, QStringLiteral("DELETE FROM harga WHERE entry = ? AND rowid <> ?"),
                      {entry, first});
    } else if (ok) {
        ok = execWith(q, QStringLiteral("INSERT INTO harga (entry, harga) VALUES (?, ?)"),
                      {entry, cost});
    }
    if (ok && log.commit())
        return true;
    // The query's error is preferred, else the connection's (a failed begin or commit), with
    // whitespace collapsed.
    error = (q.lastError().isValid() ? q.lastError() : log.lastError()).text().simplified();
    log.rollback();
    return false;
}

std::optional<Money> storedPerMegabyte(const QVariant& units)
{
    if (units.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 value = units.toLongLong(&ok);
    // A null, non-integer, negative or over-limit value gives no price, while 0 stays a valid
    // price of nothing.
    if (!ok || value < 0 || value > PriceLimits::maxPerMegabyteUnits)
        return std::nullopt;
    return Money::fromUnits(value);
}
