/*
 * Puts the program's icon in the notification area with the given menu, and turns a double click
 * into restoreRequested. update, called with the state, the log problem and the plan line,
 * rebuilds the tip only when the inputs that make it differ from the last ones. It swaps the icon
 * only when the online flag changes.
 */
#include "traypresence.h"

#include "artwork.h"
#include "sharedstate.h"
#include "traffic.h"

#include <QSystemTrayIcon>

#include <utility>

TrayPresence::TrayPresence(QMenu* menu, QLocale locale, QObject* parent)
    : QObject(parent)
    , m_locale(std::move(locale))
{
    tray = new QSystemTrayIcon(programIcon(), parent);
    tray->setObjectName(QStringLiteral("tray"));
    tray->setToolTip(QStringLiteral("Dialtally"));
    tray->setContextMenu(menu);
    // Only a double click restores; other activations are ignored here.
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            emit restoreRequested();
    });
    tray->show();
}

void TrayPresence::update(const SharedState& state, const QString& logProblem, const QString& plan)
{
    const bool online = state.Recording == 1;
    // The entry counts only while online, so offline changes to it never rebuild the tip.
    TipInputs inputs{online,
                     online ? state.OnlineEntry : QString(),
                     state.DurationText,
                     logProblem,
                     plan,
                     state.trafficDown,
                     state.trafficUp,
                     state.speedDown,
                     state.speedUp,
                     state.runningCost};
    if (inputs != m_tipInputs) { // every second while online
        QString tip = trayTipText(
            state,
            logProblem.isEmpty() ? QString()
                                 : QStringLiteral("The usage log cannot be written: ") + logProblem,
            m_locale);
        if (!plan.isEmpty())
            tip += QLatin1Char('\n') + plan;
        // The tip is cut to its first 127 characters, so the end of a long plan line may be
        // dropped.
        tray->setToolTip(tip.left(127));
        m_tipInputs = std::move(inputs);
    }
    // m_showsOnline starts false, matching the program icon set at construction.
    if (online != m_showsOnline) {
        tray->setIcon(online ? onlineIcon() : programIcon());
        m_showsOnline = online;
    }
}

void TrayPresence::showMessage(const QString& title, const QString& text)
{
    tray->showMessage(title, text, QSystemTrayIcon::Warning);
}
