#pragma once
// Where a report goes on the screen: a modeless preview window.

#include <QString>

#include "reportpdf.h"

#include <functional>

class QPrintPreviewDialog;
class QWidget;
class UsageReport;

// Opens a preview of the form's report that deletes itself when closed; the pages follow the
// form's captions and rows as they are when drawn. onFailure runs when a page cannot be drawn.
QPrintPreviewDialog* openReportPreview(UsageReport& form, QWidget* parent,
                                       std::function<void()> onFailure);
