/*
 * ChartView paints a UsageChart in one measure and lights the bar under the mouse, with a tooltip
 * giving its figures; ChartWindow places it between a measure chooser and a table of the same
 * figures. showChart passes the chart and the chosen measure to the view, and fillTable then reads
 * the chart back from the view, so the view holds the only copy. Changing the measure redraws that
 * same chart, and Ctrl+C copies the selected rows as plain numbers.
 */
#include "chartwindow.h"

#include "chartpainter.h"
#include "duration.h"
#include "formstyle.h"
#include "traffic.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

ChartView::ChartView(QLocale locale, QWidget* parent)
    : QWidget(parent)
    , m_locale(std::move(locale))
{
    setObjectName(QStringLiteral("ChartView"));
    setMouseTracking(true);
    setMinimumSize(480, 240);
    // paintEvent fills the whole widget white, so Qt is told it need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(QStringLiteral("usage chart"));
    setAccessibleDescription(QStringLiteral("The same figures are in the table below"));
}

void ChartView::show(const UsageChart& chart, Measure measure)
{
    m_chart = chart;
    m_measure = measure;
    // Bar indices from the previous chart may not exist in the new one, so no bar stays lit.
    m_highlighted = -1;
    update();
}

QRectF ChartView::area() const
{
    // A 6-pixel margin on every side; painting and barAt both use this rectangle, so hit-testing
    // matches what is drawn.
    return QRectF(rect()).adjusted(6, 6, -6, -6);
}

int ChartView::barAt(const QPoint& point) const
{
    // The geometry is rebuilt from the same inputs the painter gets, so the bar found here is the
    // bar drawn under the point.
    const ChartGeometry g(area(), m_chart, m_measure, m_locale, QFontMetricsF(font(), this));
    return g.barAt(point, m_chart.bars.size());
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setFont(font());
    paintUsageChart(painter, area(), m_chart, m_measure, m_locale, m_highlighted);
}

void ChartView::mouseMoveEvent(QMouseEvent* event)
{
    const int bar = barAt(event->position().toPoint());
    // Repaints only when the mouse crosses into another bar or off all bars, not on every move.
    if (bar != m_highlighted) {
        m_highlighted = bar;
        update();
    }
    if (bar >= 0)
        QToolTip::showText(event->globalPosition().toPoint(),
                           chartBarText(m_chart.bars[std::size_t(bar)], m_locale), this);
    else
        QToolTip::hideText();
}

void ChartView::leaveEvent(QEvent*)
{
    // Leaving the widget clears the light, since no further move event would arrive to do it.
    m_highlighted = -1;
    update();
}

ChartWindow::ChartWindow(QLocale locale, QWidget* parent)
    : QDialog(parent, Qt::Window)
    , m_locale(std::move(locale))
{
    setObjectName(QStringLiteral("Fchart"));
    setWindowTitle(QStringLiteral("usage chart"));
    setFont(formFont());
    resize(640, 520);

    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("chart :"), this);
    MeasureBox = new QComboBox(this);
    MeasureBox->setObjectName(QStringLiteral("MeasureBox"));
    // Each entry carries its Measure as an int, cast back wherever currentData() is read.
    for (const Measure m : {Measure::Time, Measure::Cost, Measure::Traffic})
        MeasureBox->addItem(measureName(m), int(m));
    label->setBuddy(MeasureBox);
    top->addWidget(label);
    top->addWidget(MeasureBox);
    top->addStretch();

    m_view = new ChartView(m_locale, this);
    ChartTable = new QTableWidget(0, 6, this);
    ChartTable->setObjectName(QStringLiteral("ChartTable"));
    ChartTable->setHorizontalHeaderLabels({QStringLiteral("period"), QStringLiteral("time"),
                                           QStringLiteral("traffic"), QStringLiteral("received"),
                                           QStringLiteral("sent"), QStringLiteral("cost")});
    ChartTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ChartTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ChartTable->verticalHeader()->hide();
    ChartTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ChartTable->setAccessibleName(QStringLiteral("usage figures"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 3);
    layout->addWidget(ChartTable, 2);

    // Only the view is redrawn: the table already shows every measure in its columns.
    connect(MeasureBox, &QComboBox::currentIndexChanged, this,
            [this] { m_view->show(m_view->chart(), Measure(MeasureBox->currentData().toInt())); });
    // Ctrl+C copies whole rows with their titles, not only the cell the table would copy;
    // and from anywhere in the window (the measure list has nothing of its own to copy).
    ChartTable->installEventFilter(this);
    connect(new QShortcut(QKeySequence::Copy, this), &QShortcut::activated, this,
            &ChartWindow::copySelection);
}

bool ChartWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ChartTable && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        // Consumed here so the table does not also copy the current cell.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ChartWindow::showChart(const UsageChart& chart)
{
    m_view->show(chart, Measure(MeasureBox->currentData().toInt()));
    fillTable();
}

void ChartWindow::fillTable()
{
    const UsageChart& chart = m_view->chart();
    // Rows are added or dropped to match the bars; setItem replaces any earlier item, and the
    // table owns the new ones.
    ChartTable->setRowCount(int(chart.bars.size()));
    for (std::size_t i = 0; i < chart.bars.size(); ++i) {
        const ChartBar& bar = chart.bars[i];
        // In the header's order: title, time, traffic as received plus sent, received, sent, and
        // the total cost shown in the window's locale.
        const QString cells[] = {bar.title,
                                 olahwaktu(bar.seconds),
                                 trafficText(std::uint64_t(bar.down + bar.up)),
                                 trafficText(std::uint64_t(bar.down)),
                                 trafficText(std::uint64_t(bar.up)),
                                 bar.cost.total().display(m_locale)};
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The period's title stays left-aligned; the figures are right-aligned so their digits
            // line up.
            if (c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ChartTable->setItem(int(i), c, item);
        }
    }
}

void ChartWindow::copySelection() const
{
    // The selected rows (all when none is), tab-separated under their titles, as numbers a
    // spreadsheet can add: seconds, bytes, and the cost in plain decimals; the units are in
    // the titles.
    const UsageChart& chart = m_view->chart();
    QStringList lines{QStringLiteral("period\ttime (seconds)\ttraffic (bytes)\treceived (bytes)\t"
                                     "sent (bytes)\tcost")};
    // With no selection every row is copied.
    const bool any = ChartTable->selectionModel()->hasSelection();
    // Bounded by both the rows and the bars, so a row without a matching bar is never read.
    for (int r = 0; r < ChartTable->rowCount() && r < int(chart.bars.size()); ++r) {
        if (any && !ChartTable->selectionModel()->isRowSelected(r))
            continue;
        const ChartBar& bar = chart.bars[std::size_t(r)];
        lines << QStringList{bar.title,
                             QString::number(bar.seconds),
                             QString::number(bar.down + bar.up),
                             QString::number(bar.down),
                             QString::number(bar.up),
                             bar.cost.total().plain()}
                     .join(QLatin1Char('\t'));
    }
    // The final newline ends the last row too, as each line before it is ended.
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}
