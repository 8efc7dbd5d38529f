#include "nmras.h"

#include "rasqt.h"
#include "sysfs.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>

namespace ras {
namespace {

const QString service = QStringLiteral("org.freedesktop.NetworkManager");
const QString managerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString managerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString settingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString settingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString connectionInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString activeInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString statisticsInterface =
    QStringLiteral("org.freedesktop.NetworkManager.Device.Statistics");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

using ConnectionSettings = QMap<QString, QVariantMap>;

// NetworkManager's active connection states.
constexpr std::uint32_t NmActivating = 1;
constexpr std::uint32_t NmActivated = 2;

QDBusMessage propertyCall(const QString& path, const char* method, const QVariantList& arguments)
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(service, path, propertiesInterface, QLatin1String(method));
    m.setArguments(arguments);
    return m;
}

QDBusMessage getAll(const QString& path, const QString& interface)
{
    return propertyCall(path, "GetAll", {interface});
}

QVariant unwrap(const QVariant& value)
{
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
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        reply.arguments().constFirst().value<QDBusArgument>() >> settings;
    return settings;
}

// The connection types that always dial: mobile broadband and PPPoE. Bluetooth dials only
// where its settings say dial-up networking (DUN).
bool isDialUpType(const QString& type)
{
    return type == QLatin1String("gsm") || type == QLatin1String("cdma") ||
           type == QLatin1String("pppoe");
}

// Whether saved settings are of a dial-up kind: mobile broadband, PPPoE or Bluetooth dial-up.
bool isDialUp(const ConnectionSettings& settings)
{
    const QString type =
        settings.value(QStringLiteral("connection")).value(QStringLiteral("type")).toString();
    if (type == QLatin1String("bluetooth"))
        return settings.value(QStringLiteral("bluetooth"))
                   .value(QStringLiteral("type"))
                   .toString() == QLatin1String("dun");
    return isDialUpType(type);
}

std::int32_t rasState(std::uint32_t nmState)
{
    switch (nmState) {
    case NmActivated:
        return RASCS_Connected;
    case NmActivating:
        return 2; // connecting device
    case 0:
        return 0; // unknown: opening port
    default:
        return RASCS_Disconnected; // deactivating, deactivated
    }
}

} // namespace

NmRasApi::NmRasApi(const QDBusConnection& bus, QString root, int timeoutMs, int checkMs)
    : m_bus(bus)
    , m_root(std::move(root))
    , m_timeoutMs(timeoutMs)
{
    while (m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
    m_netPath = QFile::encodeName(m_root).toStdString() + "/sys/class/net";
    if (!m_bus.isConnected()) {
        m_failure = failure(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                            QStringLiteral("the system bus cannot be reached"));
        return;
    }
    // Every PropertiesChanged of NetworkManager's objects: the standard signal and the older
    // one of each NetworkManager interface.
    m_bus.connect(service, QString(), QString(), QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QDBusMessage)));
    auto* watcher =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &NmRasApi::ownerChanged);

    // The first picture, before the first poll: the answers are waited for here.
    const QDBusMessage reply = m_bus.call(
        propertyCall(managerPath, "Get", {managerInterface, QStringLiteral("ActiveConnections")}),
        QDBus::Block, m_timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_failure = failure(reply);
    } else {
        m_initialLoad = true;
        setActivePaths(objectPaths(reply.arguments().value(0)));
        const QDeadlineTimer deadline(m_timeoutMs);
        while (!m_initialCalls.empty() && !deadline.hasExpired()) {
            auto [call, done] = std::move(m_initialCalls.front());
            m_initialCalls.erase(m_initialCalls.begin());
            call.waitForFinished();
            done(call.reply());
        }
        m_initialLoad = false;
        // Answers still on their way arrive later, like any other.
        for (auto& [call, done] : m_initialCalls)
            watch(call, std::move(done));
        m_initialCalls.clear();
    }

    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(checkMs);
    connect(m_checkTimer, &QTimer::timeout, this, &NmRasApi::check);
    m_checkTimer->start();
}

NmRasApi::~NmRasApi() = default;

bool NmRasApi::present(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    m.setArguments({service});
    const QDBusMessage reply = bus.call(m, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

void NmRasApi::request(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done)
{
    QDBusPendingCall call = m_bus.asyncCall(message, m_timeoutMs);
    if (m_initialLoad)
        m_initialCalls.emplace_back(call, std::move(done));
    else
        watch(call, std::move(done));
}

void NmRasApi::watch(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done)
{
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* w) {
                done(w->reply());
                w->deleteLater();
            });
}

void NmRasApi::check()
{
    if (m_checking || !m_bus.isConnected())
        return;
    m_checking = true;
    request(
        propertyCall(managerPath, "Get", {managerInterface, QStringLiteral("ActiveConnections")}),
        [this](const QDBusMessage& reply) {
            m_checking = false;
            if (reply.type() != QDBusMessage::ReplyMessage) {
                m_failure = failure(reply);
                return;
            }
            m_failure = 0;
            setActivePaths(objectPaths(reply.arguments().value(0)));
        });
}

void NmRasApi::ownerChanged(const QString&, const QString&, const QString& newOwner)
{
    // NetworkManager stopped or started again: whatever was active is gone.
    m_active.clear();
    m_devices.clear();
    if (newOwner.isEmpty()) {
        m_failure = failure(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                            QStringLiteral("NetworkManager is not running"));
        return;
    }
    check();
}

void NmRasApi::setActivePaths(const QStringList& paths)
{
    std::vector<Active> next;
    next.reserve(std::size_t(paths.size()));
    for (const QString& path : paths) {
        const auto known = std::find_if(m_active.begin(), m_active.end(),
                                        [&path](const Active& a) { return a.path == path; });
        if (known != m_active.end()) {
            next.push_back(std::move(*known));
        } else {
            Active a;
            a.path = path;
            a.handle = handleFor(path);
            next.push_back(std::move(a));
            loadActive(path);
        }
    }
    m_active = std::move(next);
    // Devices no active connection uses any more are forgotten.
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        const bool used = std::any_of(m_active.begin(), m_active.end(),
                                      [&it](const Active& a) { return a.device == it.key(); });
        it = used ? std::next(it) : m_devices.erase(it);
    }
}

void NmRasApi::loadActive(const QString& path)
{
    request(getAll(path, activeInterface), [this, path](const QDBusMessage& reply) {
        const auto found = std::find_if(m_active.begin(), m_active.end(),
                                        [&path](const Active& a) { return a.path == path; });
        if (found == m_active.end())
            return; // gone meanwhile
        if (reply.type() != QDBusMessage::ReplyMessage) {
            m_active.erase(found); // the object went away: the connection ended
            return;
        }
        found->loaded = true;
        applyActive(*found, variantMap(reply.arguments().value(0)));
    });
}

void NmRasApi::applyActive(Active& active, const QVariantMap& properties)
{
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString& name = it.key();
        if (name == QLatin1String("Id")) {
            active.id = unwrap(it.value()).toString().toUtf8();
        } else if (name == QLatin1String("State")) {
            active.state = unwrap(it.value()).toUInt();
        } else if (name == QLatin1String("Type")) {
            active.type = unwrap(it.value()).toString();
            active.dialUp = isDialUpType(active.type);
        } else if (name == QLatin1String("Connection")) {
            active.connection = objectPath(it.value());
        } else if (name == QLatin1String("Devices")) {
            const QStringList devices = objectPaths(it.value());
            active.device = devices.value(0);
            if (!active.device.isEmpty() && !m_devices.contains(active.device))
                loadDevice(active.device);
        }
    }
    if (active.type == QLatin1String("bluetooth") && !active.connection.isEmpty() &&
        properties.contains(QStringLiteral("Type")))
        loadBluetoothKind(active.path, active.connection);
}

void NmRasApi::loadBluetoothKind(const QString& activePath, const QString& connectionPath)
{
    request(QDBusMessage::createMethodCall(service, connectionPath, connectionInterface,
                                           QStringLiteral("GetSettings")),
            [this, activePath](const QDBusMessage& reply) {
                for (Active& a : m_active)
                    if (a.path == activePath)
                        a.dialUp = isDialUp(connectionSettings(reply));
            });
}

void NmRasApi::loadDevice(const QString& path)
{
    m_devices.insert(path, Device{});
    for (const QString& interface : {deviceInterface, statisticsInterface})
        request(getAll(path, interface), [this, path](const QDBusMessage& reply) {
            const auto found = m_devices.find(path);
            if (found != m_devices.end() && reply.type() == QDBusMessage::ReplyMessage)
                applyDevice(*found, variantMap(reply.arguments().value(0)));
        });
}

void NmRasApi::applyDevice(Device& device, const QVariantMap& properties)
{
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString& name = it.key();
        if (name == QLatin1String("Interface"))
            device.interface = unwrap(it.value()).toString().toUtf8();
        else if (name == QLatin1String("IpInterface"))
            device.ipInterface = unwrap(it.value()).toString().toStdString();
        else if (name == QLatin1String("RxBytes"))
            device.rxBytes = unwrap(it.value()).toULongLong();
        else if (name == QLatin1String("TxBytes"))
            device.txBytes = unwrap(it.value()).toULongLong();
    }
}

void NmRasApi::propertiesChanged(const QDBusMessage& message)
{
    const QString path = message.path();
    const QList<QVariant> args = message.arguments();
    // org.freedesktop.DBus.Properties: (interface, changed, invalidated); NetworkManager's
    // own older signal: (changed), on the interface itself.
    const bool standard = message.interface() == propertiesInterface;
    const QString interface = standard ? args.value(0).toString() : message.interface();
    const QVariantMap changed = variantMap(args.value(standard ? 1 : 0));
    if (changed.isEmpty())
        return;
    if (path == managerPath && interface == managerInterface) {
        const auto active = changed.constFind(QStringLiteral("ActiveConnections"));
        if (active != changed.constEnd())
            setActivePaths(objectPaths(*active));
    } else if (interface == activeInterface) {
        for (Active& a : m_active)
            if (a.path == path)
                applyActive(a, changed);
    } else if (interface == deviceInterface || interface == statisticsInterface) {
        const auto found = m_devices.find(path);
        if (found != m_devices.end())
            applyDevice(*found, changed);
    }
}

std::uint32_t NmRasApi::failure(const QDBusMessage& reply)
{
    return failure(reply.errorName(), reply.errorMessage());
}

std::uint32_t NmRasApi::failure(const QString& name, const QString& message)
{
    const bool timedOut = name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                          name == QLatin1String("org.freedesktop.DBus.Error.Timeout") ||
                          name == QLatin1String("org.freedesktop.DBus.Error.TimedOut");
    if (timedOut) {
        m_failureTexts.insert(ERROR_REQUEST_TIMEOUT,
                              QStringLiteral("NetworkManager did not answer in time."));
        return ERROR_REQUEST_TIMEOUT;
    }
    const bool absent = name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
                        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
    m_failureTexts.insert(ERROR_RASMAN_CANNOT_INITIALIZE,
                          absent
                              ? QStringLiteral("NetworkManager is not running on the system bus.")
                              : QStringLiteral("NetworkManager cannot be asked: %1").arg(message));
    return ERROR_RASMAN_CANNOT_INITIALIZE;
}

std::int32_t NmRasApi::handleFor(const QString& path)
{
    const auto found = m_handles.constFind(path);
    if (found != m_handles.constEnd())
        return *found;
    const std::int32_t handle = m_nextHandle++;
    m_handles.insert(path, handle);
    return handle;
}

const NmRasApi::Active* NmRasApi::findHandle(std::int32_t handle) const
{
    for (const Active& a : m_active)
        if (a.handle == handle && a.loaded && a.dialUp)
            return &a;
    return nullptr;
}

void NmRasApi::describeDevice(const Active& active, char* type, std::size_t typeSize, char* name,
                              std::size_t nameSize) const
{
    setFieldText(type, typeSize, active.type == QLatin1String("pppoe") ? "PPPoE" : "modem");
    const auto device = m_devices.constFind(active.device);
    if (device == m_devices.constEnd()) {
        setFieldText(name, nameSize, "");
        return;
    }
    setFieldText(name, nameSize,
                 device->interface.isEmpty() ? std::string_view(device->ipInterface)
                                             : bytesOf(device->interface));
}

std::uint32_t NmRasApi::RasEnumEntriesA(const char*, const char*, RASENTRYNAMEA* entries,
                                        std::uint32_t* lpcb, std::uint32_t* lpcEntries)
{
    if (const std::uint32_t wrong = checkListing(entries, lpcb, lpcEntries))
        return wrong;
    *lpcEntries = 0;
    if (!m_bus.isConnected())
        return failure(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QString());

    // Asked rarely (at start-up and when the user looks): asked afresh, within the timeout.
    const QDBusMessage list =
        m_bus.call(QDBusMessage::createMethodCall(service, settingsPath, settingsInterface,
                                                  QStringLiteral("ListConnections")),
                   QDBus::Block, m_timeoutMs);
    if (list.type() != QDBusMessage::ReplyMessage)
        return failure(list);
    const QStringList paths = objectPaths(list.arguments().value(0));
    std::vector<QDBusPendingCall> calls;
    calls.reserve(std::size_t(paths.size()));
    for (const QString& path : paths)
        calls.push_back(
            m_bus.asyncCall(QDBusMessage::createMethodCall(service, path, connectionInterface,
                                                           QStringLiteral("GetSettings")),
                            m_timeoutMs));
    QList<QByteArray> names;
    for (QDBusPendingCall& call : calls) {
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            const std::uint32_t code = failure(reply);
            if (code == ERROR_REQUEST_TIMEOUT)
                return code;
            continue; // removed meanwhile
        }
        const ConnectionSettings settings = connectionSettings(reply);
        if (isDialUp(settings))
            names << settings.value(QStringLiteral("connection"))
                         .value(QStringLiteral("id"))
                         .toString()
                         .toUtf8();
    }

    return fillEntries(names, entries, lpcb, lpcEntries);
}

std::uint32_t NmRasApi::RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* lpcb,
                                            std::uint32_t* lpcConnections)
{
    if (const std::uint32_t wrong = checkListing(connections, lpcb, lpcConnections))
        return wrong;
    *lpcConnections = 0;
    if (m_failure != 0)
        return m_failure;

    std::vector<const Active*> listed;
    for (const Active& a : m_active)
        if (a.loaded && a.dialUp)
            listed.push_back(&a);
    return fillListing(connections, lpcb, lpcConnections, std::uint32_t(listed.size()),
                       [&](RASCONNA& r, std::uint32_t i) {
                           const Active& a = *listed[i];
                           r.hrasconn = a.handle;
                           setFieldText(r.szEntryName, bytesOf(a.id));
                           describeDevice(a, r.szDeviceType, sizeof r.szDeviceType, r.szDeviceName,
                                          sizeof r.szDeviceName);
                       });
}

std::uint32_t NmRasApi::RasGetConnectStatusA(std::int32_t hrasconn, RASCONNSTATUSA* status)
{
    if (const std::uint32_t wrong = checkStatus(status))
        return wrong;
    if (m_failure != 0)
        return m_failure;
    const Active* a = findHandle(hrasconn);
    if (!a)
        return ERROR_INVALID_HANDLE;
    status->rasconnstate = rasState(a->state);
    status->dwError = 0;
    describeDevice(*a, status->szDeviceType, sizeof status->szDeviceType, status->szDeviceName,
                   sizeof status->szDeviceName);
    return ERROR_SUCCESS;
}

std::uint32_t NmRasApi::GetConnectionTraffic(std::int32_t hrasconn, RasTraffic* traffic)
{
    if (!traffic)
        return ERROR_INVALID_PARAMETER;
    const Active* a = m_failure == 0 ? findHandle(hrasconn) : nullptr;
    if (!a)
        return ERROR_INVALID_HANDLE;
    const auto device = m_devices.constFind(a->device);
    if (device == m_devices.constEnd())
        return ERROR_NOT_SUPPORTED;
    if (!device->ipInterface.empty() &&
        readInterfaceTraffic(m_netPath, device->ipInterface, m_path, traffic))
        return ERROR_SUCCESS;
    if (device->rxBytes && device->txBytes) {
        traffic->bytesReceived = *device->rxBytes;
        traffic->bytesSent = *device->txBytes;
        return ERROR_SUCCESS;
    }
    return ERROR_NOT_SUPPORTED;
}

std::uint32_t NmRasApi::RasGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t size)
{
    const auto known = m_failureTexts.constFind(error);
    if (known == m_failureTexts.constEnd() || !buffer || size == 0)
        return writeErrorText(error, buffer, size);
    setFieldText(buffer, size, bytesOf(known->toUtf8()));
    return ERROR_SUCCESS;
}

} // namespace ras
