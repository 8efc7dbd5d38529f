#pragma once
// An entry's cost per hour, by one rule wherever a cost is counted: of table harga's rows for
// the entry (names in any case, entryname.h), the one written first (the lowest rowid). A log
// written by an older program or another tool may hold several; the price dialog shows and
// saves that one and removes the others. What rows cost reads it through the price book
// (pricebook.h).

#include "money.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>

// The SQL expression of the price of the entry that entryExpression names (a column such as
// "a.Entry", or a bound "?"): the stored REAL, or NULL without a price.
QString entryPriceSql(const QString& entryExpression);

// The entry's price as stored (null without one, or when the log cannot be read).
QVariant storedEntryPrice(const QSqlDatabase& db, const QString& entry);
// The same as money; nothing without a price or for one the program would not take.
std::optional<Money> entryPricePerHour(const QSqlDatabase& db, const QString& entry);

// Sets the entry's price to cost (a plain decimal number as text) in its one row: the first
// row updated and every other row of the entry removed, or a row inserted where there is none;
// all or nothing. false, with the reason in error, when the log does not take it.
bool setEntryPrice(const QSqlDatabase& db, const QString& entry, const QString& cost,
                   QString& error);

namespace PriceLimits {
// 99,999.9999 per MB: a period's volume cost stays exact up to any traffic the log can hold.
constexpr qint64 maxPerMegabyteUnits = 999'999'999;
} // namespace PriceLimits

// A price per MB as table plan keeps it (ten-thousandths); nothing for null or one the
// program would not take.
std::optional<Money> storedPerMegabyte(const QVariant& units);
