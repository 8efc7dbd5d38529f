#pragma once
// Desktop notifications: handed to the desktop's notification service (on Linux the
// freedesktop one on the session bus), never waiting on it. What no service takes comes back
// through undelivered, for the program to show another way (the tray icon's balloon).

#include <QObject>
#include <QString>

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifications(QObject* parent = nullptr);

    void notify(const QString& title, const QString& text);

signals:
    // No notification service took it (none runs, or it refused or did not answer in time).
    void undelivered(const QString& title, const QString& text);
};
