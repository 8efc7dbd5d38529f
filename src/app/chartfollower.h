#pragma once
// The usage chart of what the log lists, in its own window: opened on demand, it follows the
// filter and the writes while it is shown.

#include <QLocale>
#include <QObject>
#include <QPointer>

#include "usagechart.h"

#include <optional>

class ChartWindow;
class LogView;
class QWidget;

class ChartFollower : public QObject {
    Q_OBJECT
public:
    // The window is made on first use, as a child of windowParent.
    ChartFollower(LogView& view, QLocale locale, QWidget* windowParent);

    // Opens the window, or brings it to the front, with the chart of what is listed now.
    void open();
    // None until first opened, and again once closed.
    ChartWindow* window() const;

private:
    void refresh();

    LogView& m_view;
    QLocale m_locale;
    QWidget* m_windowParent;
    QPointer<ChartWindow> m_window;
    std::optional<UsageChart> m_chart; // what the window shows
};
