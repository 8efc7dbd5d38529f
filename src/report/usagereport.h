#pragma once

#include <functional>
// The usage report: its layout, QuickRep1, whose controls keep their designer names, and the
// rows of its detail band. No window: the preview, the printer and the PDF file all draw it.

#include "reportlayout.h"
#include "reportrenderer.h"

class UsageReport {
public:
    UsageReport();

    ReportLayout QuickRep1;
    // The detail band's rows.
    ReportRows QRSubDetail1;
    // After a rendering: why its rows are not the whole listing (the log cannot be read, or
    // gave fewer rows than it counts); empty when they are. Unset: nothing to check.
    std::function<QString()> rowsProblem;

    // Sets a label's caption; false when the layout has no such label.
    bool setCaption(const QString& name, const QString& caption);
};
