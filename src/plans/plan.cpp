// One unit on purpose: a plan's values as people write them, their checks and their storage,
// one rule each, shared by the command line and the plan window.
#include "plan.h"

#include "entryname.h"

#include "sqlrun.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

// A suffix and how many base units (seconds or bytes) one of it is. In a list given to scaled, the
// first suffix the text ends with wins, so longer suffixes must come before the shorter ones they
// end in: with "B" ahead of "GB", "5GB" would take factor 1 and leave "5G", which is not a number.
struct Unit {
    const char* suffix;
    qint64 factor;
};

// number × unit, exactly, where the result is a whole number from 0 to max; nothing otherwise,
// with why in error.
std::optional<qint64> scaled(const QString& text, std::initializer_list<Unit> units, qint64 max,
                             const QString& what, const QString& example, QString& error)
{
    // Text with no listed suffix keeps factor 1, so a bare number counts the base unit: "3600" is
    // 3600 seconds. Suffixes match in any case, so "gb" counts as "GB".
    const QString trimmed = text.trimmed();
    qint64 factor = 1;
    QString number = trimmed;
    for (const Unit& unit : units) {
        const QString suffix = QString::fromLatin1(unit.suffix);
        if (trimmed.endsWith(suffix, Qt::CaseInsensitive)) {
            factor = unit.factor;
            number = trimmed.chopped(suffix.size()).trimmed();
            break;
        }
    }
    // The number is read with Money's decimal rules, into ten-thousandths: "1.5" gives 15000.
    const std::optional<Money> value = Money::fromDecimal(number);
    const auto refuse = [&](const QString& why) {
        error = QStringLiteral("%1 %2\n Ex : %3").arg(what, why, example);
        return std::nullopt;
    };
    if (!value)
        return refuse(QStringLiteral("is not a number with a unit,"));
    if (value->units() < 0)
        return refuse(QStringLiteral("can not be below zero,"));
    // Ten-thousandths of the unit, then the unit: checked before multiplying.
    const qint64 tenThousandths = value->units();
    // Comparing the whole part with max / factor keeps whole × factor from overflowing; the
    // fraction part, below unitsPerWhole, times a factor of at most 1e9 from the callers' lists,
    // stays far inside qint64.
    if (tenThousandths / Money::unitsPerWhole > max / factor)
        return refuse(QStringLiteral("is more than a period can have,"));
    // Trace of "1.5GB": tenThousandths is 15000, whole is 1 × 1e9, fraction is 5000 × 1e9 = 5e12,
    // which divides by 10000, so the result is 1e9 + 5e8 = 1.5e9.
    const qint64 whole = tenThousandths / Money::unitsPerWhole * factor;
    const qint64 fraction = tenThousandths % Money::unitsPerWhole * factor;
    // "1.5s" has factor 1 and fraction 5000, not a multiple of 10000, so it is refused as not
    // whole.
    if (fraction % Money::unitsPerWhole != 0)
        return refuse(QStringLiteral("must come to a whole number,"));
    const qint64 result = whole + fraction / Money::unitsPerWhole;
    // The first check bounds only the whole part: when that equals max / factor, the fraction can
    // still carry the sum past max, which is caught here.
    if (result > max)
        return refuse(QStringLiteral("is more than a period can have,"));
    return result;
}

// Integer division; the callers pass a factor that divides value exactly, or 1, so nothing is
// lost.
QString numberText(qint64 value, qint64 factor, const char* suffix)
{
    return QString::number(value / factor) + QString::fromLatin1(suffix);
}

} // namespace

// The warning per cents a plan gets when "warn=" is left empty, already rising as planProblem
// requires.
QList<int> defaultWarnings()
{
    QList<int> percents;
    percents.reserve(3);
    percents.append(80);
    percents.append(90);
    percents.append(100);
    return percents;
}

// Returns an empty string for a plan the program takes, or else the message of the first rule
// broken, in this order. Optional allowances are checked only when set; the ranges are those of
// PlanLimits and Money.
QString planProblem(const Plan& plan)
{
    if (plan.entry.trimmed().isEmpty())
        return QStringLiteral("A plan needs an entry name");
    if (plan.billingDay < 1 || plan.billingDay > 31)
        return QStringLiteral("The billing day must be a day of the month, 1 to 31");
    if (plan.perMegabyte && (plan.perMegabyte->units() < 0 ||
                             plan.perMegabyte->units() > PlanLimits::maxPerMegabyteUnits))
        return QStringLiteral("The price per MB must be from 0 to 99999.9999");
    if (plan.allowedSeconds &&
        (*plan.allowedSeconds < 0 || *plan.allowedSeconds > PlanLimits::maxSeconds))
        return QStringLiteral("The time allowance must be from 0 to 744h");
    if (plan.allowedBytes && (*plan.allowedBytes < 0 || *plan.allowedBytes > PlanLimits::maxBytes))
        return QStringLiteral("The traffic allowance must be from 0 to 1000000GB");
    if (plan.allowedMoney && !Money::isPricePerHour(*plan.allowedMoney))
        return QStringLiteral("The money allowance must be from 0 to 99999999.9999");
    if (plan.warnAt.isEmpty())
        return QStringLiteral("A plan needs at least one warning per cent");
    // previous starts at 0, and each per cent must exceed the one before, so the list must rise
    // strictly: "80,80" and "90,80" are refused. Every per cent is at least 1, so the first always
    // passes this test.
    int previous = 0;
    for (const int percent : plan.warnAt) {
        if (percent < 1 || percent > PlanLimits::maxPercent)
            return QStringLiteral("Warning per cents must be from 1 to 1000");
        if (percent <= previous)
            return QStringLiteral("Warning per cents must rise, each once: 80,90,100");
        previous = percent;
    }
    // A limit needs both a per cent and an allowance to count it against. Without a per cent, the
    // action must stay the warning, so an action other than warn with no act-at is refused.
    if (plan.actAt) {
        if (*plan.actAt < 1 || *plan.actAt > PlanLimits::maxPercent)
            return QStringLiteral("The limit's per cent must be from 1 to 1000");
        if (!plan.hasAllowance())
            return QStringLiteral("A limit acts at a per cent of an allowance: set one first");
    } else if (plan.act.kind != PlanAction::Kind::Warn) {
        return QStringLiteral("The limit needs the per cent it acts at, Ex : act-at=100");
    }
    if (plan.act.kind == PlanAction::Kind::Command && plan.act.command.trimmed().isEmpty())
        return QStringLiteral("The command to run is missing, Ex : act=command:poff");
    // The command is checked for line breaks whatever the action's kind.
    if (plan.act.command.contains(QLatin1Char('\n')) ||
        plan.act.command.contains(QLatin1Char('\r')))
        return QStringLiteral("The command to run must be one line");
    // A band's name is written back as "time@NAME=..." in a space-separated list (planBandsText)
    // and read by splitting on whitespace and '=' (planFromTexts), so whitespace, '=' or '@' in it
    // would not survive the round trip.
    static const QRegularExpression notInAName(QStringLiteral("[\\s=@]"));
    for (const BandAllowance& b : plan.bands) {
        if (b.band.isEmpty() || b.band.contains(notInAName))
            return QStringLiteral("A band's name is one word, Ex : traffic@night=10GB");
        // setPlanField erases a band once both its parts are gone, so this catches bands built or
        // stored another way.
        if (!b.seconds && !b.bytes)
            return QStringLiteral("The band %1 has no allowance").arg(b.band);
        if (b.seconds && (*b.seconds < 0 || *b.seconds > PlanLimits::maxSeconds))
            return QStringLiteral("The time allowance of %1 must be from 0 to 744h").arg(b.band);
        if (b.bytes && (*b.bytes < 0 || *b.bytes > PlanLimits::maxBytes))
            return QStringLiteral("The traffic allowance of %1 must be from 0 to 1000000GB")
                .arg(b.band);
    }
    return {};
}

// Every band a plan names must be a band of the entry's tariff, matched in any case; an empty
// string means none is missing. The loop dereferences tariff only when bands are present, and by
// then the first check has returned if there is no tariff. A plan without bands passes even with
// no tariff.
QString bandAllowanceProblem(const Plan& plan, const std::optional<Tariff>& tariff)
{
    if (!plan.bands.empty() && !tariff)
        return QStringLiteral("An allowance of a band needs a tariff with that band: %1 has "
                              "no tariff")
            .arg(plan.entry);
    for (const BandAllowance& b : plan.bands)
        if (std::none_of(tariff->bands.cbegin(), tariff->bands.cend(), [&b](const TariffBand& t) {
                return t.name.compare(b.band, Qt::CaseInsensitive) == 0;
            }))
            return QStringLiteral("The tariff of %1 has no band \"%2\"").arg(plan.entry, b.band);
    return {};
}

// "40h" gives 144000, and "1.5h" and "90m" both give 5400; "1.5s" is refused, because seconds must
// be whole.
std::optional<qint64> parsePlanSeconds(const QString& text, QString& error)
{
    return scaled(text, {{"h", 3600}, {"m", 60}, {"s", 1}}, PlanLimits::maxSeconds,
                  QStringLiteral("The time allowance"), QStringLiteral("40h, 90m or 3600s"), error);
}

// Decimal units, in powers of 1000: "1.5GB" gives 1500000000 and "500MB" gives 500000000. "1.5B"
// is refused, because bytes must be whole, and a bare number is read as bytes.
std::optional<qint64> parsePlanBytes(const QString& text, QString& error)
{
    return scaled(text, {{"GB", 1'000'000'000}, {"MB", 1'000'000}, {"kB", 1'000}, {"B", 1}},
                  PlanLimits::maxBytes, QStringLiteral("The traffic allowance"),
                  QStringLiteral("5GB, 500MB or 1.5GB"), error);
}

// A plain decimal with no unit; what names the field in the message. Negative amounts are refused
// here, and the upper bound is left to planProblem.
std::optional<Money> parsePlanMoney(const QString& text, const QString& what, QString& error)
{
    const std::optional<Money> money = Money::fromDecimal(text.trimmed());
    if (!money || money->units() < 0) {
        error = QStringLiteral("%1 is not a valid number format ,\n please use plain number "
                               "with \".\" as decimal sparator  \n Ex : 12345.98")
                    .arg(what);
        return std::nullopt;
    }
    return money;
}

// Splits on commas and drops every '%' and the space around each part: "80%, 90,100" gives 80, 90
// and 100. Any part that is not an integer fails the whole list, including empty text or a
// trailing comma. Range and order are left to planProblem, so "100,80" passes here.
std::optional<QList<int>> parsePlanThresholds(const QString& text, QString& error)
{
    QList<int> percents;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int percent = part.trimmed().remove(QLatin1Char('%')).toInt(&ok);
        if (!ok) {
            error = QStringLiteral("The warnings are per cents separated by commas,\n Ex : "
                                   "80,90,100");
            return std::nullopt;
        }
        percents << percent;
    }
    return percents;
}

// Writes seconds in the largest of h, m and s that divides them exactly, so parsePlanSeconds reads
// back the same value: 7200 → "2h", 5400 → "90m", 61 → "61s", 0 → "0s".
QString planSecondsText(qint64 seconds)
{
    if (seconds > 0 && seconds % 3600 == 0)
        return numberText(seconds, 3600, "h");
    if (seconds > 0 && seconds % 60 == 0)
        return numberText(seconds, 60, "m");
    return numberText(seconds, 1, "s");
}

// Bytes likewise, with GB, MB and kB: 1500000000 → "1500MB", 2000 → "2kB". Anything else, 0
// included, is a bare number, which parsePlanBytes reads as bytes.
QString planBytesText(qint64 bytes)
{
    if (bytes > 0 && bytes % 1'000'000'000 == 0)
        return numberText(bytes, 1'000'000'000, "GB");
    if (bytes > 0 && bytes % 1'000'000 == 0)
        return numberText(bytes, 1'000'000, "MB");
    if (bytes > 0 && bytes % 1'000 == 0)
        return numberText(bytes, 1'000, "kB");
    return QString::number(bytes);
}

QString planMoneyText(Money money)
{
    // Plain decimal with no more digits than it has: "0.05", "100".
    const qint64 units = money.units();
    // Ten-thousandths split into the whole and the fraction: 123400 gives "12" and 3400.
    QString text = QString::number(units / Money::unitsPerWhole);
    qint64 fraction = units % Money::unitsPerWhole;
    if (fraction != 0) {
        // Padding to four digits puts back the fraction's leading zeros before the trailing ones
        // are cut: 500 becomes "0500", then "05", giving "0.05"; 3400 becomes "34", so 123400 is
        // "12.34".
        QString digits = QString::number(fraction).rightJustified(4, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return text;
}

// Joined by commas with no spaces or '%', the form parsePlanThresholds reads. An empty list gives
// an empty string, which setPlanField turns into the default warnings.
QString planThresholdsText(const QList<int>& percents)
{
    QStringList parts;
    for (const int p : percents)
        parts << QString::number(p);
    return parts.join(QLatin1Char(','));
}

// Keywords match in any case, and an empty text counts as "warn". After "command:", the rest is
// trimmed and kept as typed; "command:" alone yields a Command with no text, which planProblem
// refuses.
std::optional<PlanAction> parsePlanAction(const QString& text, QString& error)
{
    const QString trimmed = text.trimmed();
    const QString command = QStringLiteral("command:");
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("warn"), Qt::CaseInsensitive) == 0)
        return PlanAction{};
    if (trimmed.compare(QLatin1String("hang-up"), Qt::CaseInsensitive) == 0)
        return PlanAction{PlanAction::Kind::HangUp, {}};
    if (trimmed.startsWith(command, Qt::CaseInsensitive))
        return PlanAction{PlanAction::Kind::Command, trimmed.mid(command.size()).trimmed()};
    error = QStringLiteral("The limit's action is warn, hang-up or command:CMD,\n Ex : "
                           "act=hang-up");
    return std::nullopt;
}

// The inverse of parsePlanAction, so a stored action reads back as the same kind and command.
QString planActionText(const PlanAction& action)
{
    switch (action.kind) {
    case PlanAction::Kind::HangUp:
        return QStringLiteral("hang-up");
    case PlanAction::Kind::Command:
        return QStringLiteral("command:") + action.command;
    case PlanAction::Kind::Warn:
        break;
    }
    return QStringLiteral("warn");
}

// Applies one "name=value" to plan, returning false with error set when the name is unknown or the
// value is refused. Only the first '=' splits, so "act=command:x=1" keeps "command:x=1". The name
// is trimmed and lowered, so "Billing-Day = 5" works; rules that span the whole plan are left to
// planProblem.
bool setPlanField(Plan& plan, const QString& assignment, QString& error)
{
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    const QString name = assignment.left(equals).trimmed().toLower();
    const QString value = assignment.mid(equals + 1).trimmed();
    if (equals < 0) {
        error = QStringLiteral("\"%1\" is not name=value").arg(assignment);
        return false;
    }
    if (name == QLatin1String("billing-day")) {
        bool ok = false;
        const int day = value.toInt(&ok);
        // "0", "32" and "15th" are refused, and the billing day is left as it was.
        if (!ok || day < 1 || day > 31) {
            error = QStringLiteral("The billing day must be a day of the month, 1 to 31");
            return false;
        }
        plan.billingDay = day;
        return true;
    }
    // An optional field: an empty value removes it, else it takes the value as read.
    const auto setOrRemove = [&value](auto& field, const auto& read) {
        if (value.isEmpty())
            field.reset();
        else
            field = read(value);
        // True when the field was removed or read. A value that does not parse leaves the field
        // empty, because read returned nothing, and gives false with read's error.
        return value.isEmpty() || field.has_value();
    };
    // Makes a reader for a money field whose message names the field, e.g. "The price per MB".
    const auto money = [&error](const QString& what) {
        return [what, &error](const QString& v) { return parsePlanMoney(v, what, error); };
    };
    if (name == QLatin1String("time"))
        return setOrRemove(plan.allowedSeconds,
                           [&error](const QString& v) { return parsePlanSeconds(v, error); });
    if (name == QLatin1String("traffic"))
        return setOrRemove(plan.allowedBytes,
                           [&error](const QString& v) { return parsePlanBytes(v, error); });
    if (name == QLatin1String("money"))
        return setOrRemove(plan.allowedMoney, money(QStringLiteral("The money allowance")));
    if (name == QLatin1String("per-mb"))
        return setOrRemove(plan.perMegabyte, money(QStringLiteral("The price per MB")));
    if (name == QLatin1String("warn")) {
        // An empty value brings back the defaults rather than leaving no warnings; a refused list
        // leaves warnAt as it was.
        const std::optional<QList<int>> percents =
            value.isEmpty() ? std::optional<QList<int>>(defaultWarnings())
                            : parsePlanThresholds(value, error);
        if (percents)
            plan.warnAt = *percents;
        return percents.has_value();
    }
    if (name == QLatin1String("act-at")) {
        // ok starts true for an empty value, so removal passes. '%' is dropped, so "100%" gives
        // 100; the range, and the need for an allowance, are checked by planProblem.
        bool ok = value.isEmpty();
        const int percent =
            value.isEmpty() ? 0 : QString(value).remove(QLatin1Char('%')).toInt(&ok);
        if (!ok) {
            error = QStringLiteral("The limit's per cent is a number, Ex : act-at=100");
            return false;
        }
        plan.actAt = value.isEmpty() ? std::nullopt : std::optional<int>(percent);
        if (!plan.actAt)
            plan.act = {}; // the limit goes, and what it did with it
        return true;
    }
    // Sets only the action; whether a per cent goes with it is left to planProblem.
    if (name == QLatin1String("act")) {
        const std::optional<PlanAction> action = parsePlanAction(value, error);
        if (action)
            plan.act = *action;
        return action.has_value();
    }
    if (name == QLatin1String("main")) {
        if (value.compare(QLatin1String("all"), Qt::CaseInsensitive) != 0 &&
            value.compare(QLatin1String("rest"), Qt::CaseInsensitive) != 0 && !value.isEmpty()) {
            error = QStringLiteral("The main allowances count the rest or all, Ex : main=all");
            return false;
        }
        // "all" sets the flag, while "rest" or an empty value clears it, in any case.
        plan.mainCountsAll = value.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
        return true;
    }
    // A band's allowance: time@BAND or traffic@BAND (the band's name as the assignment wrote
    // it, not lowered).
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    // For "time@Night=5h", name is "time@night", at is 4 and measure is "time". at > 0 also rules
    // out names with no '@'. The band's own name is taken from the assignment as typed.
    const QString measure = name.left(at);
    if (at > 0 && (measure == QLatin1String("time") || measure == QLatin1String("traffic"))) {
        // Its name is checked with the rest of the plan (planProblem).
        const QString band = assignment.left(equals).trimmed().mid(at + 1);
        // An existing band of the same name in any case is edited in a copy; an unknown one starts
        // empty, under the name as typed.
        auto it = std::find_if(plan.bands.begin(), plan.bands.end(), [&band](const auto& b) {
            return b.band.compare(band, Qt::CaseInsensitive) == 0;
        });
        BandAllowance allowance = it != plan.bands.end() ? *it : BandAllowance{band, {}, {}};
        const bool ok =
            measure == QLatin1String("time")
                ? setOrRemove(allowance.seconds,
                              [&error](const QString& v) { return parsePlanSeconds(v, error); })
                : setOrRemove(allowance.bytes,
                              [&error](const QString& v) { return parsePlanBytes(v, error); });
        // On a refused value the copy is dropped, so the plan's band stays as it was.
        if (!ok)
            return false;
        // The copy is written back, added as a new band, or erased when both parts are gone:
        // "traffic@night=" on a band holding only traffic removes it.
        if (!allowance.seconds && !allowance.bytes) {
            if (it != plan.bands.end())
                plan.bands.erase(it); // nothing left of it
        } else if (it != plan.bands.end()) {
            *it = allowance;
        } else {
            plan.bands.push_back(allowance);
        }
        return true;
    }
    error = QStringLiteral("unknown plan field \"%1\": billing-day, time, traffic, money, "
                           "per-mb, warn, act-at, act, time@BAND, traffic@BAND or main")
                .arg(name);
    return false;
}

// One assignment per set part, joined by spaces: a band night with 5h and 10GB gives
// "time@night=5h traffic@night=10GB". "main=all" follows only when some band part was written,
// since the flag is kept only with bands.
QString planBandsText(const Plan& plan)
{
    QStringList parts;
    for (const BandAllowance& b : plan.bands) {
        if (b.seconds)
            parts << QStringLiteral("time@%1=%2").arg(b.band, planSecondsText(*b.seconds));
        if (b.bytes)
            parts << QStringLiteral("traffic@%1=%2").arg(b.band, planBytesText(*b.bytes));
    }
    if (!parts.isEmpty() && plan.mainCountsAll)
        parts << QStringLiteral("main=all");
    return parts.join(QLatin1Char(' '));
}

// Each set field becomes text that the matching parser reads back; unset optional fields stay
// empty, which setPlanField reads as removal. The action is written only with a per cent.
PlanTexts planTexts(const Plan& plan)
{
    PlanTexts t;
    t.billingDay = QString::number(plan.billingDay);
    if (plan.perMegabyte)
        t.perMegabyte = planMoneyText(*plan.perMegabyte);
    if (plan.allowedSeconds)
        t.time = planSecondsText(*plan.allowedSeconds);
    if (plan.allowedBytes)
        t.traffic = planBytesText(*plan.allowedBytes);
    if (plan.allowedMoney)
        t.money = planMoneyText(*plan.allowedMoney);
    t.warnAt = planThresholdsText(plan.warnAt);
    if (plan.actAt) {
        t.actAt = QString::number(*plan.actAt);
        t.act = planActionText(plan.act);
    }
    t.bands = planBandsText(plan);
    return t;
}

std::optional<Plan> planFromTexts(const QString& entry, const PlanTexts& texts, QString& error)
{
    // The same fields, rules and messages as the command line's.
    Plan plan;
    plan.entry = entry;
    // The order matters. act-at comes before act because an empty act-at resets the action; the
    // other way round, it would wipe an action just set. An empty act-at with act "hang-up" still
    // sets HangUp, which planProblem then refuses. An empty billing day fails, as "billing-day="
    // is not a number.
    const std::pair<const char*, const QString*> fields[] = {{"billing-day", &texts.billingDay},
                                                             {"per-mb", &texts.perMegabyte},
                                                             {"time", &texts.time},
                                                             {"traffic", &texts.traffic},
                                                             {"money", &texts.money},
                                                             {"warn", &texts.warnAt},
                                                             {"act-at", &texts.actAt},
                                                             {"act", &texts.act}};
    for (const auto& [name, text] : fields)
        if (!setPlanField(plan, QString::fromLatin1(name) + QLatin1Char('=') + *text, error))
            return std::nullopt;
    // The bands' allowances: assignments of their own, nothing else.
    for (const QString& assignment :
         texts.bands.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        // Only "NAME@BAND=..." or "main=..." tokens get through, so the bands text cannot set the
        // other fields.
        const QString name = assignment.section(QLatin1Char('='), 0, 0).toLower();
        if (!name.contains(QLatin1Char('@')) && name != QLatin1String("main")) {
            error = QStringLiteral("\"%1\" is not an allowance of a band, Ex : "
                                   "traffic@night=10GB")
                        .arg(assignment);
            return std::nullopt;
        }
        if (!setPlanField(plan, assignment, error))
            return std::nullopt;
    }
    // The whole plan is checked once every field is set, since several rules span fields.
    if (error = planProblem(plan); !error.isEmpty())
        return std::nullopt;
    return plan;
}

namespace {

// The column order matches the seven bound values in writePlanRows.
const QString planColumns = QStringLiteral(
    "entry, billing_day, per_mb, allowed_seconds, allowed_bytes, allowed_money, warn_at");
// The plan's columns with its limit's, kept apart.
const QString planSelect = QStringLiteral(
    "SELECT p.entry, p.billing_day, p.per_mb, p.allowed_seconds, p.allowed_bytes, "
    "p.allowed_money, p.warn_at, a.act_at, a.act FROM plan p LEFT JOIN planaction a ON a.entry "
    "= p.entry COLLATE NOCASE");

// SQL NULL becomes an absent value; anything else is read as a 64-bit integer.
std::optional<qint64> optionalNumber(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toLongLong();
}

std::optional<Money> optionalMoney(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return Money::fromUnits(value.toLongLong());
}

// An absent value binds as an integer-typed NULL rather than 0, so optionalNumber and
// optionalMoney read it back as absent.
QVariant stored(std::optional<qint64> value)
{
    return value ? QVariant(*value) : QVariant(QMetaType(QMetaType::LongLong));
}

QVariant stored(std::optional<Money> value)
{
    return value ? QVariant(value->units()) : QVariant(QMetaType(QMetaType::LongLong));
}

// The plan of a row of table plan, or nothing (said on stderr) when it is not one the program
// takes: written by another program or by hand.
std::optional<Plan> planOfRow(const QSqlQuery& q)
{
    // Columns follow planSelect: 0 to 6 come from plan, and 7 and 8 come from the joined
    // planaction row, both NULL when there is none.
    Plan plan;
    plan.entry = q.value(0).toString();
    plan.billingDay = q.value(1).toInt();
    plan.perMegabyte = optionalMoney(q.value(2));
    plan.allowedSeconds = optionalNumber(q.value(3));
    plan.allowedBytes = optionalNumber(q.value(4));
    plan.allowedMoney = optionalMoney(q.value(5));
    QString error;
    const std::optional<QList<int>> percents = parsePlanThresholds(q.value(6).toString(), error);
    if (percents)
        plan.warnAt = *percents;
    // A NULL act_at means no limit, and the act column is then not read.
    if (!q.value(7).isNull()) {
        plan.actAt = q.value(7).toInt();
        if (const std::optional<PlanAction> action = parsePlanAction(q.value(8).toString(), error))
            plan.act = *action;
    }
    // error holds a parse failure if there was one; only a row that parsed is checked against the
    // plan rules. simplified() puts each message on one stderr line.
    if (error.isEmpty())
        error = planProblem(plan);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "dialtally: the plan of \"%s\" in the log is left out: %s\n",
                     qUtf8Printable(plan.entry), qUtf8Printable(error.simplified()));
        return std::nullopt;
    }
    return plan;
}

// Writes a plan in three steps on one query, stopping with an error at the first that fails: the
// plan row, then its limit row (replaced, or deleted when there is no per cent), then its band
// rows, deleted and inserted again in the plan's order. Opens no transaction; writePlan wraps it
// in one.
bool writePlanRows(const QSqlDatabase& db, const Plan& plan, QString& error)
{
    QSqlQuery q(db);
    if (!execWith(q,
                  QStringLiteral("INSERT OR REPLACE INTO plan (%1) VALUES (?,?,?,?,?,?,?)")
                      .arg(planColumns),
                  {plan.entry, plan.billingDay, stored(plan.perMegabyte),
                   stored(plan.allowedSeconds), stored(plan.allowedBytes),
                   stored(plan.allowedMoney), planThresholdsText(plan.warnAt)})) {
        error = QStringLiteral("The plan was not saved: %1").arg(q.lastError().text());
        return false;
    }
    const bool limitKept =
        plan.actAt ? execWith(q,
                              QStringLiteral("INSERT OR REPLACE INTO planaction (entry, act_at, "
                                             "act) VALUES (?,?,?)"),
                              {plan.entry, *plan.actAt, planActionText(plan.act)})
                   : execWith(q,
                              QStringLiteral("DELETE FROM planaction WHERE entry = ? COLLATE "
                                             "NOCASE"),
                              {plan.entry});
    if (!limitKept) {
        error = QStringLiteral("The plan's limit was not saved: %1").arg(q.lastError().text());
        return false;
    }
    // With &&, the first failed insert stops the rest, so lastError is that statement's.
    // main_counts_all is written on every band row and combined with OR when read; a plan without
    // bands stores no flag.
    bool bandsKept = execWith(
        q, QStringLiteral("DELETE FROM planband WHERE entry = ? COLLATE NOCASE"), {plan.entry});
    for (const BandAllowance& b : plan.bands)
        bandsKept = bandsKept &&
                    execWith(q,
                             QStringLiteral("INSERT INTO planband (entry, band, allowed_seconds, "
                                            "allowed_bytes, main_counts_all) VALUES (?,?,?,?,?)"),
                             {plan.entry, b.band, stored(b.seconds), stored(b.bytes),
                              int(plan.mainCountsAll)});
    if (!bandsKept) {
        error = QStringLiteral("The plan's allowances by band were not saved: %1")
                    .arg(q.lastError().text());
        return false;
    }
    return true;
}

// The allowances by band of each plan, read from table planband, and its corrections, from
// table planadjust.
void readBandAllowances(const QSqlDatabase& db, std::vector<Plan>& plans)
{
    if (plans.empty())
        return;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Rows in rowid order come back in the order writePlanRows inserted them. If this query fails,
    // the corrections are not read either.
    if (!q.exec(QStringLiteral("SELECT entry, band, allowed_seconds, allowed_bytes, "
                               "main_counts_all FROM planband ORDER BY rowid"))) {
        qWarning("dialtally: the plans' allowances by band cannot be read: %s",
                 qUtf8Printable(q.lastError().text()));
        return;
    }
    while (q.next()) {
        const QString entry = q.value(0).toString();
        // Each row goes to every plan whose entry sameEntry matches, and main_counts_all from any
        // of that plan's rows sets its flag.
        for (Plan& plan : plans)
            if (sameEntry(plan.entry, entry)) {
                plan.bands.push_back({q.value(1).toString(), optionalNumber(q.value(2)),
                                      optionalNumber(q.value(3))});
                plan.mainCountsAll = plan.mainCountsAll || q.value(4).toBool();
            }
    }
    // Corrections are keyed by the date their period starts. A row whose date is not ISO is
    // skipped, and a later row for the same start replaces an earlier one. A failure here is only
    // warned about, and the bands stay.
    if (!q.exec(QStringLiteral("SELECT entry, period_start, bytes FROM planadjust"))) {
        qWarning("dialtally: the plans' corrections cannot be read: %s",
                 qUtf8Printable(q.lastError().text()));
    } else {
        while (q.next()) {
            const QDate start = QDate::fromString(q.value(1).toString(), Qt::ISODate);
            for (Plan& plan : plans)
                if (start.isValid() && sameEntry(plan.entry, q.value(0).toString()))
                    plan.byteAdjustments[start] = q.value(2).toLongLong();
        }
    }
    // One written by hand that the program would not take leaves the plan's bands out.
    for (Plan& plan : plans)
        if (const QString problem = planProblem(plan); !problem.isEmpty() && !plan.bands.empty()) {
            std::fprintf(stderr,
                         "dialtally: the allowances by band of \"%s\" in the log are left "
                         "out: %s\n",
                         qUtf8Printable(plan.entry), qUtf8Printable(problem.simplified()));
            // Both callers pass plans that already passed planProblem in planOfRow before any
            // bands were added, so a problem now comes from the bands. Dropping them and the flag
            // leaves the rest of the plan and its corrections in use.
            plan.bands.clear();
            plan.mainCountsAll = false;
        }
}

} // namespace

// Looks up the entry's stored spelling first. An empty spelling, a failed query, no row or a row
// planOfRow refuses each give nothing, and the lookup's error is dropped. A one-item vector lets
// readBandAllowances serve here as for readPlans.
std::optional<Plan> readPlan(const QSqlDatabase& db, const QString& entry)
{
    QString error;
    const QString stored = storedSpelling(db, QStringLiteral("plan"), entry, error);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (stored.isEmpty() ||
        !execWith(q, planSelect + QStringLiteral(" WHERE p.entry = ? COLLATE NOCASE"), {stored}) ||
        !q.next())
        return std::nullopt;
    std::optional<Plan> plan = planOfRow(q);
    if (!plan)
        return std::nullopt;
    std::vector<Plan> plans{std::move(*plan)};
    readBandAllowances(db, plans);
    return std::move(plans.front());
}

// All plans, by entry name. Rows planOfRow refuses are left out with a message on stderr, and a
// failed query gives an empty list after a warning.
std::vector<Plan> readPlans(const QSqlDatabase& db)
{
    std::vector<Plan> plans;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(planSelect + QStringLiteral(" ORDER BY p.entry"))) {
        qWarning("dialtally: the plans cannot be read: %s", qUtf8Printable(q.lastError().text()));
        return plans;
    }
    while (q.next())
        if (std::optional<Plan> plan = planOfRow(q))
            plans.push_back(std::move(*plan));
    readBandAllowances(db, plans);
    return plans;
}

bool writePlan(const QSqlDatabase& db, const Plan& given, QString& error)
{
    // Nothing reaches the tables unless planProblem accepts it.
    if (error = planProblem(given); !error.isEmpty())
        return false;
    // One entry, one plan, whatever the case it is typed in: kept under the name it has.
    Plan plan = given;
    plan.entry = storedSpelling(db, QStringLiteral("plan"), given.entry, error);
    if (plan.entry.isEmpty())
        return false;
    // The plan and its limit together, or neither.
    QSqlDatabase writer = db;
    // QSqlDatabase is a handle, so the copy drives the same connection; it is needed because
    // transaction() is not const. When no transaction can begin here, e.g. one is already open,
    // own is false and the rows are written with no commit or rollback of this function's own.
    const bool own = writer.transaction();
    bool written = writePlanRows(writer, plan, error);
    if (own) {
        // A failed commit counts as not saved and rolls back, like a failed write.
        if (written && !writer.commit()) {
            error = QStringLiteral("The plan was not saved: %1").arg(writer.lastError().text());
            written = false;
        }
        if (!written)
            writer.rollback();
    }
    return written;
}

std::optional<qint64> parsePlanAdjustment(const QString& text, QString& error)
{
    const QString trimmed = text.trimmed();
    // The sign is required and is stripped before scaled, which takes none: "+120MB" gives
    // 120000000, "-1.5GB" gives -1500000000, and "120MB" is refused. Either way the size stays
    // within PlanLimits::maxBytes.
    const int sign = trimmed.startsWith(QLatin1Char('-')) ? -1 : 1;
    if (!trimmed.startsWith(QLatin1Char('+')) && !trimmed.startsWith(QLatin1Char('-'))) {
        error = QStringLiteral("A correction is a sign and bytes, Ex : +120MB or -1.5GB");
        return std::nullopt;
    }
    const std::optional<qint64> bytes =
        scaled(trimmed.mid(1), {{"GB", 1'000'000'000}, {"MB", 1'000'000}, {"kB", 1'000}, {"B", 1}},
               PlanLimits::maxBytes, QStringLiteral("The correction"),
               QStringLiteral("+120MB or -1.5GB"), error);
    if (!bytes)
        return std::nullopt;
    return sign * *bytes;
}

bool setByteAdjustment(const QSqlDatabase& db, const QString& entry, QDate periodStart,
                       qint64 bytes, QString& error)
{
    QSqlQuery q(db);
    // A zero correction deletes the period's row rather than storing 0. The date is stored in ISO
    // form, which readBandAllowances parses back; entry is stored as passed.
    const bool done =
        bytes == 0 ? execWith(q,
                              QStringLiteral("DELETE FROM planadjust WHERE entry = ? COLLATE "
                                             "NOCASE AND period_start = ?"),
                              {entry, periodStart.toString(Qt::ISODate)})
                   : execWith(q,
                              QStringLiteral("INSERT OR REPLACE INTO planadjust (entry, "
                                             "period_start, bytes) VALUES (?,?,?)"),
                              {entry, periodStart.toString(Qt::ISODate), bytes});
    if (!done)
        error = QStringLiteral("The correction was not saved: %1").arg(q.lastError().text());
    return done;
}

bool removePlan(const QSqlDatabase& db, const QString& given, QString& error)
{
    const QString entry = storedSpelling(db, QStringLiteral("plan"), given, error);
    if (entry.isEmpty())
        return false;
    QSqlQuery q(db);
    // The four tables are cleared one by one with no transaction here. The first delete that fails
    // stops the rest and its error is reported, while the deletes before it stay done.
    if (!execWith(q, QStringLiteral("DELETE FROM plan WHERE entry = ? COLLATE NOCASE"), {entry}) ||
        !execWith(q, QStringLiteral("DELETE FROM planaction WHERE entry = ? COLLATE NOCASE"),
                  {entry}) ||
        !execWith(q, QStringLiteral("DELETE FROM planband WHERE entry = ? COLLATE NOCASE"),
                  {entry}) ||
        !execWith(q, QStringLiteral("DELETE FROM planadjust WHERE entry = ? COLLATE NOCASE"),
                  {entry})) {
        error = QStringLiteral("The plan was not removed: %1").arg(q.lastError().text());
        return false;
    }
    return true;
}
