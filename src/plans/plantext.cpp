/*
 * Builds each plan's standing for today from the log and puts it into words for the windows,
 * warnings and --status, and into JSON. currentStanding derives the period from the plan's billing
 * day and today, then asks queryPeriodUsage for that period's use; a plan whose log cannot be read
 * gets no standing and is dropped from currentStandings instead of failing the list. The texts
 * pick one measure through binding, the allowance with the highest share, so that the use shown
 * and the per cent from PlanStanding::percent speak of the same allowance. statusText and
 * statusJson only read finished standings.
 */
#include "plantext.h"

#include "duration.h"
#include "measure.h"
#include "sqlrun.h"
#include "traffic.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Use as a fraction of the allowance: 4100 of 5000 gives 0.82. A zero allowance gives 1e9 once
// anything is used, so that it outranks any real share, and 0 while nothing is.
double share(qint64 used, qint64 allowed)
{
    if (allowed == 0)
        return used > 0 ? 1e9 : 0;
    return double(used) / double(allowed);
}

// The allowance whose share is highest; none without one.
std::optional<Measure> binding(const PlanStanding& s, int band = -1)
{
    // highest starts below any share, so the first measure with an allowance is taken even at 0.
    // The strict > keeps the earlier measure on a tie, in the order of PlanStanding::measures:
    // time, traffic, cost.
    std::optional<Measure> binding;
    double highest = -1;
    for (const Measure m : PlanStanding::measures)
        if (const std::optional<qint64> allowed = s.allowedIn(m, band))
            if (const double x = share(s.usedIn(m, band), *allowed); x > highest) {
                highest = x;
                binding = m;
            }
    return binding;
}

QString percentText(double percent)
{
    // To the nearest; but "100 %" only once reached.
    const double shown = percent < 100 ? std::min(99.0, std::round(percent)) : std::round(percent);
    return QString::number(shown) + QStringLiteral(" %");
}

QString dayText(QDate day, const QLocale& locale)
{
    // Day and abbreviated month name in the given locale, as in "14 Apr".
    return locale.toString(day, QStringLiteral("d MMM"));
}

// What is left a day of an allowance, never below zero: nothing without the allowance.
std::optional<qint64> perDayLeft(std::optional<qint64> allowed, qint64 used, qint64 days)
{
    if (!allowed)
        return std::nullopt;
    // Integer division truncates: 5000 allowed, 4100 used and 9 days give 900 / 9 = 100. Use past
    // the allowance gives 0 rather than a negative figure.
    return std::max<qint64>(0, *allowed - used) / days;
}

} // namespace

std::optional<PlanStanding> currentStanding(const QSqlDatabase& db, const Plan& plan, QDate today)
{
    // A cache for this one call; currentStandings shares one across all plans instead.
    StatementCache statements(db);
    return currentStanding(statements, plan, today);
}

std::optional<PlanStanding> currentStanding(StatementCache& statements, const Plan& plan,
                                            QDate today)
{
    PlanStanding s;
    s.plan = plan;
    s.today = today;
    s.period = billingPeriod(plan.billingDay, today);
    // Usage is read only for the derived period, and a failed read yields no standing rather than
    // one with zeroed use.
    const std::optional<PeriodUsage> used = queryPeriodUsage(statements, plan, s.period);
    if (!used)
        return std::nullopt;
    s.used = *used;
    return s;
}

std::vector<PlanStanding> currentStandings(const QSqlDatabase& db, QDate today)
{
    std::vector<PlanStanding> standings;
    // One cache for every plan, so each statement is prepared once for the whole list.
    StatementCache statements(db);
    for (const Plan& plan : readPlans(db))
        if (std::optional<PlanStanding> s = currentStanding(statements, plan, today))
            standings.push_back(std::move(*s));
    return standings;
}

QString standingUse(const PlanStanding& s, const QLocale& locale, int band)
{
    const std::optional<Measure> kind = binding(s, band);
    if (!kind)
        return QStringLiteral("%1, %2 since %3")
            .arg(olahwaktu(s.used.seconds), s.used.cost.total().display(locale),
                 dayText(s.period.start, locale));
    // Traffic some of whose connections had no counters is at least what was counted.
    const bool atLeast = *kind == Measure::Traffic && !s.used.trafficCounted();
    // And corrected to the provider's meter, said so.
    const bool corrected = *kind == Measure::Traffic && band < 0 && s.used.adjustedBytes != 0;
    // Dereferencing allowedIn is sound here because binding only returns a measure whose allowedIn
    // had a value for this band.
    return QStringLiteral("%1%2 of %3 (%4)%5")
        .arg(atLeast ? QStringLiteral("at least ") : QString(),
             measureText(s.usedIn(*kind, band), *kind, locale),
             measureText(*s.allowedIn(*kind, band), *kind, locale), percentText(s.percent(band)),
             corrected ? QStringLiteral(", corrected") : QString());
}

QString standingHeadline(const PlanStanding& s, const QLocale& locale)
{
    // The headline always speaks of the main allowances.
    return s.plan.entry + QStringLiteral(": ") + standingUse(s, locale);
}

QString standingOutlook(const PlanStanding& s, const QLocale& locale, Wording wording)
{
    const std::optional<Measure> kind = binding(s);
    const QString end = dayText(s.period.end, locale);
    if (!kind)
        return QStringLiteral("until %1").arg(end);
    // As in standingUse, the allowance exists for the measure binding chose.
    const qint64 used = s.usedIn(*kind), allowed = *s.allowedIn(*kind);
    const qint64 days = s.daysLeft();
    const qint64 projected = s.projectedIn(*kind);
    // Brief wording puts the per-day figure and the pace into one line while something is left.
    // For example, 5000 allowed, 4100 used and 9 days give "100 a day for 9 days", with " (over)"
    // when the projection passes 5000.
    if (wording == Wording::Brief && used < allowed)
        return QStringLiteral("%1 a day for %2 %3; pace %4%5")
            .arg(measureText((allowed - used) / days, *kind, locale))
            .arg(days)
            .arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"),
                 measureText(projected, *kind, locale),
                 projected > allowed ? QStringLiteral(" (over)") : QString());
    // Once the allowance is reached there is no per-day figure. Below it, used < allowed keeps the
    // remainder positive without the clamp perDayLeft needs.
    QString text = used >= allowed
                       ? QStringLiteral("nothing left until %1").arg(end)
                       : QStringLiteral("%1 a day left for %2 %3")
                             .arg(measureText((allowed - used) / days, *kind, locale))
                             .arg(days)
                             .arg(days == 1 ? QStringLiteral("day") : QStringLiteral("days"));
    // Brief wording with nothing left stops here, without the pace.
    if (wording == Wording::Brief)
        return text;
    text +=
        QStringLiteral("; at this pace %1 by %2").arg(measureText(projected, *kind, locale), end);
    // For example, a projection of 6100 against 5000 adds ", over by 1100".
    if (projected > allowed)
        text += QStringLiteral(", over by %1").arg(measureText(projected - allowed, *kind, locale));
    return text;
}

QString warningText(const PlanStanding& s, const QLocale& locale, int band)
{
    // Warned of only where an allowance is set.
    const Measure kind = binding(s, band).value_or(Measure::Time);
    // "plan" for the main allowances, else the band's own name. band must then index plan.bands.
    const QString what = band < 0
                             ? QStringLiteral("plan")
                             : s.plan.bands[std::size_t(band)].band + QStringLiteral(" allowance");
    return QStringLiteral("%1 has used %2 of its %3: %4 of %5, until %6")
        .arg(s.plan.entry, percentText(s.percent(band)), what,
             measureText(s.usedIn(kind, band), kind, locale),
             measureText(s.allowedIn(kind, band).value_or(0), kind, locale),
             dayText(s.period.end, locale));
}

QString bandStandingText(const PlanStanding& s, const QLocale& locale, int band)
{
    // band must index plan.bands. Only time and traffic are listed, as a band has no cost
    // allowance.
    const BandAllowance& allowance = s.plan.bands[std::size_t(band)];
    QStringList of;
    if (allowance.seconds)
        of << QStringLiteral("time %1").arg(planSecondsText(*allowance.seconds));
    if (allowance.bytes)
        of << QStringLiteral("traffic %1").arg(planBytesText(*allowance.bytes));
    return QStringLiteral("%1 allowance: %2; %3%4")
        .arg(allowance.band, of.join(QStringLiteral(", ")), standingUse(s, locale, band),
             s.exceeded(band) ? QStringLiteral(", exceeded") : QString());
}

QString statusText(const std::vector<PlanStanding>& standings, const QLocale& locale)
{
    // A fixed line, so --status never prints nothing.
    if (standings.empty())
        return QStringLiteral("No entry has a plan.\n");
    QString text;
    for (const PlanStanding& s : standings) {
        text += QStringLiteral("%1: %2 to %3\n")
                    .arg(s.plan.entry, s.period.start.toString(Qt::ISODate),
                         s.period.end.toString(Qt::ISODate));
        // Traffic here is trafficBytes, the counted bytes plus the correction, floored at 0. It
        // gets "at least" while any connection went uncounted.
        text += QStringLiteral("  used: %1, %2%3, %4\n")
                    .arg(olahwaktu(s.used.seconds),
                         s.used.trafficCounted() ? QString() : QStringLiteral("at least "),
                         trafficText(std::uint64_t(s.used.trafficBytes())),
                         s.used.cost.total().display(locale));
        // The correction is shown with its sign and then its size: -2000000 prints "-" and the
        // text of 2000000.
        if (s.used.adjustedBytes != 0)
            text += QStringLiteral("  (traffic corrected by %1%2 to match the provider)\n")
                        .arg(s.used.adjustedBytes > 0 ? QStringLiteral("+") : QStringLiteral("-"),
                             trafficText(std::uint64_t(std::llabs(s.used.adjustedBytes))));
        if (!s.used.trafficCounted())
            text += QStringLiteral("  (%1 connection%2 without counted traffic)\n")
                        .arg(s.used.uncounted)
                        .arg(s.used.uncounted == 1 ? QString() : QStringLiteral("s"));
        QStringList allowances;
        if (s.plan.allowedSeconds)
            allowances << QStringLiteral("time %1").arg(planSecondsText(*s.plan.allowedSeconds));
        if (s.plan.allowedBytes)
            allowances << QStringLiteral("traffic %1").arg(planBytesText(*s.plan.allowedBytes));
        if (s.plan.allowedMoney)
            allowances << QStringLiteral("money %1").arg(s.plan.allowedMoney->display(locale));
        text += QStringLiteral("  allowance: %1\n")
                    .arg(allowances.isEmpty() ? QStringLiteral("none")
                                              : allowances.join(QStringLiteral(", ")));
        // Only with an allowance, since standingUse would otherwise repeat the use line above.
        if (s.plan.hasAllowance())
            text += QStringLiteral("  %1%2\n")
                        .arg(standingUse(s, locale),
                             s.exceeded() ? QStringLiteral(", exceeded") : QString());
        for (std::size_t b = 0; b < s.plan.bands.size(); ++b)
            text += QStringLiteral("  %1\n").arg(bandStandingText(s, locale, int(b)));
        // After the band lines, one line tells whether the main allowances count every band's use
        // or only what the bands leave, per mainCountsAll.
        if (!s.plan.bands.empty())
            text += s.plan.mainCountsAll
                        ? QStringLiteral("  the main allowances count every band\n")
                        : QStringLiteral("  the main allowances count the rest\n");
        text += QStringLiteral("  %1\n").arg(standingOutlook(s, locale));
        // The limit line appears only when the plan sets a per cent to act at.
        if (s.plan.actAt)
            text += QStringLiteral("  limit: %1 at %2 %\n")
                        .arg(planActionText(s.plan.act))
                        .arg(*s.plan.actAt);
    }
    return text;
}

QByteArray statusJson(const std::vector<PlanStanding>& standings)
{
    // Written by hand: money goes out as the exact amount with two decimals ("12.30"), which
    // a number through QJsonValue would not keep.
    QByteArray out = "{\"entries\": [";
    // Each field goes on its own line followed by a comma unless last. So only the final field of
    // an entry may pass last = true, or the object stops being valid JSON.
    const auto field = [&out](const char* name, const QByteArray& value, bool last = false) {
        out += "\n    \"";
        out += name;
        out += "\": " + value + (last ? "" : ",");
    };
    // Absent optionals become JSON null, so an allowance the plan does not set reads as null, not
    // 0.
    const auto number = [](std::optional<qint64> v) {
        return v ? QByteArray::number(*v) : QByteArray("null");
    };
    const auto money = [](std::optional<Money> m) {
        if (!m)
            return QByteArray("null");
        // The sign is written once and the parts come from the absolute cents: -1205 gives
        // "-12.05" and 7 gives "0.07".
        const qint64 cents = m->cents();
        return QByteArray(cents < 0 ? "-" : "") + QByteArray::number(std::llabs(cents) / 100) +
               '.' + QByteArray::number(std::llabs(cents) % 100).rightJustified(2, '0');
    };
    const auto text = [](const QString& v) {
        // A JSON string through Qt's own escaping.
        const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        // Compact output of a one-element array is ["..."]. Dropping the first and last byte
        // leaves the quoted, escaped string.
        return array.mid(1, array.size() - 2);
    };
    // One decimal: 82.46 becomes 82.5.
    const auto percent = [](double v) { return QByteArray::number(std::round(v * 10) / 10); };
    bool first = true;
    for (const PlanStanding& s : standings) {
        // A comma before every entry object but the first.
        out += first ? "\n  {" : ",\n  {";
        first = false;
        const qint64 days = s.daysLeft();
        // The money left a day is worked out in units. It is dereferenced only under allowedMoney,
        // where perDayLeft has an allowance and so returns a value.
        const std::optional<Money> moneyLeft =
            s.plan.allowedMoney
                ? std::optional<Money>(Money::fromUnits(
                      *perDayLeft(s.plan.allowedMoney->units(), s.used.cost.total().units(), days)))
                : std::nullopt;
        field("entry", text(s.plan.entry));
        field("period_start", text(s.period.start.toString(Qt::ISODate)));
        field("period_end", text(s.period.end.toString(Qt::ISODate)));
        field("days_left", QByteArray::number(days));
        field("used_seconds", QByteArray::number(s.used.seconds));
        // The bytes counted; where some connections had no counters, the traffic is at least
        // that, and uncounted_connections says how many.
        field("used_bytes", QByteArray::number(s.used.trafficBytes()));
        field("uncounted_connections", QByteArray::number(s.used.uncounted));
        // The user's correction for the period, in used_bytes already.
        field("adjusted_bytes", QByteArray::number(s.used.adjustedBytes));
        field("used_cost", money(s.used.cost.total()));
        // What the main allowances count: all of it, or the rest of the bands' use.
        field("main_used_seconds", QByteArray::number(s.usedIn(Measure::Time)));
        field("main_used_bytes", number(s.usedIn(Measure::Traffic)));
        field("allowance_seconds", number(s.plan.allowedSeconds));
        field("allowance_bytes", number(s.plan.allowedBytes));
        field("allowance_cost", money(s.plan.allowedMoney));
        field("percent", percent(s.percent()));
        field("projected_percent", percent(s.projectedPercent()));
        field("projected_seconds", QByteArray::number(s.projectedIn(Measure::Time)));
        field("projected_bytes", number(s.projectedIn(Measure::Traffic)));
        // The projected cost always has a value, so it is written even for a plan without a money
        // allowance.
        field("projected_cost", money(Money::fromUnits(s.projectedIn(Measure::Cost))));
        field("per_day_left",
              "{\"seconds\": " + number(perDayLeft(s.plan.allowedSeconds, s.used.seconds, days)) +
                  ", \"bytes\": " +
                  number(perDayLeft(s.plan.allowedBytes, s.used.trafficBytes(), days)) +
                  ", \"cost\": " + money(moneyLeft) + "}");
        field("act_at", s.plan.actAt ? QByteArray::number(*s.plan.actAt) : QByteArray("null"));
        field("act", s.plan.actAt ? text(planActionText(s.plan.act)) : QByteArray("null"));
        QByteArray bands = "[";
        for (std::size_t b = 0; b < s.plan.bands.size(); ++b) {
            const BandAllowance& band = s.plan.bands[b];
            // i is the band's place in the plan, the index that the band-aware PlanStanding calls
            // take.
            const int i = int(b);
            bands += (b ? ", {" : "{") + QByteArray("\"band\": ") + text(band.band) +
                     ", \"used_seconds\": " + QByteArray::number(s.usedIn(Measure::Time, i)) +
                     ", \"used_bytes\": " + number(s.usedIn(Measure::Traffic, i)) +
                     ", \"allowance_seconds\": " + number(band.seconds) +
                     ", \"allowance_bytes\": " + number(band.bytes) +
                     ", \"percent\": " + percent(s.percent(i)) +
                     ", \"exceeded\": " + (s.exceeded(i) ? "true" : "false") + "}";
        }
        field("bands", bands + "]");
        field("main_counts", s.plan.mainCountsAll ? "\"all\"" : "\"rest\"");
        field("exceeded", s.exceeded() ? "true" : "false", true);
        out += "\n  }";
    }
    // An empty list closes straight after "[", and a non-empty one on its own line after the last
    // object.
    out += standings.empty() ? "]}\n" : "\n]}\n";
    return out;
}
