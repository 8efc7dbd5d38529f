#pragma once
// How a provider bills a connection of one phone-book entry: time bands (days of the week or
// holidays, a time of day that may cross midnight, a price per hour), a charging unit, a fee
// and a minimum charge per connection.
//
// A connection is charged per started unit: unit k begins k units after the connection began
// and is priced whole at the band in force at that local moment (the first band listed that
// holds it; on a holiday only bands for holidays hold, where there are any); a moment no band
// holds is priced at the entry's cost per hour. The units are summed exactly, rounded once to
// a ten-thousandth, the fee is added, and the charge is at least the minimum.

#include "money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

struct TariffBand {
    enum Day : quint8 { Monday = 1, Sunday = 1 << 6, Holiday = 1 << 7 };
    QString name;
    quint8 days = 0;      // bit 0 Monday ... bit 6 Sunday, bit 7 holidays
    int from = 0, to = 0; // seconds of the day; to before from crosses midnight, equal: all day
    Money perHour;
    // For the bytes carried in the band (kept by band beside each row), on top of the plan's
    // price per MB; bands of one name have one.
    std::optional<Money> perMegabyte;

    bool holdsTime(int secondOfDay) const;
    bool operator==(const TariffBand&) const = default;
};

struct Tariff {
    static constexpr int maxUnitSeconds = 86400;
    // The longest connection priced: ten years online at once is more than any connection (a
    // row that says more was not written by one), and pricing it stays quick.
    static constexpr qint64 mostPricedSeconds = 10LL * 366 * 86400;
    QList<TariffBand> bands;
    QList<QDate> holidays;
    int unitSeconds = 1;
    Money fee;
    Money minimum;

    // Nothing that differs from seconds × the entry's cost per hour.
    bool isPlain() const;
    // The band in force at the local moment: its index, or -1 when the entry's price applies.
    int bandAt(const QDateTime& moment) const;
    // Its name; noBand() where no band holds the moment. Bands of one name count as one.
    QString bandNameAt(const QDateTime& moment) const;
    // The name the moments no band holds are kept under: empty, and never a null text, which
    // the log would store as NULL.
    static QString noBand() { return QStringLiteral(""); }
    bool operator==(const Tariff&) const = default;
};

// The text a user writes (the README's "Tariffs"): one setting a line, "#" begins a comment.
//   unit SECONDS          the charging unit (1 unless said)
//   fee AMOUNT            per connection
//   minimum AMOUNT        per connection
//   holiday YYYY-MM-DD    a day priced by the bands for holidays
//   band NAME DAYS HH:MM-HH:MM PRICE_PER_HOUR [PRICE_PER_MB]
// DAYS: mon..sun, ranges (mon-fri), "all", "holiday", joined by commas.
// A tariff the user types (typed) is also refused where a setting is given twice (one would
// be lost) or holidays are listed without a band for holidays (they would price nothing
// apart); a stored tariff is read as it was kept.
std::optional<Tariff> parseTariff(const QString& text, QString& error, bool typed = false);
// Whether the text sets anything (a line that is not empty nor a comment).
bool tariffHasSettings(const QString& text);
// The same text back: parseTariff(tariffText(t)) == t.
QString tariffText(const Tariff& tariff);
// One of the connection's settings (unit, fee or minimum) from its value, as the text writes
// it; an empty value sets it back (1 second, nothing). false, with why, for a wrong value.
bool setTariffField(Tariff& tariff, const QString& name, const QString& value, QString& error);

// The tariff as a window shows it: each setting as typed, and each band's name, days, start,
// end, price per hour and price per MB (empty: none).
struct TariffTexts {
    QString unit, fee, minimum;
    QString holidays; // dates separated by commas or spaces
    QList<QStringList> bands;
    bool operator==(const TariffTexts&) const = default;
};
TariffTexts tariffTexts(const Tariff& tariff);
// The tariff the texts give (empty ones are the defaults; a band of empty cells is left out);
// nothing, with why (naming the field or band), for a wrong one.
std::optional<Tariff> tariffFromTexts(const TariffTexts& texts, QString& error);

// Each of a connection's seconds belongs to the band in force at that local moment: the
// seconds of each band, by name (Tariff::noBand(): no band's); none for seconds below zero or
// beyond Tariff::mostPricedSeconds.
QMap<QString, qint64> secondsByBand(const Tariff& tariff, const QDateTime& start, qint64 seconds);

// What the connection that began at start (local time) and lasted seconds is charged; moments
// no band holds are priced at perHour (none: nothing). The bytes it carried in each band (by
// name) add the band's price per MB, where it has one, before the one rounding. Its cost grows
// with the days the connection spans (a few microseconds a day), never with its units.
// Nothing for seconds below zero or beyond Tariff::mostPricedSeconds: no connection's.
std::optional<Money> connectionCharge(const Tariff& tariff, std::optional<Money> perHour,
                                      const QDateTime& start, qint64 seconds,
                                      const QMap<QString, qint64>& bytesByBand = {});
