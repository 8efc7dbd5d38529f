#pragma once
// Entries billed by a tariff (table tariff, its text as the user wrote it) and each of their
// rows' charge for its time (table rowcharge: the charge in ten-thousandths and the seconds it
// was computed for). Every row of an entry with a tariff has its charge: written with the row
// at each poll, for all the entry's rows when its tariff is set, and for rows that came
// otherwise (another copy, a restore, the shared log) by refreshCharges(). Every surface then
// prices those rows by their charge, never by seconds × the cost per hour.

#include "money.h"
#include "tariff.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <optional>
#include <vector>

// SQL: whether the entry that entryExpression names has a tariff; and the row's charge in
// ten-thousandths (null where it has none).
QString tariffedSql(const QString& entryExpression);
QString chargeSql(const QString& idExpression, const QString& entryExpression);
// SQL: what a row's charge was computed from (the tariff's text and the cost per hour): a
// charge kept for another is computed again.
QString chargeBasisSql(const QString& entryExpression);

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

// The entry's tariff; nothing without one (or one the program cannot read).
std::optional<Tariff> entryTariff(const QSqlDatabase& db, const QString& entry);

// Sets the entry's tariff (nothing: removes it) and charges every row of the entry anew, all
// or nothing. false, with the reason, when the log does not take it.
bool setEntryTariff(const QSqlDatabase& db, const QString& entry,
                    const std::optional<Tariff>& tariff, QString& error);

// Charges the rows of entries with a tariff that have no charge, or one for other seconds.
bool refreshCharges(const QSqlDatabase& db, QString& error);

// The tariffs read once and kept while their text is the same: what the poll uses to charge
// the row it writes, for the cost of one indexed read.
class TariffBook {
public:
    struct Priced {
        Tariff tariff;
        std::optional<Money> perHour;
        QString basis; // as chargeBasisSql() gives it
    };
    // The entry's tariff and cost per hour, as the log holds them now; nothing without one.
    std::optional<Priced> find(const QSqlDatabase& db, const QString& entry);
    // The same from a run of statement() (the entry bound), for a caller that keeps it
    // prepared.
    static QString statement();
    std::optional<Priced> read(QSqlQuery& q);

private:
    QHash<QString, Tariff> m_parsed; // by text
};
