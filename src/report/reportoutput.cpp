/*
 * Opens a non-modal print preview that deletes itself when closed. Whenever the preview asks for
 * pages, it redraws the form's report through renderReport and calls onFailure if the drawing
 * fails. The form is captured by reference, so it must outlive the preview window.
 */
#include "reportoutput.h"

#include "reportrenderer.h"
#include "usagereport.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

QPrintPreviewDialog* openReportPreview(UsageReport& form, QWidget* parent,
                                       std::function<void()> onFailure)
{
    auto* preview = new QPrintPreviewDialog(parent, Qt::Window);
    preview->setObjectName(QStringLiteral("ReportPreview"));
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(QStringLiteral("Dial up networking usage report"));
    preview->setWindowModality(Qt::NonModal);
    // A PDF printed from the preview carries the report's title, as one written directly.
    preview->printer()->setDocName(QStringLiteral("Dial up networking usage report"));
    preview->printer()->setCreator(QStringLiteral("Dialtally"));
    // Each request draws anew, so a change to the form's captions or rows shows on the next
    // repaint.
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview,
                     [&form, onFailure = std::move(onFailure)](QPrinter* printer) {
                         if (!renderReport(form.QuickRep1, form.QRSubDetail1, printer) && onFailure)
                             onFailure();
                     });
    preview->show();
    return preview;
}
