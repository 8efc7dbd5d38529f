#pragma once
// Draws a banded report onto paged devices: the preview's printer and PDF files alike.

#include "reportlayout.h"

#include <QSqlRecord>

#include <functional>

class QPagedPaintDevice;

// The detail rows of one rendering: each call gives the next row (false at the end); columns
// are found by name, any case.
using ReportRowSource = std::function<bool(QSqlRecord* row)>;
// Opens the detail rows afresh for each rendering.
using ReportRows = std::function<ReportRowSource()>;

// Sets the device's page layout and draws every page. False when the device cannot be
// painted on or a page cannot be started.
bool renderReport(const ReportLayout& layout, const ReportRows& rows, QPagedPaintDevice* device);
