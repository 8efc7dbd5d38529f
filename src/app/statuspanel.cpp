#include "statuspanel.h"

#include "formstyle.h"
#include "livetext.h"
#include "sharedstate.h"
#include "textfit.h"
#include "traffic.h"

#include <QLabel>
#include <QPalette>

StatusPanel::StatusPanel(QWidget* client, QObject* parent)
    : QObject(parent)
{
    LogProblem = addLabel(client, QStringLiteral("LogProblem"), QString(), 200, 396);
    LogProblem->setFixedWidth(314);
    LogProblem->setStyleSheet(QStringLiteral("color: red"));
    LogProblem->hide();

    addLabel(client, QStringLiteral("Label24"), QStringLiteral("Summary"), 8, 418);
    addLabel(client, QStringLiteral("Label7"), QStringLiteral("Online entry  : "), 8, 440);
    Label8 = addLabel(client, QStringLiteral("Label8"), QStringLiteral("--"), 120, 440);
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
        LiveLine->setText(QStringLiteral("Online: ") +
                          onlineText(state.OnlineEntry, state.DurationText, state.TrafficDown,
                                     state.TrafficUp, state.SpeedDown, state.SpeedUp));
    }
    LiveLine->setVisible(online);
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

void StatusPanel::showProblems()
{
    const bool own = !m_logProblem.isEmpty();
    const QString text =
        own ? QStringLiteral("The usage log cannot be written: ") + m_logProblem : m_sharedText;
    setFittedText(LogProblem, text);
    if (!own && !m_sharedWhy.isEmpty())
        LogProblem->setToolTip(m_sharedText + QLatin1Char('\n') + m_sharedWhy);
    LogProblem->setVisible(!text.isEmpty());
}
