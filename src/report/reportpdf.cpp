#include "reportpdf.h"

#include "outputfile.h"
#include "reportrenderer.h"
#include "usagereport.h"

#include <QPdfWriter>

bool writeReportPdf(const UsageReport& form, const QString& path, QString& error)
{
    OutputFile file(path);
    if (!file.open(error))
        return false;
    bool drawn = false;
    {
        QPdfWriter writer(file.device());
        writer.setTitle(QStringLiteral("Dial up networking usage report"));
        writer.setCreator(QStringLiteral("Dialtally"));
        writer.setResolution(600);
        drawn = renderReport(form.QuickRep1, form.QRSubDetail1, &writer);
    }
    if (!drawn) {
        // A full disk, rather than the drawing, is the likelier cause: it is said.
        const QString failure = file.writeFailure();
        file.cancel();
        error = failure.isEmpty() ? QStringLiteral("the report could not be drawn") : failure;
        return false;
    }
    // A report of part of the rows under the whole listing's totals is never written.
    if (const QString problem = form.rowsProblem ? form.rowsProblem() : QString();
        !problem.isEmpty()) {
        file.cancel();
        error = problem;
        return false;
    }
    return file.commit(error);
}
