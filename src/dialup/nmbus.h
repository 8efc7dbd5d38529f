#pragma once
// NetworkManager on D-Bus: its names, the calls the backend makes and reading their answers.

#include <QDBusMessage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>

namespace ras::nm {

inline const QString service = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
inline const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
inline const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
inline const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
inline const QString connectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
inline const QString activeInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
inline const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
inline const QString statisticsInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Device.Statistics");
inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

using ConnectionSettings = QMap<QString, QVariantMap>;

// NetworkManager's active connection states.
constexpr std::uint32_t Activating = 1;
constexpr std::uint32_t Activated = 2;

// A call of org.freedesktop.DBus.Properties on one of NetworkManager's objects.
QDBusMessage propertyCall(const QString& path, const char* method, const QVariantList& arguments);
// Every property of one interface of an object.
QDBusMessage getAll(const QString& path, const QString& interface);
// A saved connection's settings.
QDBusMessage getSettings(const QString& connectionPath);

// A property's value without its D-Bus variant wrapping.
QVariant unwrap(const QVariant& value);
QVariantMap variantMap(const QVariant& value);
QStringList objectPaths(const QVariant& value);
QString objectPath(const QVariant& value);
ConnectionSettings connectionSettings(const QDBusMessage& reply);

// The connection types that always dial: mobile broadband and PPPoE. Bluetooth dials only
// where its settings say dial-up networking (DUN).
bool isDialUpType(const QString& type);
// Whether saved settings are of a dial-up kind: mobile broadband, PPPoE or Bluetooth dial-up.
bool isDialUp(const ConnectionSettings& settings);

} // namespace ras::nm
