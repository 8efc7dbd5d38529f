#include "money.h"

#include <cmath>
#include <cstdlib>

namespace {

// a ÷ b rounded half away from zero, for b > 0.
qint64 divideRounded(qint64 a, qint64 b)
{
    const qint64 quotient = a / b;
    const qint64 remainder = a % b;
    if (2 * std::llabs(remainder) >= b)
        return quotient + (a < 0 ? -1 : 1);
    return quotient;
}

} // namespace

std::optional<Money> Money::fromDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    qint64 whole = 0;
    int wholeDigits = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        if (++wholeDigits > 14)
            return std::nullopt; // beyond what a currency amount holds
        whole = whole * 10 + (text[i].unicode() - u'0');
    }
    qint64 fraction = 0; // in ten-thousandths
    int fractionDigits = 0;
    bool roundUp = false;
    if (i < text.size() && text[i] == u'.') {
        for (++i; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
            const int digit = text[i].unicode() - u'0';
            if (fractionDigits < 4)
                fraction = fraction * 10 + digit;
            else if (fractionDigits == 4)
                roundUp = digit >= 5;
            ++fractionDigits;
        }
    }
    if (i != text.size() || (wholeDigits == 0 && fractionDigits == 0))
        return std::nullopt;
    for (int d = fractionDigits; d < 4; ++d)
        fraction *= 10;
    const qint64 units = whole * unitsPerWhole + fraction + (roundUp ? 1 : 0);
    return Money(negative ? -units : units);
}

std::optional<Money> Money::fromStored(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const std::optional<Money> price = fromDecimal(plainDecimal(value));
    if (!price || !isPricePerHour(*price))
        return std::nullopt;
    return price;
}

qint64 Money::cents() const
{
    return divideRounded(m_units, unitsPerWhole / 100);
}

QString Money::plain() const
{
    const qint64 c = cents();
    const qint64 hundredths = std::llabs(c) % 100;
    return QStringLiteral("%1%2.%3%4")
        .arg(c < 0 ? QStringLiteral("-") : QString())
        .arg(std::llabs(c) / 100)
        .arg(hundredths / 10)
        .arg(hundredths % 10);
}

QString Money::display(const QLocale& locale) const
{
    const qint64 c = cents();
    QLocale grouped = locale;
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    const qint64 whole = std::llabs(c) / 100;
    const qint64 hundredths = std::llabs(c) % 100;
    // The cents in the locale's own digits too, never ASCII beside another script.
    QString text = grouped.toString(whole) + grouped.decimalPoint() +
                   (hundredths < 10 ? grouped.zeroDigit() : QString()) +
                   grouped.toString(hundredths);
    return c < 0 ? grouped.negativeSign() + text : text;
}

void CostSum::add(qint64 seconds, Money perHour)
{
    // seconds × units ÷ 3600 without overflow for any real price and time: the whole hours
    // times the price, then the rest of an hour exactly as a remainder.
    const qint64 hours = seconds / 3600;
    const qint64 rest = seconds % 3600;
    const qint64 restUnits = rest * perHour.units();
    m_units += hours * perHour.units() + restUnits / 3600;
    m_remainder += (restUnits % 3600) * (parts / 3600);
    carry();
}

void CostSum::add(Money amount)
{
    m_units += amount.units();
}

void CostSum::addVolume(qint64 bytes, Money perMegabyte)
{
    const qint64 megabytes = bytes / 1'000'000;
    const qint64 restUnits = (bytes % 1'000'000) * perMegabyte.units();
    m_units += megabytes * perMegabyte.units() + restUnits / 1'000'000;
    m_remainder += (restUnits % 1'000'000) * (parts / 1'000'000);
    carry();
}

void CostSum::add(const CostSum& other)
{
    m_units += other.m_units;
    m_remainder += other.m_remainder;
    carry();
}

void CostSum::carry()
{
    m_units += m_remainder / parts;
    m_remainder %= parts;
}

Money CostSum::total() const
{
    // Rounded as one number: the remainder may have the other sign than the whole part.
    qint64 units = m_units, remainder = m_remainder;
    if (units > 0 && remainder < 0) {
        --units;
        remainder += parts;
    } else if (units < 0 && remainder > 0) {
        ++units;
        remainder -= parts;
    }
    if (2 * std::llabs(remainder) >= parts)
        units += remainder < 0 ? -1 : 1;
    return Money::fromUnits(units);
}

QString plainDecimal(double value)
{
    // The shortest digits that read back as the same number, written without an exponent.
    QString text = QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
    text.remove(QLatin1Char(','));
    return text;
}
