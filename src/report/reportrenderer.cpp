/*
 * Draws a ReportLayout onto a paged device. The title and header go down once, then one detail
 * band per row pulled from the row source, then the summary and, when it has a drawing, the chart,
 * with a new page whenever the next band would pass the printable height. BandPainter converts
 * millimetres to device units from the device's vertical logical DPI. It draws each band's white
 * background, its controls, its drawing and its optional bottom rule, in that order. A data text
 * takes the named column of the current row; a missing column or no row prints empty.
 */
#include "reportrenderer.h"

#include <QFontMetricsF>

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSqlRecord>
#include <QTextLayout>
#include <algorithm>

namespace {

class BandPainter {
public:
    BandPainter(QPainter& painter, QPagedPaintDevice* device)
        : m_painter(painter)
        , m_device(device)
        , m_pxPerMm(device->logicalDpiY() / 25.4)
    {}

    // The vertical DPI is used for both axes. Example: at 600 dpi, 1 mm is about 23.6 units.
    double px(double mm) const { return mm * m_pxPerMm; }

    // Draws one band whose top lies at bandTop (mm from the top of the printable area).
    void draw(const ReportBand& band, double bandTop, const QSqlRecord* row)
    {
        const double width = px(bandWidthMm());
        // The band is cleared to white first, so its controls and drawing paint over nothing left
        // beneath.
        m_painter.fillRect(QRectF(0, px(bandTop), width, px(band.height)), Qt::white);
        for (const ReportControl& c : band.controls)
            drawControl(c, bandTop, row);
        if (band.drawing)
            band.drawing(m_painter, QRectF(0, px(bandTop), width, px(band.height)));
        if (band.bottomRule) {
            // At 600 dpi one point is about 8.3 units; the line is centred half its thickness
            // above the band's bottom, so it stays inside the band.
            const double thickness = m_device->logicalDpiY() / 72.0; // one point
            const double y = px(bandTop + band.height) - thickness / 2;
            m_painter.setPen(QPen(Qt::black, thickness, Qt::SolidLine, Qt::FlatCap));
            m_painter.drawLine(QPointF(0, y), QPointF(width, y));
        }
    }

    double bandWidthMm() const
    {
        const QPageLayout page = m_device->pageLayout();
        // This is the page's width less its margins, and every band spans it.
        return page.paintRect(QPageLayout::Millimeter).width();
    }
    double pageHeightMm() const
    {
        return m_device->pageLayout().paintRect(QPageLayout::Millimeter).height();
    }

private:
    void drawControl(const ReportControl& c, double bandTop, const QSqlRecord* row)
    {
        if (c.kind == ReportControl::Shape) {
            // A double rule: the top and bottom edges of the box, one device dot wide.
            QPen pen(c.color, 0);
            m_painter.setPen(pen);
            const double left = px(c.left), right = px(c.left + c.width);
            const double top = px(bandTop + c.top), bottom = px(bandTop + c.top + c.height);
            m_painter.drawLine(QPointF(left, top), QPointF(right, top));
            m_painter.drawLine(QPointF(left, bottom), QPointF(right, bottom));
            return;
        }
        QString text = c.text;
        if (c.kind == ReportControl::DataText) {
            text.clear();
            if (row) {
                const int field = row->indexOf(c.text);
                if (field >= 0)
                    text = row->value(field).toString();
            }
        }
        const QFontMetricsF metrics(c.font, m_device);
        // A text wider than its room is condensed, to three quarters at most, then cut.
        const bool fits = c.width == ReportControl::fitsText;
        // Controls that fit their text and right-aligned fixed boxes keep to one line; all other
        // controls wrap.
        const bool oneLine = fits || (c.align & Qt::AlignRight);
        // A room of 0 means no limit and skips the condensing.
        const double room = fits ? (c.room > 0 ? px(c.room) : 0) : px(c.width);
        double condensed = 1.0;
        if (oneLine && room > 0) {
            const double natural = metrics.horizontalAdvance(text) + 1;
            if (natural > room) {
                // Example: room 100 and natural width 120 give 0.833, which fits. With natural
                // width 150 the factor stops at 0.75, and 112.5 still exceeds 100, so the text is
                // cut to about 132 unscaled units, roughly 99 once scaled.
                condensed = std::max(0.75, room / natural);
                if (natural * condensed > room)
                    text = metrics.elidedText(text, Qt::ElideRight, room / condensed - 1);
            }
        }
        // A fit-to-text control takes its width from the text after any cut.
        const double width = fits ? metrics.horizontalAdvance(text) + 1 : px(c.width);
        const QRectF box(px(c.left), px(bandTop + c.top), fits ? width * condensed : width,
                         px(c.height));
        m_painter.fillRect(box, Qt::white); // opaque behind the text
        if (condensed == 1.0) {
            drawWrapped(text, c.font, c.color, box, c.align);
            return;
        }
        m_painter.save();
        m_painter.translate(box.topLeft());
        // Only the horizontal axis is scaled; the text is laid out in the box's width divided by
        // the factor, so after scaling it fills the box.
        m_painter.scale(condensed, 1.0);
        drawWrapped(text, c.font, c.color, QRectF(0, 0, box.width() / condensed, box.height()),
                    c.align);
        m_painter.restore();
    }

    // Word-wrapped inside the box; only the lines that fit whole in its height print.
    void drawWrapped(const QString& text, const QFont& font, const QColor& color, const QRectF& box,
                     Qt::Alignment align)
    {
        QTextLayout layout(text, font, m_device);
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        int fitting = 0;
        // Every line is laid out to count how many fit; the half-unit slack absorbs rounding in
        // the line heights.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            line.setPosition(QPointF(0, y));
            y += line.height();
            // A first line taller than the box means nothing prints.
            if (y <= box.height() + 0.5)
                ++fitting;
        }
        layout.endLayout();
        m_painter.setPen(color);
        for (int i = 0; i < fitting; ++i)
            layout.lineAt(i).draw(&m_painter, box.topLeft());
    }

    QPainter& m_painter;
    QPagedPaintDevice* m_device;
    double m_pxPerMm;
};

} // namespace

bool renderReport(const ReportLayout& layout, const ReportRows& rows, QPagedPaintDevice* device)
{
    // A page layout the device refuses fails the render before anything is painted.
    if (!device->setPageLayout(QPageLayout(layout.pageSize, QPageLayout::Portrait, layout.marginsMm,
                                           QPageLayout::Millimeter)))
        return false;
    QPainter painter;
    if (!painter.begin(device))
        return false;
    BandPainter bands(painter, device);
    const double pageHeight = bands.pageHeightMm();
    // The tolerance lets bands whose heights add up to exactly the page's height still fit,
    // despite floating-point sums.
    const double epsilon = 1e-6;

    double y = 0;
    // The title and header go on the first page without any height check, and neither is repeated
    // on later pages.
    bands.draw(layout.title, y, nullptr);
    y += layout.title.height;
    bands.draw(layout.header, y, nullptr);
    y += layout.header.height;

    auto nextPage = [&] {
        if (!device->newPage())
            return false;
        y = 0;
        return true;
    };

    // With no rows callable, or a source that yields nothing, the loop draws no rows and one empty
    // detail band follows.
    const ReportRowSource source = rows ? rows() : ReportRowSource();
    QSqlRecord row;
    bool any = false;
    while (source && source(&row)) {
        any = true;
        // The page break comes before a detail band that would not fit, so no band is split across
        // pages.
        if (y + layout.detail.height > pageHeight + epsilon && !nextPage())
            return false;
        bands.draw(layout.detail, y, &row);
        y += layout.detail.height;
    }
    if (!any) {
        bands.draw(layout.detail, y, nullptr);
        y += layout.detail.height;
    }
    // The summary moves whole to a new page when it does not fit after the last row.
    if (y + layout.summary.height > pageHeight + epsilon && !nextPage())
        return false;
    bands.draw(layout.summary, y, nullptr);
    y += layout.summary.height;
    if (layout.chart.drawing) {
        if (y + layout.chart.height > pageHeight + epsilon && !nextPage())
            return false;
        bands.draw(layout.chart, y, nullptr);
    }
    // The result is what ending the painter reports, after every band has been drawn.
    return painter.end();
}
