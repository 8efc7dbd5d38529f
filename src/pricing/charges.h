#pragma once
// Entries billed by a tariff (table tariff, its text as the user wrote it) and each of their
// rows' charge for its time (table rowcharge: the charge in ten-thousandths, and the seconds,
// the tariff and cost per hour, and the bytes by band it was computed for). The poll charges
// the row it writes; every other row is charged by the price book (pricebook.h) when it is
// listed, written beside the row where the log may be written, else for that listing alone.

#include "money.h"
#include "tariff.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

// When a row's connection began, in local time: its kept start, else its date and time texts;
// invalid when neither can be read.
QDateTime rowStartTime(const QString& started, const QString& tanggal, const QString& waktu,
                       const QString& bulan, const QString& tahun);

// A row's seconds and bytes in one band of its connection (table rowband; an empty name for
// the moments no band holds).
struct RowBand {
    QString name;
    qint64 seconds = 0, bytes = 0;
};
// SQL: the bands of the row of log "a" as one column, and that column read back.
QString rowBandsSql();
std::vector<RowBand> readRowBands(const QVariant& column);

// The entry's tariff (in any case); nothing without one, or one the program cannot read.
std::optional<Tariff> entryTariff(const QSqlDatabase& db, const QString& entry);

// Sets the entry's tariff (nothing: removes it) and charges every row of the entry anew, all
// or nothing. false, with the reason, when the log does not take it.
bool setEntryTariff(const QSqlDatabase& db, const QString& entry,
                    const std::optional<Tariff>& tariff, QString& error);

// Charges the rows of entries with a tariff whose charge is not current, in the log, and drops
// the charges and bands of rows gone for good.
bool refreshCharges(const QSqlDatabase& db, QString& error);
