#pragma once
// Amounts of money as the log keeps them: whole ten-thousandths of the currency (four
// decimals), never binary floating point. Every cost shown is rounded half away from zero to
// two decimals, in one place.

#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

class Money {
public:
    static constexpr qint64 unitsPerWhole = 10000;
    // The highest cost per hour: 99,999,999.9999. Every price up to it is stored exactly in
    // the log's REAL column (twelve digits), and the total of any price over a thousand years
    // of connections still fits.
    static constexpr qint64 maxPerHourUnits = 999'999'999'999;
    static constexpr bool isPricePerHour(Money m)
    {
        return m.m_units >= 0 && m.m_units <= maxPerHourUnits;
    }

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units) { return Money(units); }
    // A plain decimal such as "12345.98", "-0.5" or ".25" (no exponent, no separators); more
    // than four decimals are rounded half away from zero. Nothing for anything else.
    static std::optional<Money> fromDecimal(QStringView text);
    // A price as the log stores it (a REAL column), taken as the decimal it was typed as;
    // nothing for one outside the prices the program takes (written by another program).
    static std::optional<Money> fromStored(double value);

    constexpr qint64 units() const { return m_units; }
    // Rounded half away from zero to whole hundredths.
    qint64 cents() const;
    // "###,##0.00": the locale's digit grouping, decimal separator and digits, two decimals.
    QString display(const QLocale& locale) const;
    // "-0.05", "12345.60": two decimals, no grouping, ASCII digits, whatever the locale (for a
    // spreadsheet or a file).
    QString plain() const;

    friend constexpr bool operator==(Money a, Money b) { return a.m_units == b.m_units; }

private:
    constexpr explicit Money(qint64 units)
        : m_units(units)
    {}
    qint64 m_units = 0;
};

// The cost of connections: seconds × cost per hour ÷ 3600 for each, and where a price per MB
// is set, bytes × price per MB ÷ 1,000,000, all summed exactly, the sum then rounded half away
// from zero to a whole ten-thousandth.
class CostSum {
public:
    void add(qint64 seconds, Money perHour);
    void add(Money amount); // an amount already computed (a tariff's charge)
    void addVolume(qint64 bytes, Money perMegabyte);
    void add(const CostSum& other);
    Money total() const;

    // A remainder is kept in this many parts of one ten-thousandth: a multiple of both the
    // seconds of an hour and the bytes of a megabyte.
    static constexpr qint64 parts = 9'000'000;

private:
    void carry();
    qint64 m_units = 0;     // whole ten-thousandths so far
    qint64 m_remainder = 0; // and this many parts of one more
};

// A stored number written out in plain decimal notation, as it was typed ("0.00001", never
// "1e-05").
QString plainDecimal(double value);
