// One unit on purpose: a tariff's text, its checks and the charge it makes of a connection
// are one language; reading and pricing are kept beside each other.
#include "tariff.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <algorithm>

namespace {

constexpr int secondsPerDay = 86400;
// The index of each name is its bit in TariffBand::days and also QDate::dayOfWeek() minus one, as
// bandAt uses it.
const char* const dayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// The match is exact and case-sensitive, so callers lowercase the name first.
int dayIndex(QStringView name)
{
    for (int i = 0; i < 7; ++i)
        if (name == QLatin1String(dayNames[i]))
            return i;
    return -1;
}

// "mon-fri,sun", "all", "holiday": the days' bits; 0 for anything else.
quint8 parseDays(const QString& text)
{
    quint8 days = 0;
    // Empty parts are kept, so "mon,,tue" or a trailing comma yields an empty part that dayIndex
    // refuses, and the whole text then gives 0.
    for (const QString& part : text.toLower().split(QLatin1Char(','))) {
        if (part == QLatin1String("all")) {
            // Bits 0 to 6 are Monday to Sunday. The holiday bit is left clear.
            days |= 0x7f;
            continue;
        }
        if (part == QLatin1String("holiday")) {
            days |= TariffBand::Holiday;
            continue;
        }
        const QStringList range = part.split(QLatin1Char('-'));
        const int first = dayIndex(range.first());
        const int last = range.size() == 2 ? dayIndex(range.last()) : first;
        // "mon-tue-wed" has three parts and is refused. One bad part makes the whole text 0, so
        // parseTariff reports it rather than keeping the other days.
        if (range.size() > 2 || first < 0 || last < 0)
            return 0;
        // A range may wrap past Sunday ("fri-mon").
        for (int d = first;; d = (d + 1) % 7) {
            // "fri-mon" sets bits 4, 5 and 6, then 0, and stops there. A range with equal ends,
            // such as "tue-tue", sets one day.
            days |= quint8(1u << d);
            if (d == last)
                break;
        }
    }
    return days;
}

// Writes the days back in a form parseDays reads to the same bits: "all", or each run of
// consecutive days as one part, then "holiday". Monday to Friday gives "mon-fri", and Monday with
// Wednesday gives "mon,wed".
QString daysText(quint8 days)
{
    QStringList parts;
    if ((days & 0x7f) == 0x7f)
        parts << QStringLiteral("all");
    else
        for (int d = 0; d < 7;) {
            if (!(days & (1u << d))) {
                ++d;
                continue;
            }
            int last = d;
            // A run stops at Sunday, so the days of "fri-mon" come back as "mon,fri-sun", which
            // holds the same bits.
            while (last + 1 < 7 && (days & (1u << (last + 1))))
                ++last;
            parts << (last == d ? QLatin1String(dayNames[d])
                                : QLatin1String(dayNames[d]) + QLatin1Char('-') +
                                      QLatin1String(dayNames[last]));
            d = last + 1;
        }
    if (days & TariffBand::Holiday)
        parts << QStringLiteral("holiday");
    return parts.join(QLatin1Char(','));
}

// "08:00", "22:30:15", and "24:00" as the end of a day: seconds of the day, -1 otherwise.
int parseClock(const QString& text, bool endOfDay)
{
    // Each field needs exactly two digits, so "8:00" is refused.
    static const QRegularExpression clock(QStringLiteral("^(\\d\\d):(\\d\\d)(?::(\\d\\d))?$"));
    const QRegularExpressionMatch m = clock.match(text);
    if (!m.hasMatch())
        return -1;
    // Without a seconds field, captured(3) is empty and toInt gives 0.
    const int h = m.captured(1).toInt(), min = m.captured(2).toInt(), s = m.captured(3).toInt();
    // Only the end of a band may be "24:00". As a start it fails the check below.
    if (endOfDay && h == 24 && min == 0 && s == 0)
        return secondsPerDay;
    if (h > 23 || min > 59 || s > 59)
        return -1;
    // "22:30:15" gives 22·3600 + 30·60 + 15 = 81015.
    return h * 3600 + min * 60 + s;
}

// 86400 gives "24:00". Seconds are written only when they are not zero, so 28800 is "08:00".
QString clockText(int seconds)
{
    QString text = QStringLiteral("%1:%2")
                       .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                       .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
    if (seconds % 60)
        text += QStringLiteral(":%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return text;
}

// An amount with its four decimals, the trailing zeros past two left out: "0.10", "1.2345".
QString amountText(Money amount)
{
    const qint64 units = amount.units();
    // The sign is written apart from the magnitude, so a negative amount with a zero whole part
    // keeps its minus sign.
    QString text = QStringLiteral("%1%2.%3")
                       .arg(units < 0 ? QStringLiteral("-") : QString())
                       .arg(std::llabs(units) / Money::unitsPerWhole)
                       .arg(std::llabs(units) % Money::unitsPerWhole, 4, 10, QLatin1Char('0'));
    // Zeros are chopped while more than two digits follow the point. The fraction padded to
    // "0.1000" becomes "0.10".
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
        text.chop(1);
    return text;
}

std::optional<Money> parseAmount(const QString& text)
{
    const std::optional<Money> amount = Money::fromDecimal(text);
    // Used for fees, minimums and prices per MB as well, so each of them must also pass
    // isPricePerHour.
    if (!amount || !Money::isPricePerHour(*amount))
        return std::nullopt;
    return amount;
}

} // namespace

bool TariffBand::holdsTime(int secondOfDay) const
{
    // Equal ends, or 00:00 to 24:00, hold every second of the day.
    if (from == to || (from == 0 && to == secondsPerDay))
        return true;
    // The window is half-open: 08:00-18:00 holds 08:00:00 but not 18:00:00.
    if (from < to)
        return secondOfDay >= from && secondOfDay < to;
    // The window crosses midnight. For 22:00-06:00 (79200 and 21600), 23:00 (82800) and 05:00
    // (18000) are held, and 06:00 is not.
    return secondOfDay >= from || secondOfDay < to;
}

bool Tariff::isPlain() const
{
    // Holidays are not checked, because without bands they price nothing differently.
    return bands.isEmpty() && unitSeconds == 1 && fee.units() == 0 && minimum.units() == 0;
}

int Tariff::bandAt(const QDateTime& moment) const
{
    const QDate day = moment.date();
    // The moment's own wall time is used, cut to whole seconds, so callers pass local time.
    const int second = moment.time().msecsSinceStartOfDay() / 1000;
    const quint8 dayBit = quint8(1u << (day.dayOfWeek() - 1));
    // On a listed holiday, only bands with the holiday bit are considered, first in list order.
    if (holidays.contains(day)) {
        bool any = false;
        for (qsizetype i = 0; i < bands.size(); ++i)
            if (bands[i].days & TariffBand::Holiday) {
                any = true;
                if (bands[i].holdsTime(second))
                    return int(i);
            }
        // Bands for holidays exist but none holds this second: the entry's price applies, and the
        // weekday bands are not consulted. With no band for holidays, the day is priced as its
        // weekday.
        if (any)
            return -1;
    }
    for (qsizetype i = 0; i < bands.size(); ++i)
        if ((bands[i].days & dayBit) && bands[i].holdsTime(second))
            return int(i);
    return -1;
}

QString Tariff::bandNameAt(const QDateTime& moment) const
{
    // Converted to local time, because band windows are wall-clock times.
    const int band = bandAt(moment.toLocalTime());
    return band >= 0 ? bands[band].name : noBand();
}

// Reads line by line. Text after '#' is dropped, words are split on whitespace, and keys are
// case-insensitive. Without typed, a later setting overwrites an earlier one. Every error begins
// "line N: " with a 1-based N, and setTariffField and tariffFromTexts cut or map that prefix.
std::optional<Tariff> parseTariff(const QString& text, QString& error, bool typed)
{
    Tariff tariff;
    // Holds the last line each key was seen on, which the duplicate message quotes.
    QMap<QString, qsizetype> setOn; // the line each setting was given on
    qsizetype firstHoliday = -1;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (const qsizetype hash = line.indexOf(QLatin1Char('#')); hash >= 0)
            line.truncate(hash);
        const QStringList words = line.split(space, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString key = words.first().toLower();
        auto fail = [&](const QString& why) {
            error = QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            return std::nullopt;
        };
        const bool band = key == QLatin1String("band");
        // This word count is checked before the key is known, so an unknown key given with extra
        // words is reported as taking one value.
        if (band ? words.size() != 5 && words.size() != 6 : words.size() != 2)
            return fail(band ? QStringLiteral("a band is: band NAME DAYS HH:MM-HH:MM PRICE "
                                              "[PRICE_PER_MB]")
                             : QStringLiteral("\"%1\" takes one value").arg(words.first()));
        // Bands and holidays may repeat. Any other setting given twice is refused only for typed
        // text.
        if (typed && key != QLatin1String("band") && key != QLatin1String("holiday") &&
            setOn.contains(key))
            return fail(QStringLiteral("%1 is given twice (line %2 gives it too)")
                            .arg(key)
                            .arg(setOn.value(key) + 1));
        setOn.insert(key, n);
        if (key == QLatin1String("holiday") && firstHoliday < 0)
            firstHoliday = n;
        if (key == QLatin1String("unit")) {
            bool ok = false;
            const int unit = words[1].toInt(&ok);
            // From 1 second up to 86400 seconds, one day.
            if (!ok || unit < 1 || unit > Tariff::maxUnitSeconds)
                return fail(QStringLiteral("the unit is a number of seconds from 1 to %1")
                                .arg(Tariff::maxUnitSeconds));
            tariff.unitSeconds = unit;
        } else if (key == QLatin1String("fee") || key == QLatin1String("minimum")) {
            const std::optional<Money> amount = parseAmount(words[1]);
            if (!amount)
                return fail(QStringLiteral("\"%1\" is not an amount").arg(words[1]));
            (key == QLatin1String("fee") ? tariff.fee : tariff.minimum) = *amount;
        } else if (key == QLatin1String("holiday")) {
            const QDate day = QDate::fromString(words[1], Qt::ISODate);
            // The length check refuses any text that is not exactly ten characters, even one that
            // Qt reads as a date.
            if (!day.isValid() || words[1].size() != 10)
                return fail(QStringLiteral("\"%1\" is not a date (YYYY-MM-DD)").arg(words[1]));
            // A repeated holiday is kept once.
            if (!tariff.holidays.contains(day))
                tariff.holidays.append(day);
        } else if (key == QLatin1String("band")) {
            TariffBand band;
            band.name = words[1];
            band.days = parseDays(words[2]);
            if (!band.days)
                return fail(QStringLiteral("\"%1\" are not days (mon-fri,sun, all, holiday)")
                                .arg(words[2]));
            const QStringList window = words[3].split(QLatin1Char('-'));
            // The start is read without the 24:00 allowance, so only the end can be 24:00.
            band.from = window.size() == 2 ? parseClock(window[0], false) : -1;
            band.to = window.size() == 2 ? parseClock(window[1], true) : -1;
            if (band.from < 0 || band.to < 0)
                return fail(
                    QStringLiteral("\"%1\" is not a time of day (HH:MM-HH:MM)").arg(words[3]));
            const std::optional<Money> price = parseAmount(words[4]);
            if (!price)
                return fail(QStringLiteral("\"%1\" is not a price per hour").arg(words[4]));
            band.perHour = *price;
            if (words.size() == 6) {
                // Without a sixth word, perMegabyte stays empty. The name check below compares the
                // optional values, so a band with no price per MB and a same-named band with one
                // also clash.
                band.perMegabyte = parseAmount(words[5]);
                if (!band.perMegabyte)
                    return fail(QStringLiteral("\"%1\" is not a price per MB").arg(words[5]));
            }
            // The bytes are kept by the band's name: one name, one price per MB.
            for (const TariffBand& other : std::as_const(tariff.bands))
                if (other.name == band.name && other.perMegabyte != band.perMegabyte)
                    return fail(QStringLiteral("the bands named %1 have one price per MB, or "
                                               "none")
                                    .arg(band.name));
            tariff.bands.append(band);
        } else {
            return fail(QStringLiteral("\"%1\" is not a setting (unit, fee, minimum, holiday, "
                                       "band)")
                            .arg(words.first()));
        }
    }
    // The error names the first holiday line, though any holiday line would do.
    if (typed && firstHoliday >= 0 &&
        std::none_of(tariff.bands.cbegin(), tariff.bands.cend(),
                     [](const TariffBand& band) { return band.days & TariffBand::Holiday; })) {
        error = QStringLiteral("line %1: a holiday is priced by the bands for holidays, and no "
                               "band has \"holiday\" in its days")
                    .arg(firstHoliday + 1);
        return std::nullopt;
    }
    // Sorted so that texts listing the same days in different orders give equal tariffs, and
    // tariffText writes them in date order.
    std::sort(tariff.holidays.begin(), tariff.holidays.end());
    return tariff;
}

bool tariffHasSettings(const QString& text)
{
    // Uses the same rule as parseTariff, where anything after '#' is a comment. Whether the
    // settings are valid is not checked.
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.section(QLatin1Char('#'), 0, 0).trimmed().isEmpty())
            return true;
    return false;
}

bool setTariffField(Tariff& tariff, const QString& name, const QString& value, QString& error)
{
    const QString key = name.trimmed().toLower();
    if (key != QLatin1String("unit") && key != QLatin1String("fee") &&
        key != QLatin1String("minimum")) {
        error = QStringLiteral("\"%1\" is not a setting of a connection (unit, fee, minimum)")
                    .arg(name);
        return false;
    }
    // An empty value restores the default: a 1-second unit, or a fee or minimum of zero.
    if (value.isEmpty()) {
        if (key == QLatin1String("unit"))
            tariff.unitSeconds = 1;
        else
            (key == QLatin1String("fee") ? tariff.fee : tariff.minimum) = Money();
        return true;
    }
    QString why;
    // The value goes through parseTariff as a one-line text, so it meets the same checks. "fee 1
    // 2" fails there because it has three words.
    const std::optional<Tariff> one = parseTariff(key + QLatin1Char(' ') + value, why);
    if (!one || value.contains(QLatin1Char('#')) || value.contains(QLatin1Char('\n'))) {
        error = QStringLiteral("%1=%2: %3")
                    .arg(key, value, why.isEmpty() ? QStringLiteral("not a value") : why.mid(8));
        return false;
    }
    if (key == QLatin1String("unit"))
        tariff.unitSeconds = one->unitSeconds;
    else if (key == QLatin1String("fee"))
        tariff.fee = one->fee;
    else
        tariff.minimum = one->minimum;
    return true;
}

QString tariffText(const Tariff& tariff)
{
    QString text;
    // The unit, fee and minimum are written even at their defaults. Holidays and bands follow in
    // stored order.
    text += QStringLiteral("unit %1\n").arg(tariff.unitSeconds);
    text += QStringLiteral("fee %1\n").arg(amountText(tariff.fee));
    text += QStringLiteral("minimum %1\n").arg(amountText(tariff.minimum));
    for (const QDate& day : tariff.holidays)
        text += QStringLiteral("holiday %1\n").arg(day.toString(Qt::ISODate));
    for (const TariffBand& band : tariff.bands)
        text += QStringLiteral("band %1 %2 %3-%4 %5%6\n")
                    .arg(band.name, daysText(band.days), clockText(band.from), clockText(band.to),
                         amountText(band.perHour),
                         band.perMegabyte ? QLatin1Char(' ') + amountText(*band.perMegabyte)
                                          : QString());
    return text;
}

TariffTexts tariffTexts(const Tariff& tariff)
{
    TariffTexts texts;
    // Default settings stay empty, so the window shows blanks for them.
    if (tariff.unitSeconds != 1)
        texts.unit = QString::number(tariff.unitSeconds);
    if (tariff.fee.units() != 0)
        texts.fee = amountText(tariff.fee);
    if (tariff.minimum.units() != 0)
        texts.minimum = amountText(tariff.minimum);
    QStringList days;
    for (const QDate& day : tariff.holidays)
        days << day.toString(Qt::ISODate);
    texts.holidays = days.join(QStringLiteral(", "));
    for (const TariffBand& band : tariff.bands)
        texts.bands.append({band.name, daysText(band.days), clockText(band.from),
                            clockText(band.to), amountText(band.perHour),
                            band.perMegabyte ? amountText(*band.perMegabyte) : QString()});
    return texts;
}

std::optional<Tariff> tariffFromTexts(const TariffTexts& texts, QString& error)
{
    // The text the file would hold, a line a field, each line's field named for a mistake.
    QStringList lines, fields;
    // lines[i] came from the field fields[i], so a "line N" error can be turned into the name of
    // field N.
    const auto add = [&](const QString& line, const QString& field) {
        lines << line;
        fields << field;
    };
    // Holds references into texts, which outlive this table. A blank setting adds no line, so
    // parseTariff keeps its default.
    const struct {
        const char* key;
        const QString& value;
        const char* field;
    } settings[] = {{"unit", texts.unit, "The charging unit"},
                    {"fee", texts.fee, "The fee"},
                    {"minimum", texts.minimum, "The minimum charge"}};
    for (const auto& s : settings)
        if (!s.value.trimmed().isEmpty())
            add(QLatin1String(s.key) + QLatin1Char(' ') + s.value.trimmed(),
                QLatin1String(s.field));
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Each date becomes its own holiday line, and any bad one is reported as "The holidays".
    for (const QString& day : texts.holidays.split(separators, Qt::SkipEmptyParts))
        add(QStringLiteral("holiday ") + day, QStringLiteral("The holidays"));
    for (qsizetype i = 0; i < texts.bands.size(); ++i) {
        QStringList cells;
        for (const QString& cell : texts.bands[i])
            cells << cell.trimmed();
        const QString field = QStringLiteral("Band %1").arg(i + 1);
        // An all-blank row is skipped, but field numbers still count from its place in
        // texts.bands.
        if (cells.join(QString()).isEmpty())
            continue;
        while (cells.size() < 6)
            cells << QString(); // the price per MB may be left out
        // A row of more than six cells, or a blank among the first five, is refused.
        if (cells.size() != 6 || cells.mid(0, 5).contains(QString())) {
            error = field + QStringLiteral(": each band needs its name, days, start, end and "
                                           "price per hour");
            return std::nullopt;
        }
        for (const QString& cell : cells)
            if (cell.contains(QLatin1Char('#')) || cell.contains(QLatin1Char(' '))) {
                error = field + QStringLiteral(": \"%1\" is not one word").arg(cell);
                return std::nullopt;
            }
        const QString band = QStringLiteral("band %1 %2 %3-%4 %5 %6")
                                 .arg(cells[0], cells[1], cells[2], cells[3], cells[4], cells[5])
                                 .trimmed();
        // Each band read as it comes: the first band that is wrong is the one named.
        if (QString why; !parseTariff(band, why)) {
            error = field + QStringLiteral(": ") + why.section(QStringLiteral(": "), 1);
            return std::nullopt;
        }
        add(band, field);
    }
    // Cells were checked above, but setting values have not been. A trimmed value can still hold
    // '#' or a newline. indexOf finds the first equal line to name its field.
    for (const QString& line : lines)
        if (line.contains(QLatin1Char('#')) || line.contains(QLatin1Char('\n'))) {
            error = fields[lines.indexOf(line)] + QStringLiteral(": \"#\" is not a value");
            return std::nullopt;
        }
    QString why;
    // Read as typed, so holidays without a band for holidays, and prices per MB that differ
    // between bands of one name, are caught here.
    std::optional<Tariff> tariff = parseTariff(lines.join(QLatin1Char('\n')), why, true);
    if (!tariff) {
        // "line N: ..." names the field instead.
        static const QRegularExpression line(QStringLiteral("^line (\\d+): "));
        const QRegularExpressionMatch m = line.match(why);
        const qsizetype n = m.hasMatch() ? m.captured(1).toInt() - 1 : -1;
        error = n >= 0 && n < fields.size()
                    ? fields[n] + QStringLiteral(": ") + why.mid(m.capturedLength())
                    : why;
    }
    return tariff;
}

namespace {

// Seconds from the moment to the next moment a band may begin or end (a band's edge or
// midnight), at least one.
qint64 secondsToNextEdge(const Tariff& tariff, const QDateTime& moment)
{
    const QDate day = moment.date();
    const int now = moment.time().msecsSinceStartOfDay() / 1000;
    // Starts at midnight and takes the nearest band edge strictly after now. With now at 07:30
    // (27000) and bands 08:00-18:00 and 22:00-06:00, the edges 28800, 64800, 79200 and 21600 give
    // 28800. A 24:00 edge is never below 86400, so midnight is used.
    int next = secondsPerDay;
    for (const TariffBand& band : tariff.bands)
        for (const int edge : {band.from, band.to})
            if (edge > now && edge < next)
                next = edge;
    // Both targets are local wall times. startOfDay gives the next day's first valid moment even
    // where its midnight is skipped.
    const QDateTime at = next == secondsPerDay
                             ? day.addDays(1).startOfDay()
                             : QDateTime(day, QTime::fromMSecsSinceStartOfDay(next * 1000));
    // secsTo counts elapsed seconds, so a clock set forward in between shortens the stretch to
    // match.
    qint64 seconds = moment.secsTo(at);
    // The clock may also be set back (daylight saving time ends): the wall time then passes
    // an edge again.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    const QTimeZone::OffsetData change = zone.nextTransition(moment);
    // atUtc is invalid when the zone has no later transition.
    if (change.atUtc.isValid())
        seconds = std::min(seconds, moment.secsTo(change.atUtc));
    // An edge in the hour a clock change repeats may be read as its first pass: one second
    // then, the next stretch looks again.
    return std::max<qint64>(1, seconds);
}

} // namespace

// Walks the connection in stretches that end at the next edge. Each stretch goes whole to the band
// in force at its first second, since no band can begin or end inside it. A start at 07:30 lasting
// 7200 s, with a "day" band 08:00-18:00, gives 1800 s under noBand() and 5400 s under "day".
QMap<QString, qint64> secondsByBand(const Tariff& tariff, const QDateTime& start, qint64 seconds)
{
    QMap<QString, qint64> bySeconds;
    const QDateTime local = start.toLocalTime();
    if (seconds <= 0 || seconds > Tariff::mostPricedSeconds)
        return bySeconds;
    if (tariff.bands.isEmpty() || !local.isValid()) {
        bySeconds[Tariff::noBand()] = seconds;
        return bySeconds;
    }
    for (qint64 s = 0; s < seconds;) {
        const QDateTime moment = local.addSecs(s);
        // The last stretch is clipped to the connection's length.
        const qint64 end = std::min(seconds, s + secondsToNextEdge(tariff, moment));
        bySeconds[tariff.bandNameAt(moment)] += end - s;
        s = end;
    }
    return bySeconds;
}

std::optional<Money> connectionCharge(const Tariff& tariff, std::optional<Money> perHour,
                                      const QDateTime& start, qint64 seconds,
                                      const QMap<QString, qint64>& bytesByBand)
{
    if (seconds < 0 || seconds > Tariff::mostPricedSeconds)
        return std::nullopt;
    const qint64 unit = tariff.unitSeconds;
    // The count of started units: 61 s with a 60-second unit gives 2 units, priced as 120 s. A
    // zero-second connection has no units, leaving only the fee and the minimum.
    const qint64 units = seconds > 0 ? (seconds + unit - 1) / unit : 0;
    CostSum sum;
    auto price = [&](int band) -> std::optional<Money> {
        // With no band and no perHour, the stretch adds nothing.
        return band >= 0 ? std::optional<Money>(tariff.bands[band].perHour) : perHour;
    };
    const QDateTime local = start.toLocalTime(); // the wall clock the bands are read on
    if (tariff.bands.isEmpty() || !local.isValid()) {
        if (const std::optional<Money> p = price(-1))
            sum.add(units * unit, *p);
    } else {
        // A stretch at a time: every unit beginning before the next edge has the same band.
        for (qint64 k = 0; k < units;) {
            const QDateTime moment = local.addSecs(k * unit);
            const qint64 reach = k * unit + secondsToNextEdge(tariff, moment);
            // Units k to end−1 all begin before reach. With a 60-second unit and unit k starting
            // at 07:59:30 before an 08:00 edge, reach is 30 s ahead, so end is k+1: that unit is
            // priced whole at the 07:59:30 band, and the next starts at 08:00:30.
            // secondsToNextEdge is at least 1, so end is always above k.
            const qint64 end = std::min(units, (reach + unit - 1) / unit);
            if (const std::optional<Money> p = price(tariff.bandAt(moment)))
                sum.add((end - k) * unit, *p);
            k = end;
        }
    }
    // The bytes of each band with a price per MB, at that price.
    for (auto it = bytesByBand.cbegin(); it != bytesByBand.cend(); ++it)
        for (const TariffBand& band : tariff.bands)
            if (band.name == it.key()) {
                if (band.perMegabyte)
                    sum.addVolume(it.value(), *band.perMegabyte);
                break;
            }
    // The fee is added to the summed total in units, after its rounding.
    const qint64 charge = sum.total().units() + tariff.fee.units();
    // The minimum holds even when nothing was priced. A zero-second connection with no fee is
    // still charged the minimum.
    return Money::fromUnits(std::max(charge, tariff.minimum.units()));
}
