/*
 * Turns a traffic rate's recent history into a chart of stacked down and up bars, and paints it in
 * a tooltip-style window that does not take activation. setHistory rebuilds the chart from the
 * last spans entries and asks for a repaint, and paintEvent only draws the stored chart.
 */
#include "speedgraph.h"

#include "chartpainter.h"

#include <QPainter>

UsageChart speedChart(const std::vector<TrafficRate::Speed>& spans)
{
    UsageChart chart;
    chart.heading = QStringLiteral("Last 10 minutes, bytes a second");
    const int count = int(spans.size());
    chart.bars.resize(spans.size());
    for (int i = 0; i < count; ++i) {
        ChartBar& bar = chart.bars[std::size_t(i)];
        // With 60 spans, bar 0 is 600 s before now and gets "-10m", and bar 54 is 60 s and gets
        // "-1m"; max keeps an empty history from dividing by zero.
        const int secondsBefore = (count - i) * 600 / std::max(count, 1);
        bar.title = QStringLiteral("%1 s before now").arg(secondsBefore);
        bar.label =
            secondsBefore % 60 == 0 ? QStringLiteral("-%1m").arg(secondsBefore / 60) : QString();
        const TrafficRate::Speed& s = spans[std::size_t(i)];
        // Negative rates are drawn as zero.
        bar.down = std::max<qint64>(0, s.down);
        bar.up = std::max<qint64>(0, s.up);
    }
    return chart;
}

SpeedGraph::SpeedGraph(QLocale locale, QWidget* parent)
    : QWidget(parent, Qt::ToolTip)
    , m_locale(std::move(locale))
{
    setObjectName(QStringLiteral("SpeedGraph"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(chartFont());
    resize(420, 150);
}

void SpeedGraph::setHistory(const TrafficRate& rate)
{
    m_chart = speedChart(rate.history(spans));
    update();
}

void SpeedGraph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    paintUsageChart(painter, QRectF(rect()).adjusted(6, 4, -6, -4), m_chart, Measure::Traffic,
                    m_locale);
}
