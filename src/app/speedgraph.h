#pragma once
// The online connection's last ten minutes, down and up a second, drawn by the chart's painter
// in a small window over the live line while the pointer rests on it. Built only while shown.

#include "traffic.h"
#include "usagechart.h"

#include <QLocale>
#include <QWidget>

#include <vector>

// The ten minutes as a chart: a bar for each ten seconds (bytes a second, received and sent
// stacked), labelled with the minutes before now; a span not counted stands empty.
UsageChart speedChart(const std::vector<TrafficRate::Speed>& spans);

class SpeedGraph : public QWidget {
    Q_OBJECT
public:
    static constexpr int spans = 60;

    explicit SpeedGraph(QLocale locale, QWidget* parent = nullptr);

    void setHistory(const TrafficRate& rate);
    const UsageChart& chart() const { return m_chart; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLocale m_locale;
    UsageChart m_chart;
};
