/*
 * Lays out and paints the usage chart with QPainter. ChartGeometry turns an area, the chart and
 * the font's metrics into a plot rectangle, a rounded top value, a slot width per bar and a label
 * spacing. paintUsageChart draws the heading, value lines, bars, allowance and pace lines, axes
 * and key through that one geometry. barAt answers the reverse question for a point, so a caller
 * that paints and hit-tests with the same area, chart, measure and metrics finds the bars where
 * they were drawn. The painter's state is saved when painting starts and restored at its end, so
 * pens set here do not reach the caller.
 */
#include "chartpainter.h"

#include "duration.h"
#include "traffic.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace {

const QColor barColour(40, 90, 170);
const QColor sentColour(240, 150, 40);
const QColor allowanceColour(200, 30, 30);

// The smallest round number at least value: 1, 2 or 5 times a power of ten; for time, whole
// seconds, minutes or hours of the clock's own steps.
qint64 roundUp(qint64 value, Measure measure)
{
    // For time the clock steps are tried first; a value above the largest (480 hours) falls
    // through to the 1, 2, 5 search below. Example: 700 seconds gives 900.
    if (measure == Measure::Time)
        for (const qint64 step :
             {10, 20, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 3 * 3600, 6 * 3600, 12 * 3600,
              24 * 3600, 48 * 3600, 120 * 3600, 240 * 3600, 480 * 3600})
            if (step >= value)
                return step;
    // Example: 730 tries 1, 2, 5, 10, 20, 50, 100, 200 and 500, then returns 1000.
    qint64 step = 1;
    while (true) {
        for (const qint64 m : {1, 2, 5})
            if (step * m >= value)
                return step * m;
        // While step is at most max/100, step*10*5 stays within qint64; past that the value itself
        // becomes the top, unrounded.
        if (step > std::numeric_limits<qint64>::max() / 100)
            return value;
        step *= 10;
    }
}

// The allowance counts toward the highest value so its line falls inside the plot; with no
// allowance and no bars the result is 0.
qint64 highest(const UsageChart& chart, Measure measure)
{
    qint64 top = chart.allowanceADay(measure).value_or(0);
    for (const ChartBar& bar : chart.bars)
        top = std::max(top, UsageChart::value(bar, measure));
    return top;
}

} // namespace

QFont chartFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8);
    return font;
}

QString chartBarText(const ChartBar& bar, const QLocale& locale)
{
    return QStringLiteral("%1: %2, %3 (%4 down, %5 up), %6")
        .arg(bar.title, olahwaktu(bar.seconds), trafficText(std::uint64_t(bar.down + bar.up)),
             trafficText(std::uint64_t(bar.down)), trafficText(std::uint64_t(bar.up)),
             bar.cost.total().display(locale));
}

ChartGeometry::ChartGeometry(const QRectF& area, const UsageChart& chart, Measure measure,
                             const QLocale& locale, const QFontMetricsF& metrics)
{
    // top is at least 1, so the divisions by top in bar() and in the painting never divide by
    // zero, even for an empty chart or all-zero values.
    top = std::max<qint64>(1, roundUp(highest(chart, measure), measure));
    // Room on the left for the widest value label, above for the heading, below for the
    // bars' labels.
    double labelWidth = 0;
    // Only the three labels the axis paints are measured: zero, half and the top.
    for (const qint64 v : {qint64(0), top / 2, top})
        labelWidth =
            std::max(labelWidth, metrics.horizontalAdvance(measureText(v, measure, locale)));
    const double line = metrics.height();
    // Example with a line height of 10 and a label width of 40 in a 400 by 300 area at the origin:
    // the plot starts at x 45 and y 16 and is 350 wide and 270 high, leaving 14 below for the
    // bars' labels.
    plot = QRectF(area.left() + labelWidth + line * 0.5, area.top() + line * 1.6,
                  area.width() - labelWidth - line, area.height() - line * 3.0);
    // Counting at least one bar keeps slot finite for an empty chart.
    const std::size_t n = std::max<std::size_t>(1, chart.bars.size());
    slot = plot.width() / double(n);
    double widest = 0;
    for (const ChartBar& bar : chart.bars)
        widest = std::max(widest, metrics.horizontalAdvance(bar.label));
    // Labels as often as they fit: every bar, else every 2nd, 5th, 10th.
    for (const int every : {1, 2, 5, 10, 20, 50}) {
        labelEvery = every;
        if (widest + line * 0.3 <= slot * every)
            break;
    }
}

QRectF ChartGeometry::bar(std::size_t index, qint64 value) const
{
    // top is at least every bar's value, so the rectangle stays inside the plot. It starts 15%
    // into its slot and takes 70% of it, leaving a 15% gap on each side.
    const double height = plot.height() * double(value) / double(top);
    const double x = plot.left() + slot * double(index) + slot * 0.15;
    return QRectF(x, plot.bottom() - height, slot * 0.7, height);
}

int ChartGeometry::barAt(const QPointF& point, std::size_t bars) const
{
    // One extra unit at the bottom lets a point on the axis line still hit a bar; a slot of zero
    // or less finds no bar.
    if (!plot.adjusted(0, 0, 0, 1).contains(point) || slot <= 0)
        return -1;
    // The whole slot, gaps included, belongs to its bar. The offset cannot be negative here,
    // because the point already lies within the plot.
    const auto index = std::size_t((point.x() - plot.left()) / slot);
    return index < bars ? int(index) : -1;
}

void paintUsageChart(QPainter& painter, const QRectF& area, const UsageChart& chart,
                     Measure measure, const QLocale& locale, int highlighted)
{
    painter.save();
    // Measured on the painter's device: a printer's dots are not the screen's.
    const QFontMetricsF metrics(painter.font(), painter.device());
    const ChartGeometry g(area, chart, measure, locale, metrics);
    const double line = metrics.height();
    const QPen axisPen(Qt::black, 0);

    // Heading: what is charted, in which measure.
    painter.setPen(Qt::black);
    // The heading's strip is 1.2 lines tall, inside the 1.6 lines above the plot.
    painter.drawText(QRectF(area.left(), area.top(), area.width(), line * 1.2),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     chart.heading + QStringLiteral(" \u2014 ") + measureName(measure));

    // The value axis: zero, half and the top, with light lines across.
    for (const qint64 v : {qint64(0), g.top / 2, g.top}) {
        // This is the same height formula as bar(), so a gridline lines up with the top of a bar
        // of the same value.
        const double y = g.plot.bottom() - g.plot.height() * double(v) / double(g.top);
        painter.setPen(QPen(QColor(200, 200, 200), 0));
        painter.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawText(
            QRectF(area.left(), y - line / 2, g.plot.left() - area.left() - line * 0.3, line),
            Qt::AlignRight | Qt::AlignVCenter, measureText(v, measure, locale));
    }

    // The bars: received and sent stacked for traffic.
    for (std::size_t i = 0; i < chart.bars.size(); ++i) {
        const ChartBar& bar = chart.bars[i];
        // The default highlighted of -1 matches no bar.
        const bool lit = int(i) == highlighted;
        if (measure == Measure::Traffic) {
            // For traffic, received is drawn up from zero and sent is the part of the combined bar
            // above it; a bar with nothing sent gets a sent rectangle of zero height.
            const QRectF down = g.bar(i, bar.down);
            const QRectF both = g.bar(i, bar.down + bar.up);
            painter.fillRect(down, lit ? barColour.lighter(140) : barColour);
            painter.fillRect(QRectF(both.left(), both.top(), both.width(), down.top() - both.top()),
                             lit ? sentColour.lighter(130) : sentColour);
        } else {
            painter.fillRect(g.bar(i, UsageChart::value(bar, measure)),
                             lit ? barColour.lighter(140) : barColour);
        }
        // The label box is five slots wide and starts two slots left of its own, so it is centred
        // on the bar's slot.
        if (i % std::size_t(g.labelEvery) == 0)
            painter.drawText(QRectF(g.plot.left() + g.slot * double(i) - g.slot * 2,
                                    g.plot.bottom() + line * 0.2, g.slot * 5, line),
                             Qt::AlignHCenter | Qt::AlignTop, bar.label);
    }

    // The plan's allowance a day, across.
    if (const std::optional<qint64> allowed = chart.allowanceADay(measure)) {
        // The allowance was counted in highest(), so this line is never above the plot's top.
        const double y = g.plot.bottom() - g.plot.height() * double(*allowed) / double(g.top);
        painter.setPen(QPen(allowanceColour, 0, Qt::DashLine));
        painter.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
        painter.drawText(QRectF(g.plot.left(), y - line * 1.05, g.plot.width(), line),
                         Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("allowed a day: ") +
                             measureText(*allowed, measure, locale));
    }

    // And the pace so far, where it goes beside an allowance.
    if (const std::optional<qint64> pace = chart.paceADay(measure)) {
        const double y = g.plot.bottom() - g.plot.height() * double(*pace) / double(g.top);
        painter.setPen(QPen(Qt::darkGray, 0, Qt::DotLine));
        painter.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
        painter.drawText(QRectF(g.plot.left() + line * 0.3, y - line * 1.05, g.plot.width(), line),
                         Qt::AlignLeft | Qt::AlignBottom,
                         QStringLiteral("at this pace: ") + measureText(*pace, measure, locale) +
                             QStringLiteral(" a day"));
    }

    // The axes are drawn after the bars and lines, so they lie over the bars' bottom edges.
    painter.setPen(axisPen);
    painter.drawLine(g.plot.bottomLeft(), g.plot.bottomRight());
    painter.drawLine(g.plot.bottomLeft(), g.plot.topLeft());
    if (measure == Measure::Traffic) { // the key, at the heading's right
        const QString received = QStringLiteral("received"), sent = QStringLiteral("sent");
        // The key ends half a line before the area's right edge: 2.2 lines minus the 0.7, 0.3 and
        // 0.7 of spacing inside the key, besides the two texts.
        double x = area.right() - metrics.horizontalAdvance(received) -
                   metrics.horizontalAdvance(sent) - line * 2.2;
        const double y = area.top() + line * 0.35;
        painter.fillRect(QRectF(x, y, line * 0.5, line * 0.5), barColour);
        x += line * 0.7;
        painter.drawText(QPointF(x, y + line * 0.5), received);
        x += metrics.horizontalAdvance(received) + line * 0.3;
        painter.fillRect(QRectF(x, y, line * 0.5, line * 0.5), sentColour);
        painter.drawText(QPointF(x + line * 0.7, y + line * 0.5), sent);
    }
    // This matches the save() at the start; the caller's pen and font come back unchanged.
    painter.restore();
}
