/*
 * Sends each plan warning and each report of what a limit did to a desktop notification. When a
 * notification comes back undelivered, its text goes to the tray's balloon where a tray exists and
 * the platform supports messages, else to the plan panel's warning line.
 */
#include "planwarnings.h"

#include "notifications.h"
#include "planactor.h"
#include "planpanel.h"
#include "planwatch.h"
#include "traypresence.h"

#include <QSystemTrayIcon>

PlanWarnings::PlanWarnings(PlanWatcher& plans, PlanActor& actor, PlanPanel& panel,
                           TrayPresence* tray, QObject* parent)
    : QObject(parent)
    , m_notifications(new DesktopNotifications(this))
{
    connect(&plans, &PlanWatcher::warning, m_notifications,
            [this](const QString&, int, const QString& text) {
                m_notifications->notify(QStringLiteral("Dialtally"), text);
            });
    connect(&actor, &PlanActor::done, m_notifications, [this](const QString&, const QString& text) {
        m_notifications->notify(QStringLiteral("Dialtally"), text);
    });
    connect(m_notifications, &DesktopNotifications::undelivered, this,
            [tray, &panel](const QString& title, const QString& text) {
                // A null tray, or a platform without tray messages, leaves the panel's line, which
                // keeps the text until the next warning.
                if (tray && QSystemTrayIcon::supportsMessages())
                    tray->showMessage(title, text);
                else
                    panel.showWarning(text);
            });
}
