/*
 * Keeps a picture of NetworkManager's active connections, and of the devices they use, over D-Bus.
 * The constructor takes the first picture while blocking: it reads the manager's
 * ActiveConnections, and the calls sent while applying it are queued in m_initialCalls and waited
 * for there. Every later call is answered from the event loop through watch. From then on,
 * PropertiesChanged signals update connections and devices in place, the timer's check re-reads
 * the manager's list, and a change of the service's owner empties the picture. Handles come from
 * object paths and stay fixed for each path.
 */
#include "nmactive.h"

#include "nmbus.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QTimer>

#include <algorithm>

namespace ras {

using namespace nm;

NmActiveConnections::NmActiveConnections(const QDBusConnection& bus, int timeoutMs, int checkMs,
                                         QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_timeoutMs(timeoutMs)
{
    // It returns before any signal, watcher or timer is set up, so only this failure is ever
    // reported.
    if (!m_bus.isConnected()) {
        setFailure(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                   QStringLiteral("the system bus cannot be reached"));
        return;
    }
    // Every PropertiesChanged of NetworkManager's objects: the standard signal and the older
    // one of each NetworkManager interface.
    m_bus.connect(service, QString(), QString(), QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QDBusMessage)));
    auto* watcher =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &NmActiveConnections::ownerChanged);

    // The first picture, before the first poll: the answers are waited for here.
    const QDBusMessage reply = m_bus.call(
        propertyCall(managerPath, "Get", {managerInterface, QStringLiteral("ActiveConnections")}),
        QDBus::Block, m_timeoutMs);
    // A failed first read records the failure, but the timer is still started; a later check that
    // gets an answer clears the failure.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        setFailure(reply.errorName(), reply.errorMessage());
    } else {
        m_initialLoad = true;
        setActivePaths(objectPaths(reply.arguments().value(0)));
        const QDeadlineTimer deadline(m_timeoutMs);
        // Each answer may queue more calls (a loaded connection asks for its device, a Bluetooth
        // one for its settings). The queue is drained front first under one deadline for the whole
        // load: with a 2000 ms timeout, whatever is still unanswered at 2000 ms goes to watch.
        while (!m_initialCalls.empty() && !deadline.hasExpired()) {
            // The call is moved out and erased before done runs, because done may append to
            // m_initialCalls and so invalidate references into it.
            auto [call, done] = std::move(m_initialCalls.front());
            m_initialCalls.erase(m_initialCalls.begin());
            call.waitForFinished();
            done(call.reply());
        }
        // This is cleared before the leftovers are handed over, so requests made from now on go
        // straight to watch.
        m_initialLoad = false;
        // Answers still on their way arrive later, like any other.
        for (auto& [call, done] : m_initialCalls)
            watch(call, std::move(done));
        m_initialCalls.clear();
    }

    m_checkTimer = new QTimer(this);
    m_checkTimer->setInterval(checkMs);
    connect(m_checkTimer, &QTimer::timeout, this, &NmActiveConnections::check);
    m_checkTimer->start();
}

void NmActiveConnections::request(const QDBusMessage& message,
                                  std::function<void(const QDBusMessage&)> done)
{
    QDBusPendingCall call = m_bus.asyncCall(message, m_timeoutMs);
    if (m_initialLoad)
        m_initialCalls.emplace_back(call, std::move(done));
    else
        watch(call, std::move(done));
}

void NmActiveConnections::watch(const QDBusPendingCall& call,
                                std::function<void(const QDBusMessage&)> done)
{
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* w) {
                // done runs before the watcher is released; deleteLater is used because the
                // watcher is still emitting.
                done(w->reply());
                w->deleteLater();
            });
}

void NmActiveConnections::check()
{
    // m_checking keeps at most one Get outstanding, so a tick while an answer is pending sends
    // nothing.
    if (m_checking || !m_bus.isConnected())
        return;
    m_checking = true;
    request(
        propertyCall(managerPath, "Get", {managerInterface, QStringLiteral("ActiveConnections")}),
        [this](const QDBusMessage& reply) {
            m_checking = false;
            if (reply.type() != QDBusMessage::ReplyMessage) {
                setFailure(reply.errorName(), reply.errorMessage());
                return;
            }
            // Any answer makes known() true again, whatever error came before.
            setFailure({}, {});
            setActivePaths(objectPaths(reply.arguments().value(0)));
        });
}

void NmActiveConnections::ownerChanged(const QString&, const QString&, const QString& newOwner)
{
    // NetworkManager stopped or started again: whatever was active is gone.
    m_active.clear();
    // Handles in m_handles are kept, so a path seen again after a restart gets its old handle
    // back.
    m_devices.clear();
    if (newOwner.isEmpty()) {
        setFailure(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                   QStringLiteral("NetworkManager is not running"));
        return;
    }
    // A new owner re-reads the list now instead of waiting for the next tick.
    check();
}

void NmActiveConnections::setActivePaths(const QStringList& paths)
{
    std::vector<Active> next;
    next.reserve(std::size_t(paths.size()));
    for (const QString& path : paths) {
        const auto known = std::find_if(m_active.begin(), m_active.end(),
                                        [&path](const Active& a) { return a.path == path; });
        // Known paths keep their loaded properties. The vector is rebuilt in the manager's order,
        // and paths the list no longer has are dropped when it replaces m_active.
        if (known != m_active.end()) {
            next.push_back(std::move(*known));
        } else {
            Active a;
            a.path = path;
            // For example, the first path seen gets 1 and the next gets 2; a path that ends and
            // comes back gets its old number.
            a.handle = handleFor(path);
            next.push_back(std::move(a));
            // The answer is looked up by path in m_active, which it cannot reach before the
            // assignment below has run.
            loadActive(path);
        }
    }
    m_active = std::move(next);
    // Devices no active connection uses any more are forgotten.
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        const bool used = std::any_of(m_active.begin(), m_active.end(),
                                      [&it](const Active& a) { return a.device == it.key(); });
        // The device is erased here; answers still pending for it then find nothing and are
        // ignored.
        it = used ? std::next(it) : m_devices.erase(it);
    }
}

void NmActiveConnections::loadActive(const QString& path)
{
    request(getAll(path, activeInterface), [this, path](const QDBusMessage& reply) {
        const auto found = std::find_if(m_active.begin(), m_active.end(),
                                        [&path](const Active& a) { return a.path == path; });
        // A later list has dropped the path before its answer came.
        if (found == m_active.end())
            return; // gone meanwhile
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // If the manager still lists the path, the next list treats it as new and loads it
            // again, with the same handle.
            m_active.erase(found); // the object went away: the connection ended
            return;
        }
        // loaded is set only after a successful GetAll, never from signals alone.
        found->loaded = true;
        applyActive(*found, variantMap(reply.arguments().value(0)));
    });
}

void NmActiveConnections::applyActive(Active& active, const QVariantMap& properties)
{
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString& name = it.key();
        if (name == QLatin1String("Id")) {
            active.id = unwrap(it.value()).toString().toUtf8();
        } else if (name == QLatin1String("State")) {
            active.state = unwrap(it.value()).toUInt();
        } else if (name == QLatin1String("Type")) {
            active.type = unwrap(it.value()).toString();
            // For Bluetooth this may be overridden once the saved settings arrive.
            active.dialUp = isDialUpType(active.type);
        } else if (name == QLatin1String("Connection")) {
            active.connection = objectPath(it.value());
        } else if (name == QLatin1String("Devices")) {
            const QStringList devices = objectPaths(it.value());
            active.device = devices.value(0);
            // loadDevice inserts an entry at once, so a second connection on the same device, or a
            // repeated Devices change, does not ask again.
            if (!active.device.isEmpty() && !m_devices.contains(active.device))
                loadDevice(active.device);
        }
    }
    // The settings are read only when this batch carries Type, not on every later change of the
    // connection.
    if (active.type == QLatin1String("bluetooth") && !active.connection.isEmpty() &&
        properties.contains(QStringLiteral("Type")))
        loadBluetoothKind(active.path, active.connection);
}

void NmActiveConnections::loadBluetoothKind(const QString& activePath,
                                            const QString& connectionPath)
{
    request(getSettings(connectionPath), [this, activePath](const QDBusMessage& reply) {
        // The answer applies to every entry with that path, or to none if the connection is gone.
        for (Active& a : m_active)
            if (a.path == activePath)
                a.dialUp = isDialUp(connectionSettings(reply));
    });
}

void NmActiveConnections::loadDevice(const QString& path)
{
    // The empty entry makes device() return it before any answer, and lets setActivePaths forget
    // it.
    m_devices.insert(path, Device{});
    // There are two independent GetAll calls, and each fills its own fields whichever arrives
    // first.
    for (const QString& interface : {deviceInterface, statisticsInterface})
        request(getAll(path, interface), [this, path](const QDBusMessage& reply) {
            const auto found = m_devices.find(path);
            if (found != m_devices.end() && reply.type() == QDBusMessage::ReplyMessage)
                applyDevice(*found, variantMap(reply.arguments().value(0)));
        });
}

void NmActiveConnections::applyDevice(Device& device, const QVariantMap& properties)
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

void NmActiveConnections::propertiesChanged(const QDBusMessage& message)
{
    const QString path = message.path();
    const QList<QVariant> args = message.arguments();
    // org.freedesktop.DBus.Properties: (interface, changed, invalidated); NetworkManager's
    // own older signal: (changed), on the interface itself.
    const bool standard = message.interface() == propertiesInterface;
    // The standard signal's first argument names the interface; for example (activeInterface,
    // {State: 2}, []) on an active path updates that connection's state.
    const QString interface = standard ? args.value(0).toString() : message.interface();
    const QVariantMap changed = variantMap(args.value(standard ? 1 : 0));
    if (changed.isEmpty())
        return;
    // A change to the manager's list takes the same path as a timer check.
    if (path == managerPath && interface == managerInterface) {
        const auto active = changed.constFind(QStringLiteral("ActiveConnections"));
        if (active != changed.constEnd())
            setActivePaths(objectPaths(*active));
    } else if (interface == activeInterface) {
        for (Active& a : m_active)
            if (a.path == path)
                applyActive(a, changed);
    } else if (interface == deviceInterface || interface == statisticsInterface) {
        // Changes for devices no connection uses are ignored.
        const auto found = m_devices.find(path);
        if (found != m_devices.end())
            applyDevice(*found, changed);
    }
}

void NmActiveConnections::setFailure(const QString& name, const QString& message)
{
    m_failureName = name;
    m_failureMessage = message;
}

std::int32_t NmActiveConnections::handleFor(const QString& path)
{
    const auto found = m_handles.constFind(path);
    if (found != m_handles.constEnd())
        return *found;
    // Handles start at 1 and are never reused; m_handles keeps every path ever seen.
    const std::int32_t handle = m_nextHandle++;
    m_handles.insert(path, handle);
    return handle;
}

const NmActiveConnections::Device* NmActiveConnections::device(const QString& path) const
{
    const auto found = m_devices.constFind(path);
    return found == m_devices.constEnd() ? nullptr : &*found;
}

} // namespace ras
