#pragma once
// Where a plan's warning, and what its limit did, are said: the desktop's notification, else
// the tray's balloon, else the plan line of the window.

#include <QObject>

class DesktopNotifications;
class PlanActor;
class PlanPanel;
class PlanWatcher;
class TrayPresence;

class PlanWarnings : public QObject {
    Q_OBJECT
public:
    // tray: none without a notification area.
    PlanWarnings(PlanWatcher& plans, PlanActor& actor, PlanPanel& panel, TrayPresence* tray,
                 QObject* parent = nullptr);

private:
    DesktopNotifications* m_notifications;
};
