#pragma once
// Where a plan's warning is said: the desktop's notification, else the tray's balloon, else
// the plan line of the window.

#include <QObject>

class DesktopNotifications;
class PlanPanel;
class PlanWatcher;
class TrayPresence;

class PlanWarnings : public QObject {
    Q_OBJECT
public:
    // tray: none without a notification area.
    PlanWarnings(PlanWatcher& plans, PlanPanel& panel, TrayPresence* tray,
                 QObject* parent = nullptr);

private:
    DesktopNotifications* m_notifications;
};
