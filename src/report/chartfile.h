#pragma once
// The usage chart as a file: a PNG picture or a PDF page, from the command line.

#include "usagechart.h"

#include <QLocale>
#include <QString>

// Writes the chart to path: PDF when the name ends in ".pdf", else PNG. The file is replaced
// only once it is whole; false with why in error.
bool writeChartFile(const UsageChart& chart, Measure measure, const QString& path,
                    const QLocale& locale, QString& error);

// The size of the PNG picture, in pixels.
constexpr int chartImageWidth = 1200, chartImageHeight = 600;
