/*
 * Builds the panel's labels on the window's client area and keeps them current: the online entry,
 * a red problem line and a green live line that, while the pointer rests on it, shows a speed
 * graph. showOnline sets the live line's text and visibility each poll. The event filter on the
 * live line turns the graph on at Enter and off at Leave. showLogProblem, showPricingProblem and
 * showSharedLog each store their own part and then call showProblems, which picks one text for the
 * single problem label.
 */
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
    // The problem label starts empty and hidden; showProblems shows it only once it has text.
    logProblem = addLabel(client, QStringLiteral("logProblem"), QString(), 200, 396);
    logProblem->setFixedWidth(314);
    logProblem->setStyleSheet(QStringLiteral("color: red"));
    logProblem->hide();

    addLabel(client, QStringLiteral("Label24"), QStringLiteral("Summary"), 8, 416);
    addLabel(client, QStringLiteral("Label7"), QStringLiteral("Online entry  : "), 8, 434);
    Label8 = addLabel(client, QStringLiteral("Label8"), QStringLiteral("--"), 120, 434);
    Label8->setFixedWidth(140);

    // The online connection as it goes, beside the sort button; hidden offline.
    liveLine = new LiveText(client);
    liveLine->setObjectName(QStringLiteral("liveLine"));
    liveLine->move(8, 520);
    liveLine->setFixedSize(420, liveLine->fontMetrics().height());
    QPalette green = liveLine->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    liveLine->setPalette(green);
    liveLine->hide();
    // The panel watches the live line for the pointer coming and going; eventFilter passes every
    // event on as the base class would.
    liveLine->installEventFilter(this);
}

bool StatusPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Only Enter and Leave on the live line act: Enter shows the graph, Leave hides it. No event
    // is consumed here.
    if (watched == liveLine && (event->type() == QEvent::Enter || event->type() == QEvent::Leave))
        showSpeedGraph(event->type() == QEvent::Enter);
    return QObject::eventFilter(watched, event);
}

void StatusPanel::showSpeedGraph(bool shown)
{
    // The rate function may be empty, or return null offline; either way the graph is hidden, as
    // it is when the live line itself is hidden.
    const TrafficRate* rate = m_rate ? m_rate() : nullptr;
    if (!shown || !rate || !liveLine->isVisible()) {
        if (m_graph)
            m_graph->hide();
        return;
    }
    // Made on first use and reused after, as a child of the live line's top-level window.
    if (!m_graph)
        m_graph = new SpeedGraph(m_locale, liveLine->window());
    m_graph->setHistory(*rate);
    // Above the line, its left edge with the line's.
    m_graph->move(liveLine->mapToGlobal(QPoint(0, -m_graph->height() - 4)));
    m_graph->show();
}

void StatusPanel::showOnlineEntry(const QString& text)
{
    // m_onlineEntryShown starts as "--", the text Label8 is built with, so an unchanged "--" never
    // refits the label.
    if (text != m_onlineEntryShown) { // every second; mostly the same text
        m_onlineEntryShown = text;
        setFittedText(Label8, text);
    }
}

void StatusPanel::showOnline(const SharedState& state)
{
    const bool online = state.Recording == 1;
    if (online) {
        liveLine->setText(QStringLiteral("Online: ") + onlineText(state, m_locale));
    }
    liveLine->setVisible(online);
    // A graph that is open is refreshed with the new history while online; offline,
    // showSpeedGraph(false) hides it.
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
    liveLine->setFixedWidth(width);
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
    // Precedence by example: a log problem "disk full" gives "The usage log cannot be written:
    // disk full" whatever else is set. A pricing problem alone, "two rows have no price", gives
    // "Two rows have no price". With neither, the shared log's text is used, and an empty one
    // hides the label.
    QString text = m_sharedText;
    if (!m_logProblem.isEmpty())
        text = QStringLiteral("The usage log cannot be written: ") + m_logProblem;
    else if (!m_pricingProblem.isEmpty())
        text = m_pricingProblem.left(1).toUpper() + m_pricingProblem.mid(1);
    setFittedText(logProblem, text);
    // The tip joins the shared text and its why on two lines, and only when the shared text is
    // what is shown.
    if (!own && !m_sharedWhy.isEmpty())
        logProblem->setToolTip(m_sharedText + QLatin1Char('\n') + m_sharedWhy);
    logProblem->setVisible(!text.isEmpty());
}
