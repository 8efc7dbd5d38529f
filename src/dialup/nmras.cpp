/*
 * Implements the remote-access API on top of NetworkManager. Listing saved entries queries the
 * settings service while the caller waits. Every other query is answered from the
 * NmActiveConnections picture, which check and its timer refresh. Handles come from that picture,
 * and only loaded dial-up connections accept them. Device names and traffic come from the
 * picture's device records, with the sysfs counters tried first. failure turns each bus error into
 * an error code and stores a text under that code, so that RasGetErrorStringA can return it later.
 */
#include "nmras.h"

#include "nmbus.h"
#include "rasqt.h"
#include "sysfs.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>

#include <vector>

namespace ras {

using namespace nm;

namespace {

// The remote access state of a connection in NetworkManager's state.
std::int32_t rasState(std::uint32_t nmState)
{
    // Only Activated counts as connected; any value other than 0, 1 and 2 falls to the default and
    // reads as disconnected.
    switch (nmState) {
    case Activated:
        return RASCS_Connected;
    case Activating:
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
    , m_timeoutMs(timeoutMs)
    , m_active(new NmActiveConnections(bus, timeoutMs, checkMs, this))
{
    // Trailing slashes are dropped, so "/tmp/t/" and "/tmp/t" both give "/tmp/t/sys/class/net"; an
    // empty root gives "/sys/class/net".
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // The root is converted with the file-name encoding because the result is used as a byte path
    // by the sysfs reads.
    m_netPath = QFile::encodeName(root).toStdString() + "/sys/class/net";
}

NmRasApi::~NmRasApi() = default;

bool NmRasApi::present(const QDBusConnection& bus, int timeoutMs)
{
    // A disconnected bus is reported as absent without sending anything.
    if (!bus.isConnected())
        return false;
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    m.setArguments({service});
    const QDBusMessage reply = bus.call(m, QDBus::Block, timeoutMs);
    // NameHasOwner answers with a single boolean; an error reply or a timeout counts as absent.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

void NmRasApi::check()
{
    m_active->check();
}

std::uint32_t NmRasApi::failure(const QString& name, const QString& message)
{
    // These three error names mean that no answer came in time, so they get the timeout code
    // instead of the initialization failure.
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
    // The text is stored under its code and overwrites any earlier one, so RasGetErrorStringA
    // reports the latest failure for each code.
    m_failureTexts.insert(ERROR_RASMAN_CANNOT_INITIALIZE,
                          absent
                              ? QStringLiteral("NetworkManager is not running on the system bus.")
                              : QStringLiteral("NetworkManager cannot be asked: %1").arg(message));
    return ERROR_RASMAN_CANNOT_INITIALIZE;
}

std::uint32_t NmRasApi::pictureFailure()
{
    // Returns 0 while the picture is known; otherwise it converts the picture's last recorded bus
    // error exactly as a direct call's error would be converted.
    return m_active->known() ? 0 : failure(m_active->failureName(), m_active->failureMessage());
}

const NmRasApi::Active* NmRasApi::findHandle(std::int32_t handle) const
{
    for (const Active& a : m_active->connections())
        if (a.handle == handle && a.loaded && a.dialUp)
            return &a;
    return nullptr;
}

void NmRasApi::describeDevice(const Active& active, char* type, std::size_t typeSize, char* name,
                              std::size_t nameSize) const
{
    // Only "pppoe" is reported as "PPPoE"; gsm, cdma and Bluetooth dial-up connections are all
    // reported as "modem".
    setFieldText(type, typeSize, active.type == QLatin1String("pppoe") ? "PPPoE" : "modem");
    const NmActiveConnections::Device* device = m_active->device(active.device);
    if (!device) {
        setFieldText(name, nameSize, "");
        return;
    }
    // The device's interface name is preferred, and the IP interface name is used when it is
    // empty; without a device record the name stays empty.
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
    // Without a bus connection the listing fails as if NetworkManager were absent, and the count
    // has already been set to 0.
    if (!m_bus.isConnected())
        return failure(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), QString());

    // Asked rarely (at start-up and when the user looks): asked afresh, within the timeout.
    const QDBusMessage list =
        m_bus.call(QDBusMessage::createMethodCall(service, settingsPath, settingsInterface,
                                                  QStringLiteral("ListConnections")),
                   QDBus::Block, m_timeoutMs);
    if (list.type() != QDBusMessage::ReplyMessage)
        return failure(list.errorName(), list.errorMessage());
    // ListConnections returns object paths in NetworkManager's order, and the entries keep that
    // order.
    const QStringList paths = objectPaths(list.arguments().value(0));
    std::vector<QDBusPendingCall> calls;
    calls.reserve(std::size_t(paths.size()));
    // All GetSettings calls are sent before any of them is awaited, so their waits overlap instead
    // of adding up.
    for (const QString& path : paths)
        calls.push_back(m_bus.asyncCall(getSettings(path), m_timeoutMs));
    QList<QByteArray> names;
    for (QDBusPendingCall& call : calls) {
        call.waitForFinished();
        const QDBusMessage reply = call.reply();
        // A timeout aborts the whole listing. Any other error skips only that connection, for
        // example one deleted between the two calls, although failure still records its text.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            const std::uint32_t code = failure(reply.errorName(), reply.errorMessage());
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
    // Listing and status refuse to answer while the picture is unknown, instead of reporting no
    // connections.
    if (const std::uint32_t unknown = pictureFailure())
        return unknown;

    std::vector<const Active*> listed;
    // The connections are collected first because fillListing needs the count up front and then
    // fills each slot by its index.
    for (const Active& a : m_active->connections())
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
    if (const std::uint32_t unknown = pictureFailure())
        return unknown;
    const Active* a = findHandle(hrasconn);
    if (!a)
        return ERROR_INVALID_HANDLE;
    // The raw NetworkManager state goes through rasState, so an activating connection is reported
    // as still dialling.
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
    // Unlike status, traffic and hang-up do not report why the picture is unknown; they answer
    // with an invalid handle.
    const Active* a = m_active->known() ? findHandle(hrasconn) : nullptr;
    if (!a)
        return ERROR_INVALID_HANDLE;
    const NmActiveConnections::Device* device = m_active->device(a->device);
    // A connection without a device record has no counters to offer.
    if (!device)
        return ERROR_NOT_SUPPORTED;
    // The kernel counters of the IP interface come first. NetworkManager's statistics serve only
    // when that read fails, and only if both the received and the sent counts are present.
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

std::uint32_t NmRasApi::RasHangUpA(std::int32_t hrasconn)
{
    const Active* a = m_active->known() ? findHandle(hrasconn) : nullptr;
    if (!a)
        return ERROR_INVALID_HANDLE;
    QDBusMessage call = QDBusMessage::createMethodCall(service, managerPath, managerInterface,
                                                       QStringLiteral("DeactivateConnection"));
    // DeactivateConnection takes the active connection's object path, not the saved connection's
    // path.
    call << QVariant::fromValue(QDBusObjectPath(a->path));
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return ERROR_SUCCESS;
    // A PermissionDenied error from any interface, matched by its suffix, becomes access denied
    // with its own text; every other error goes through failure.
    if (reply.errorName().endsWith(QLatin1String(".PermissionDenied"))) {
        m_failureTexts.insert(ERROR_ACCESS_DENIED,
                              QStringLiteral("NetworkManager does not let this user end the "
                                             "connection: %1")
                                  .arg(reply.errorMessage()));
        return ERROR_ACCESS_DENIED;
    }
    return failure(reply.errorName(), reply.errorMessage());
}

std::uint32_t NmRasApi::RasGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t size)
{
    const auto known = m_failureTexts.constFind(error);
    // Codes without a stored text, and calls with a null or empty buffer, are left to
    // writeErrorText.
    if (known == m_failureTexts.constEnd() || !buffer || size == 0)
        return writeErrorText(error, buffer, size);
    setFieldText(buffer, size, bytesOf(known->toUtf8()));
    return ERROR_SUCCESS;
}

} // namespace ras
