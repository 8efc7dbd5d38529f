#include "notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QVariantMap>

namespace {
// How long the service may take to answer before the warning is shown another way.
constexpr int answerMs = 3000;
} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent)
    : QObject(parent)
{}

void DesktopNotifications::notify(const QString& title, const QString& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Said after the caller returns, as an answer of the service would be.
        QMetaObject::invokeMethod(
            this, [this, title, text] { emit undelivered(title, text); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Dialtally") << uint(0) << QStringLiteral("dialtally") << title << text
         << QStringList() << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, answerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, text] {
        if (QDBusPendingReply<uint>(*watcher).isError())
            emit undelivered(title, text);
        watcher->deleteLater();
    });
}
