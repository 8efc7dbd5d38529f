/*
 * Implements the remote-access API over pppd by reading files only: peer files for the entries,
 * the ppp* interfaces in sysfs for the connections, and pid files and /proc command lines for the
 * owning pppd. RasEnumConnectionsA rebuilds m_names and m_handles side by side. The status,
 * traffic and hang-up calls find a handle's interface by its position in those vectors, so they
 * only know the connections of the most recent listing. Owner lookups are cached per interface and
 * are redone only when the pid file's text changes. m_path is one reusable path buffer shared by
 * netFile, owner and the traffic reads.
 */
#include "pppras.h"

#include "rasqt.h"
#include "sysfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <csignal>

#include <dirent.h>
#include <sys/types.h>

namespace ras {
namespace {

// The kernel's IFF_UP bit in an interface's flags file.
constexpr unsigned IFF_UP = 0x1;

QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 64 KiB. A file that cannot be opened gives an empty array, the same as an
    // empty file.
    return file.read(64 * 1024);
}

QList<QByteArray> arguments(const QByteArray& cmdline)
{
    // /proc cmdline ends each argument with NUL, so "pppd\0call\0isp\0" splits into pppd, call,
    // isp and one empty piece, which the loop drops.
    QList<QByteArray> args = cmdline.split('\0');
    while (!args.isEmpty() && args.constLast().isEmpty())
        args.removeLast();
    return args;
}

QByteArray optionValue(const QList<QByteArray>& args, const QByteArray& option)
{
    // Starts at 1 to skip the program name and stops one short of the end so that each option has
    // a following value. In "pppd call isp", "call" gives "isp"; a final "call" with nothing after
    // it gives an empty value.
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args[i] == option)
            return args[i + 1];
    return {};
}

bool isPppd(const QList<QByteArray>& args)
{
    if (args.isEmpty())
        return false;
    const QByteArray& program = args.first();
    // Matches a bare "pppd" or a path ending in "/pppd", but not a name such as "xpppd".
    return program == "pppd" || program.endsWith("/pppd");
}

} // namespace

PppRasApi::PppRasApi(QString root)
    : m_root(std::move(root))
{
    while (m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
    m_rootPath = QFile::encodeName(m_root).toStdString();
    m_netPath = m_rootPath + "/sys/class/net";
}

std::uint32_t PppRasApi::RasEnumEntriesA(const char*, const char*, RASENTRYNAMEA* entries,
                                         std::uint32_t* lpcb, std::uint32_t* lpcEntries)
{
    if (const std::uint32_t wrong = checkListing(entries, lpcb, lpcEntries))
        return wrong;

    QDir peers(path(QStringLiteral("/etc/ppp/peers")));
    QStringList names = peers.entryList(QDir::Files | QDir::Readable, QDir::Name);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return n.endsWith(QLatin1Char('~')); }),
                names.end());

    QList<QByteArray> utf8;
    for (const QString& name : names)
        utf8 << name.toUtf8();
    return fillEntries(utf8, entries, lpcb, lpcEntries);
}

namespace {

// The pppd that owns the interface: the pid file pppd writes for it, else a pppd whose
// "unit N" or "ifname NAME" option names it.
PppProcess owningProcess(const QString& root, const QString& interface)
{
    // /run is tried before /var/run, and the first pid whose command line is pppd wins.
    const QList<QString> pidFiles = {
        root + QStringLiteral("/run/") + interface + QStringLiteral(".pid"),
        root + QStringLiteral("/var/run/") + interface + QStringLiteral(".pid")};
    QList<QByteArray> args;
    qint64 owner = 0;
    for (const QString& pidFile : pidFiles) {
        bool ok = false;
        const qint64 pid = readSmallFile(pidFile).split('\n').first().trimmed().toLongLong(&ok);
        // Missing, non-numeric and non-positive pid files are skipped.
        if (!ok || pid <= 0)
            continue;
        args = arguments(readSmallFile(root + QStringLiteral("/proc/") + QString::number(pid) +
                                       QStringLiteral("/cmdline")));
        if (isPppd(args)) {
            owner = pid;
            break;
        }
        // A pid whose process is not pppd is ignored and its arguments are discarded, so the /proc
        // scan below runs.
        args.clear();
    }
    if (args.isEmpty()) {
        // The unit is the interface name after "ppp", so ppp0 gives "0"; an interface named just
        // "ppp" gives an empty unit, which is never compared.
        const QByteArray unit = interface.mid(3).toUtf8();
        const QByteArray name = interface.toUtf8();
        const QDir proc(root + QStringLiteral("/proc"));
        for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // Only directories whose names start with a digit are treated as processes.
            if (pid.isEmpty() || !pid.front().isDigit())
                continue;
            const QList<QByteArray> candidate =
                arguments(readSmallFile(proc.filePath(pid) + QStringLiteral("/cmdline")));
            if (isPppd(candidate) &&
                (optionValue(candidate, "ifname") == name ||
                 (!unit.isEmpty() && optionValue(candidate, "unit") == unit))) {
                args = candidate;
                owner = pid.toLongLong();
                break;
            }
        }
    }

    PppProcess process;
    process.pid = owner;
    // The entry name falls back from "call" to "linkname" to the interface's own name, so it is
    // never empty.
    process.entryName = optionValue(args, "call");
    if (process.entryName.isEmpty())
        process.entryName = optionValue(args, "linkname");
    if (process.entryName.isEmpty())
        process.entryName = interface.toUtf8();
    for (const QByteArray& arg : args)
        if (arg.startsWith("/dev/")) {
            process.deviceName = arg;
            break;
        }
    return process;
}

} // namespace

std::uint32_t PppRasApi::RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* lpcb,
                                             std::uint32_t* lpcConnections)
{
    if (const std::uint32_t wrong = checkListing(connections, lpcb, lpcConnections))
        return wrong;

    // Once a second: a plain directory listing, no allocation once warmed up.
    m_names.clear();
    // A missing or unreadable net directory gives an empty listing instead of an error.
    if (DIR* dir = ::opendir(m_netPath.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (std::strncmp(e->d_name, "ppp", 3) == 0)
                m_names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    // Sorting makes the order, and so each interface's position in m_handles, independent of
    // readdir order.
    std::sort(m_names.begin(), m_names.end());

    return fillListing(connections, lpcb, lpcConnections, std::uint32_t(m_names.size()),
                       [this](RASCONNA& r, std::uint32_t i) {
                           const std::string& interface = m_names[i];
                           // interfaceHandle stores the handle at position i, the same position
                           // the interface has in m_names.
                           r.hrasconn = interfaceHandle(interface, i);
                           const PppProcess& process = owner(interface);
                           setFieldText(r.szEntryName, bytesOf(process.entryName));
                           setFieldText(r.szDeviceType,
                                        process.deviceName.isEmpty() ? "PPP" : "modem");
                           setFieldText(r.szDeviceName, bytesOf(process.deviceName));
                       });
}

// The handle of the connection on an interface, listed at index: the interface's index, or
// a number made of its name where the kernel gives none. Kept for the status queries.
std::int32_t PppRasApi::interfaceHandle(const std::string& interface, std::uint32_t index)
{
    char text[32];
    std::int32_t handle = 0;
    // The kernel's ifindex becomes the handle when it can be read and is positive.
    if (readSmall(netFile(interface, "ifindex"), text, sizeof text) > 0)
        handle = std::int32_t(std::strtol(text, nullptr, 10));
    if (handle <= 0)
        handle = std::int32_t(qHash(QByteArray::fromStdString(interface)) & 0x7fffffff);
    // Each call sets the size to index + 1, so when the slots are filled in order, the vector
    // holds exactly n handles after slot n-1.
    m_handles.resize(index + 1);
    m_handles[index] = handle;
    return handle;
}

// ROOT/sys/class/net/INTERFACE/LEAF, in a buffer kept from call to call.
const std::string& PppRasApi::netFile(const std::string& interface, const char* leaf)
{
    // Overwrites m_path and returns a reference to it, so the result is valid only until the next
    // call that reuses m_path.
    return m_path.assign(m_netPath).append(1, '/').append(interface).append(1, '/').append(leaf);
}

// The owner of an interface, looked up again only when the pid file pppd keeps for it says
// another process owns it now.
const PppProcess& PppRasApi::owner(const std::string& interface)
{
    char pidText[32] = {};
    // The first pid file with content wins; if neither file can be read, pidText stays empty.
    for (const char* dir : {"/run/", "/var/run/"}) {
        m_path.assign(m_rootPath).append(dir).append(interface).append(".pid");
        if (readSmall(m_path, pidText, sizeof pidText) > 0)
            break;
    }
    auto found = m_owners.find(interface);
    if (found == m_owners.end())
        found = m_owners.emplace(interface, OwnerCache{}).first;
    OwnerCache& cached = found->second;
    // The owner is resolved again on first sight or when the pid text changes. A missing pid file
    // reads as empty, so an owner found by the /proc scan is kept while the file stays absent.
    if (!cached.valid || std::strcmp(cached.pidText, pidText) != 0) {
        cached.process = owningProcess(m_root, QString::fromStdString(interface));
        // The whole zero-filled buffer is copied, so the stored text stays terminated for strcmp
        // on the next call.
        std::memcpy(cached.pidText, pidText, sizeof pidText);
        cached.valid = true;
    }
    return cached.process;
}

std::uint32_t PppRasApi::RasGetConnectStatusA(std::int32_t hrasconn, RASCONNSTATUSA* status)
{
    if (const std::uint32_t wrong = checkStatus(status))
        return wrong;
    // Handles resolve only through the most recent RasEnumConnectionsA; the position found indexes
    // m_names.
    const auto found = std::find(m_handles.begin(), m_handles.end(), hrasconn);
    if (found == m_handles.end())
        return ERROR_INVALID_HANDLE;
    const std::string& interface = m_names[std::size_t(found - m_handles.begin())];
    char flagsText[32], operstate[32];
    if (readSmall(netFile(interface, "flags"), flagsText, sizeof flagsText) < 0)
        return ERROR_INVALID_HANDLE; // the interface went away since the enumeration
    char* end = nullptr;
    // Base 0 accepts the hexadecimal form with its 0x prefix. ok is false unless strtoul consumed
    // every character after the digits.
    const unsigned long flags = std::strtoul(flagsText, &end, 0);
    const bool ok = end != flagsText && *end == '\0';
    // The kernel never writes IFF_RUNNING into the flags file: it reports "running" for an
    // interface that is up and whose operational state is up, or unknown for drivers (ppp,
    // tun) that have no carrier to report.
    if (readSmall(netFile(interface, "operstate"), operstate, sizeof operstate) < 0)
        operstate[0] = '\0';
    const bool running =
        ok && (flags & IFF_UP) &&
        (std::strcmp(operstate, "up") == 0 || std::strcmp(operstate, "unknown") == 0);
    // An interface that is not running is reported as device-connected, that is, still dialling.
    status->rasconnstate = running ? RASCS_Connected : RASCS_DeviceConnected;
    status->dwError = 0;
    setFieldText(status->szDeviceType, "PPP");
    // Here the interface name, not the /dev device, is reported as the device name.
    setFieldText(status->szDeviceName, interface);
    return ERROR_SUCCESS;
}

std::uint32_t PppRasApi::GetConnectionTraffic(std::int32_t hrasconn, RasTraffic* traffic)
{
    if (!traffic)
        return ERROR_INVALID_PARAMETER;
    const auto found = std::find(m_handles.begin(), m_handles.end(), hrasconn);
    if (found == m_handles.end())
        return ERROR_INVALID_HANDLE;
    const std::string& interface = m_names[std::size_t(found - m_handles.begin())];
    // Any failure to read the counters is reported as an invalid handle, because the interface may
    // have gone since the listing.
    return readInterfaceTraffic(m_netPath, interface, m_path, traffic) ? ERROR_SUCCESS
                                                                       : ERROR_INVALID_HANDLE;
}

std::uint32_t PppRasApi::RasHangUpA(std::int32_t hrasconn)
{
    const auto found = std::find(m_handles.begin(), m_handles.end(), hrasconn);
    if (found == m_handles.end())
        return ERROR_INVALID_HANDLE;
    // The processes of a tree read below another root are not this system's to signal.
    if (!m_root.isEmpty())
        return ERROR_NOT_SUPPORTED;
    const std::string& interface = m_names[std::size_t(found - m_handles.begin())];
    // The owner is looked up afresh instead of from the cache, so the signal goes to the process
    // that owns the interface now.
    const PppProcess process = owningProcess(m_root, QString::fromStdString(interface));
    if (process.pid <= 0)
        return ERROR_INVALID_HANDLE; // no pppd owns it (any longer)
    // What poff does: pppd ends the link and removes the interface on SIGTERM.
    if (::kill(pid_t(process.pid), SIGTERM) == 0)
        return ERROR_SUCCESS;
    // EPERM becomes access denied; any other failure, such as a pppd that has already exited,
    // reads as an invalid handle.
    return errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
}

std::uint32_t PppRasApi::RasGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t size)
{
    // This backend keeps no texts of its own, so every code goes to the shared error texts.
    return writeErrorText(error, buffer, size);
}

} // namespace ras
