/*
 * Builds the NetworkManager D-Bus method calls that the backend sends, and turns the variants in
 * their replies back into plain Qt values. propertyCall, getAll and getSettings only create
 * messages; the caller sends them, blocking or asynchronously. Every reader first strips a
 * QDBusVariant wrapper with unwrap, so a value taken straight from an argument list and one taken
 * from a GetAll property map decode the same way. isDialUp reads the settings that
 * connectionSettings extracts and decides which saved connections count as dial-up.
 */
#include "nmbus.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace ras::nm {

QDBusMessage propertyCall(const QString& path, const char* method, const QVariantList& arguments)
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QLatin1String(method));
    m.setArguments(arguments);
    return m;
}

QDBusMessage getAll(const QString& path, const QString& interface)
{
    // GetAll takes the interface name as its only argument and replies with one map from property
    // name to value.
    return propertyCall(path, "GetAll", {interface});
}

QDBusMessage getSettings(const QString& connectionPath)
{
    return QDBusMessage::createMethodCall(service, connectionPath, connectionInterface,
                                          QStringLiteral("GetSettings"));
}

QVariant unwrap(const QVariant& value)
{
    // Properties read through org.freedesktop.DBus.Properties arrive wrapped in a D-Bus variant;
    // any other value passes through unchanged.
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

QVariantMap variantMap(const QVariant& value)
{
    return qdbus_cast<QVariantMap>(unwrap(value));
}

QStringList objectPaths(const QVariant& value)
{
    const QVariant v = unwrap(value);
    QList<QDBusObjectPath> paths;
    // An array of object paths that Qt has not yet demarshalled arrives as a QDBusArgument and
    // must be streamed out; an already converted list is read directly, and any other value gives
    // an empty list.
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        v.value<QDBusArgument>() >> paths;
    else
        paths = v.value<QList<QDBusObjectPath>>();
    QStringList result;
    for (const QDBusObjectPath& p : paths)
        result << p.path();
    return result;
}

QString objectPath(const QVariant& value)
{
    return unwrap(value).value<QDBusObjectPath>().path();
}

ConnectionSettings connectionSettings(const QDBusMessage& reply)
{
    ConnectionSettings settings;
    // An error reply, or a reply without arguments, gives empty settings, which isDialUp then
    // rejects because the type is empty.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        reply.arguments().constFirst().value<QDBusArgument>() >> settings;
    return settings;
}

bool isDialUpType(const QString& type)
{
    return type == QLatin1String("gsm") || type == QLatin1String("cdma") ||
           type == QLatin1String("pppoe");
}

bool isDialUp(const ConnectionSettings& settings)
{
    const QString type =
        settings.value(QStringLiteral("connection")).value(QStringLiteral("type")).toString();
    // A Bluetooth connection counts as dial-up only when its own "bluetooth" setting group has the
    // type "dun".
    if (type == QLatin1String("bluetooth"))
        return settings.value(QStringLiteral("bluetooth"))
                   .value(QStringLiteral("type"))
                   .toString() == QLatin1String("dun");
    return isDialUpType(type);
}

} // namespace ras::nm
