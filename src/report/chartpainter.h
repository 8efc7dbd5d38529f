#pragma once
// Draws the usage chart with QPainter onto any device: the window's widget, the report's
// page (in millimetres, at print quality) and an image or PDF file. One drawing for all.

#include "usagechart.h"

#include <QLocale>
#include <QRectF>
#include <QString>

class QFontMetricsF;
class QPainter;

// A bar's figures in full: "7 Mar 2026: 0:12:5, 1.5 MB (1.2 MB down, 300.0 kB up), 3.25".
QString chartBarText(const ChartBar& bar, const QLocale& locale);

// Where the parts of a chart go in an area, for the font it is lettered in.
struct ChartGeometry {
    QRectF plot;        // the bars' space; its bottom is zero
    qint64 top = 1;     // the value at the plot's top: a round number at least the highest
    double slot = 0;    // the width each bar has, with its gap
    int labelEvery = 1; // every how many bars a label goes under

    ChartGeometry(const QRectF& area, const UsageChart& chart, Measure measure,
                  const QLocale& locale, const QFontMetricsF& metrics);
    QRectF bar(std::size_t index, qint64 value) const;
    // The bar under a point: -1 for none.
    int barAt(const QPointF& point, std::size_t bars) const;
};

// The chart's lettering: 8 points of the report's sans serif.
QFont chartFont();

void paintUsageChart(QPainter& painter, const QRectF& area, const UsageChart& chart,
                     Measure measure, const QLocale& locale, int highlighted = -1);
