#pragma once
// The remote access service over Linux pppd. The phone-book is the peer files in
// /etc/ppp/peers; the active connections are the ppp* network interfaces, connected when the
// interface is up and its operational state is up or unknown (what the kernel calls running),
// still dialling otherwise. A connection's entry name comes from the pppd that owns the
// interface: its "call NAME" argument, else its "linkname NAME", else the interface's own name;
// hanging up sends that pppd SIGTERM. Every absolute path is read below root, so that tests can
// supply a small fake tree.

#include "rasapi.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace ras {

// The pppd that owns an interface: its process, the entry it was called for and its device.
struct PppProcess {
    qint64 pid = 0; // 0: none found
    QByteArray entryName;
    QByteArray deviceName;
};

class PppRasApi final : public RasApi {
public:
    explicit PppRasApi(QString root = {});

    std::uint32_t RasEnumEntriesA(const char* reserved, const char* phonebook,
                                  RASENTRYNAMEA* entries, std::uint32_t* lpcb,
                                  std::uint32_t* lpcEntries) override;
    std::uint32_t RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* lpcb,
                                      std::uint32_t* lpcConnections) override;
    std::uint32_t RasGetConnectStatusA(std::int32_t hrasconn, RASCONNSTATUSA* status) override;
    std::uint32_t RasGetErrorStringA(std::uint32_t error, char* buffer,
                                     std::uint32_t size) override;
    // The interface's own counters, statistics/rx_bytes and tx_bytes.
    std::uint32_t GetConnectionTraffic(std::int32_t hrasconn, RasTraffic* traffic) override;
    // SIGTERM to the pppd that owns the interface, as poff sends it; only on the system's own
    // tree (not below a root).
    std::uint32_t RasHangUpA(std::int32_t hrasconn) override;

private:
    QString path(const QString& absolute) const { return m_root + absolute; }
    std::int32_t interfaceHandle(const std::string& interface, std::uint32_t index);

    const PppProcess& owner(const std::string& interface);
    const std::string& netFile(const std::string& interface, const char* leaf);

    QString m_root;
    std::string m_rootPath; // m_root, encoded for the system calls
    std::string m_netPath;  // ROOT/sys/class/net
    // The interfaces of the last listing and their handles, kept from poll to poll so that
    // listing them allocates nothing once warmed up.
    std::vector<std::string> m_names;
    std::vector<std::int32_t> m_handles;
    std::string m_path; // the path being read
    struct OwnerCache {
        char pidText[32] = {};
        bool valid = false;
        PppProcess process;
    };
    std::map<std::string, OwnerCache> m_owners;
};

} // namespace ras
