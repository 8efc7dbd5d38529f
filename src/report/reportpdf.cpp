#include "reportpdf.h"

#include "reportrenderer.h"
#include "usagereport.h"

#include <QPdfWriter>
#include <QSaveFile>

bool writeReportPdf(const UsageReport& form, const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    bool drawn = false;
    {
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Dial up networking usage report"));
        writer.setCreator(QStringLiteral("Dialtally"));
        writer.setResolution(600);
        drawn = renderReport(form.QuickRep1, form.QRSubDetail1, &writer);
    }
    if (!drawn) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("the report could not be drawn");
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
