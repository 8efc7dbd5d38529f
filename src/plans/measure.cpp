/*
 * Converts between measures and their lower-case names, and writes a figure in a measure's own
 * form: time through olahwaktu, cost as Money in the locale, traffic through trafficText.
 */
#include "measure.h"

#include "duration.h"
#include "money.h"
#include "traffic.h"

#include <algorithm>

std::optional<Measure> measureNamed(const QString& name)
{
    // Trimmed and lowered first, so " Cost " names Measure::Cost.
    const QString n = name.trimmed().toLower();
    for (const Measure m : {Measure::Time, Measure::Cost, Measure::Traffic})
        if (n == measureName(m))
            return m;
    return std::nullopt;
}

QString measureName(Measure measure)
{
    switch (measure) {
    case Measure::Time:
        return QStringLiteral("time");
    case Measure::Cost:
        return QStringLiteral("cost");
    case Measure::Traffic:
        break;
    }
    return QStringLiteral("traffic");
}

QString measureText(qint64 value, Measure measure, const QLocale& locale)
{
    switch (measure) {
    case Measure::Time:
        return olahwaktu(value);
    case Measure::Cost:
        return Money::fromUnits(value).display(locale);
    case Measure::Traffic:
        break;
    }
    // A negative traffic figure is shown as 0 rather than wrapping when made unsigned.
    return trafficText(std::uint64_t(std::max<qint64>(0, value)));
}
