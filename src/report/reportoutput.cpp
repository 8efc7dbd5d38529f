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
    QObject::connect(preview, &QPrintPreviewDialog::paintRequested, preview,
                     [&form, onFailure = std::move(onFailure)](QPrinter* printer) {
                         if (!renderReport(form.QuickRep1, form.QRSubDetail1, printer) && onFailure)
                             onFailure();
                     });
    preview->show();
    return preview;
}
