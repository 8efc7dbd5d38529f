/*
 * Writes a usage chart to a file: as a PDF page when the path ends in ".pdf" in any case,
 * otherwise as a PNG image. Both branches draw through paintUsageChart, with a font sized for the
 * target, into the device of an OutputFile opened first. The file is committed when drawing and
 * saving succeed and cancelled otherwise.
 */
#include "chartfile.h"

#include "chartpainter.h"
#include "outputfile.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

bool writeChartFile(const UsageChart& chart, Measure measure, const QString& path,
                    const QLocale& locale, QString& error)
{
    OutputFile file(path);
    if (!file.open(error))
        return false;
    bool drawn = false;
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        // A landscape A4 page, the chart across it.
        QPdfWriter writer(file.device());
        writer.setTitle(QStringLiteral("Dial up networking usage chart"));
        writer.setCreator(QStringLiteral("Dialtally"));
        // At 600 dpi, paintRectPixels gives the printable area inside the 12.7 mm margins in the
        // writer's own pixels.
        writer.setResolution(600);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(12.7, 12.7, 12.7, 12.7),
                                         QPageLayout::Millimeter));
        QPainter painter;
        if (painter.begin(&writer)) {
            QFont font = chartFont();
            font.setPointSizeF(10);
            painter.setFont(font);
            const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
            // The chart spans the full printable width and the top 80 % of its height.
            paintUsageChart(painter, QRectF(0, 0, page.width(), page.height() * 0.8), chart,
                            measure, locale);
            // Stays false when begin fails, so a PDF that could not be started is also cancelled.
            drawn = painter.end();
        }
    } else {
        QImage image(chartImageWidth, chartImageHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            QFont font = chartFont();
            font.setPixelSize(14);
            painter.setFont(font);
            paintUsageChart(painter, QRectF(10, 10, chartImageWidth - 20, chartImageHeight - 20),
                            chart, measure, locale);
        }
        drawn = image.save(file.device(), "PNG");
    }
    if (!drawn) {
        // A full disk, rather than the drawing, is the likelier cause: it is said.
        const QString failure = file.writeFailure();
        file.cancel();
        error = failure.isEmpty() ? QStringLiteral("the chart could not be drawn") : failure;
        return false;
    }
    // Committing can still fail, and then it sets error itself.
    return file.commit(error);
}
