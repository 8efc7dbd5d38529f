#include "notifications.h"

#include <QMetaObject>

DesktopNotifications::DesktopNotifications(QObject* parent)
    : QObject(parent)
{}

// Windows shows a program's notifications as its tray icon's balloon: the caller does that.
void DesktopNotifications::notify(const QString& title, const QString& text)
{
    QMetaObject::invokeMethod(
        this, [this, title, text] { emit undelivered(title, text); }, Qt::QueuedConnection);
}
