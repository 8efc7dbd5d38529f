#include "statuspanel.h"

#include "formstyle.h"
#include "livetext.h"
#include "sharedstate.h"
#include "speedgraph.h"
#include "textfit.h"
#include "traffic.h"

#include <QEvent>
#include <QLabel>
#include <QPalette>

StatusPanel::StatusPanel(QWidget* client, std::function<const TrafficRate*()> rate, QLocale locale,
                         QObject* parent)
    : QObject(parent)
    , m_rate(std::move(rate))
    , m_locale(std::move(locale))
{
    LogProblem = addLabel(client, QStringLiteral("LogProblem"), QString(), 200, 396);
    LogProblem->setFixedWidth(314);
    LogProblem->setStyleSheet(QStringLiteral("color: red"));
    LogProblem->hide();

    addLabel(client, QStringLiteral("Label24"), QStringLiteral("Summary"), 8, 416);
    addLabel(client, QStringLiteral("Label7"), QStringLiteral("Online entry  : "), 8, 434);
    Label8 = addLabel(client, QStringLiteral("Label8"), QStringLiteral("--"), 120, 434);
    Label8->setFixedWidth(140);

    // The online connection as it goes, beside the sort button; hidden offline.
    LiveLine = new LiveText(client);
    LiveLine->setObjectName(QStringLiteral("LiveLine"));
    LiveLine->move(8, 520);
    LiveLine->setFixedSize(420, LiveLine->fontMetrics().height());
    QPalette green = LiveLine->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    LiveLine->setPalette(green);
    LiveLine->hide();
    LiveLine->installEventFilter(this);
}

bool StatusPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LiveLine && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        showSpeedGraph(event->type() == QEvent::Enter);
    return QObject::eventFilter(watched, event);
}

void StatusPanel::showSpeedGraph(bool shown)
{
    const TrafficRate* rate = m_rate ? m_rate() : nullptr;
    if (!shown || !rate || !LiveLine->isVisible()) {
        if (m_graph)
            m_graph->hide();
        return;
    }
    if (!m_graph)
        m_graph = new SpeedGraph(m_locale, LiveLine->window());
    m_graph->setHistory(*rate);
    // Above the line, its left edge with the line's.
    m_graph->move(LiveLine->mapToGlobal(QPoint(0, -m_graph->height() - 4)));
    m_graph->show();
}

void StatusPanel::showOnlineEntry(const QString& text)
{
    if (text != m_onlineEntryShown) { // every second; mostly the same text
        m_onlineEntryShown = text;
        setFittedText(Label8, text);
    }
}

void StatusPanel::showOnline(const SharedState& state)
{
    const bool online = state.Recording == 1;
    if (online) {
        LiveLine->setText(QStringLiteral("Online: ") + onlineText(state, m_locale));
    }
    LiveLine->setVisible(online);
    if (m_graph && m_graph->isVisible())
        showSpeedGraph(online); // a poll more; gone offline
}

void StatusPanel::showLogProblem(const QString& problem)
{
    m_logProblem = problem;
    showProblems();
}

void StatusPanel::narrowLiveLine(int width)
{
    LiveLine->setFixedWidth(width);
}

void StatusPanel::showSharedLog(const QString& text, const QString& why)
{
    m_sharedText = text;
    m_sharedWhy = why;
    showProblems();
}

void StatusPanel::showPricingProblem(const QString& problem)
{
    m_pricingProblem = problem;
    showProblems();
}

void StatusPanel::showProblems()
{
    // The log's own problems first: a row that cannot be written, then one that cannot be
    // priced; else the shared log's state.
    const bool own = !m_logProblem.isEmpty() || !m_pricingProblem.isEmpty();
    QString text = m_sharedText;
    if (!m_logProblem.isEmpty())
        text = QStringLiteral("The usage log cannot be written: ") + m_logProblem;
    else if (!m_pricingProblem.isEmpty())
        text = m_pricingProblem.left(1).toUpper() + m_pricingProblem.mid(1);
    setFittedText(LogProblem, text);
    if (!own && !m_sharedWhy.isEmpty())
        LogProblem->setToolTip(m_sharedText + QLatin1Char('\n') + m_sharedWhy);
    LogProblem->setVisible(!text.isEmpty());
}
