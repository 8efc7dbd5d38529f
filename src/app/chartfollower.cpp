/*
 * Keeps a ChartWindow in step with a LogView. open() makes the window on first use and shows the
 * chart of what is listed now. While the window is shown, a requery reads the chart again, and a
 * write is folded into m_chart by followWrite, falling back to a full read when that returns
 * false.
 */
#include "chartfollower.h"

#include "chartwindow.h"
#include "logview.h"
#include "usagechart.h"

#include <optional>
#include <utility>

ChartFollower::ChartFollower(LogView& view, QLocale locale, QWidget* windowParent)
    : QObject(windowParent)
    , m_view(view)
    , m_locale(std::move(locale))
    , m_windowParent(windowParent)
{
    connect(&m_view, &LogView::requeried, this, [this] {
        if (m_window && m_window->isVisible())
            refresh();
    });
    // A write adds to its bar; the log is read again only where the chart cannot tell.
    connect(&m_view, &LogView::written, this, [this](const LogWrite& write) {
        if (!m_window || !m_window->isVisible() || !m_chart)
            return;
        if (followWrite(*m_chart, m_view.FilterAliased(), write, m_view.source()))
            m_window->showChart(*m_chart);
        else
            refresh();
    });
}

void ChartFollower::open()
{
    if (!m_window) {
        m_window = new ChartWindow(m_locale, m_windowParent);
        // Closing deletes the window, the QPointer turns null, and the next open() makes a new
        // one.
        m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    refresh();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

ChartWindow* ChartFollower::window() const
{
    return m_window;
}

void ChartFollower::refresh()
{
    m_chart = queryUsageChart(m_view.source(), m_view.FilterAliased(), m_locale);
    if (m_chart)
        m_window->showChart(*m_chart);
}
