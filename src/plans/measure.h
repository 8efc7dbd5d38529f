#pragma once
// What usage is counted in: connection time (seconds), cost (ten-thousandths of the currency)
// or traffic (bytes both ways); and a figure of each as people read it.

#include <QLocale>
#include <QString>

#include <optional>

enum class Measure { Time, Cost, Traffic };

// Of three figures, the one a measure counts: time's, cost's or traffic's.
template <typename T> T inMeasure(Measure measure, T time, T cost, T traffic)
{
    switch (measure) {
    case Measure::Time:
        return time;
    case Measure::Cost:
        return cost;
    case Measure::Traffic:
        break;
    }
    return traffic;
}

// "time", "cost", "traffic"; nothing for another name.
std::optional<Measure> measureNamed(const QString& name);
QString measureName(Measure measure);

// "1:2:5" (time), "12.34" (cost, rounded as every cost shown), "1.5 MB" (traffic).
QString measureText(qint64 value, Measure measure, const QLocale& locale);
