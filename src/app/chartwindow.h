#pragma once
// The usage chart of what the main window lists, in a window of its own: the bars (hovering
// one shows its exact figures), the measure to chart, and the same figures as a table that
// can be read aloud and copied.

#include "usagechart.h"

#include <QDialog>
#include <QLocale>

class QComboBox;
class QTableWidget;

// The bars, drawn by the chart painter the report and the image use.
class ChartView : public QWidget {
    Q_OBJECT
public:
    ChartView(QLocale locale, QWidget* parent = nullptr);
    void show(const UsageChart& chart, Measure measure);
    const UsageChart& chart() const { return m_chart; }
    Measure measure() const { return m_measure; }
    // The bar under a point of the widget, -1 for none.
    int barAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF area() const;
    QLocale m_locale;
    UsageChart m_chart;
    Measure m_measure = Measure::Time;
    int m_highlighted = -1;
};

class ChartWindow : public QDialog {
    Q_OBJECT
public:
    ChartWindow(QLocale locale, QWidget* parent = nullptr);

    // Shows the chart of what is listed now.
    void showChart(const UsageChart& chart);

    ChartView* view() const { return m_view; }
    QComboBox* MeasureBox;
    QTableWidget* ChartTable;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillTable();
    void copySelection() const;
    QLocale m_locale;
    ChartView* m_view;
};
