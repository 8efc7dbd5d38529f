#pragma once
// Every entry's prices, read by one reader for every surface: its cost per hour (table harga:
// its first row), its plan's price per MB (table plan) and its tariff (table tariff), each
// found by the entry's name whatever the case of its letters (entryname.h).
//
// Beside the log, for the statements of one connection, in temporary tables the file never
// holds (so that a log opened read-only is priced as well):
//   entryprice (entry, key, per_hour, per_mb, tariffed, basis, problem): each way the log, its
//     prices, plans and tariffs write a name, with that entry's prices (money in
//     ten-thousandths) and why its tariff cannot be read;
//   freshcharge (id, charge): the rows of entries billed by a tariff whose charge kept beside
//     them (table rowcharge) is not current, priced now: null where the tariff cannot be
//     read. A charge is current while the row's seconds, its bytes by band, the tariff's text
//     and the cost per hour are those it was computed for.
// ensurePricing() sets them up, again only when the log changed since; every statement that
// prices rows then joins the prices (pricesJoin), reads the row's current charge (chargeSql)
// and hands what it sums to addCost (cost.h).

#include "cost.h"
#include "tariff.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

// One entry's prices as read.
struct EntryPricing {
    QString entry; // as the first table that prices it writes it
    EntryPrices prices;
    std::optional<Tariff> tariff; // where its tariff can be read
    QString tariffBody;           // its tariff as kept (empty: none)
    QString problem;              // why its tariff cannot be read
    // What a row's charge is computed from: the tariff as kept and the cost per hour.
    QString basis() const;
    // The problem as said to the user, with the entry.
    QString problemText() const;
};

class PriceList {
public:
    // The prices of every entry that has any; nothing, with why, when the log cannot be read.
    static std::optional<PriceList> read(const QSqlDatabase& db, QString& error);
    // The prices of entry (in any case), or null without any.
    const EntryPricing* of(const QString& entry) const;
    const QHash<QString, EntryPricing>& entries() const { return m_entries; }

private:
    QHash<QString, EntryPricing> m_entries; // by entryKey
};

// Makes the prices and the current charges ready beside the log for db's connection. Where
// the connection may write and persist is true, charges found out of date are also written
// to table rowcharge. False, with why, when the log cannot be read.
bool ensurePricing(const QSqlDatabase& db, QString& error, bool persist = false);
// Forgets what ensurePricing() set up, so that its next call reads everything again (a price,
// plan or tariff was just written on this connection).
void pricingChanged(const QSqlDatabase& db);

// SQL: the entry's prices beside each row of log alias (columns pricesColumns()), its
// tariff's current charge (null for an entry without one), and a condition that picks the
// rows of one entry in any case (values: entryMatchValues).
QString pricesJoin(const QString& alias);
QString pricesColumns();
QString chargeSql(const QString& alias);
QString entryMatchSql(const QString& column);
QVariantList entryMatchValues(const QString& entry);
// The prices read from pricesColumns() at column first of q, or from their three values.
EntryPrices pricesAt(const QSqlQuery& q, int first);
EntryPrices pricesFrom(const QVariant& perHour, const QVariant& perMegabyte,
                       const QVariant& tariffed);
// The prices of one entry as ensurePricing() set them up (none: no prices), and why its
// tariff cannot be read (empty: it can, or it has none).
EntryPrices pricesOf(const QSqlDatabase& db, const QString& entry);
QString pricingProblemOf(const QSqlDatabase& db, const QString& entry);
