#pragma once
// The remote access service over NetworkManager, on the system bus. The phone-book is the
// saved connections of the dial-up kinds (mobile broadband gsm and cdma, pppoe, Bluetooth
// dial-up), in NetworkManager's order, named by their id. The active connections are the
// manager's active connections of those kinds: "Connected" once activated, still dialling
// while activating, ended when deactivating, deactivated or gone.
//
// The once-a-second poll never waits on the bus: it is answered from a picture of the active
// connections (nmactive.h) that NetworkManager's PropertiesChanged signals keep current, checked
// against the manager every few seconds in the background. Only the phone-book listing, asked for
// rarely, asks the bus while the caller waits, and never longer than the timeout. NetworkManager
// missing from the bus, or not answering, is a remote access error with its text.

#include "nmactive.h"
#include "rasapi.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include <string>

namespace ras {

class NmRasApi final : public QObject, public RasApi {
    Q_OBJECT
public:
    static constexpr int defaultTimeoutMs = 1000;
    static constexpr int defaultCheckMs = 5000;

    // bus: the system bus, or a test's. Every absolute path is read below root. Takes the
    // picture of the active connections before it returns (at most timeoutMs).
    explicit NmRasApi(const QDBusConnection& bus, QString root = {},
                      int timeoutMs = defaultTimeoutMs, int checkMs = defaultCheckMs);
    ~NmRasApi() override;

    // Whether NetworkManager is on the bus, asked with the timeout.
    static bool present(const QDBusConnection& bus, int timeoutMs = defaultTimeoutMs);

    std::uint32_t RasEnumEntriesA(const char* reserved, const char* phonebook,
                                  RASENTRYNAMEA* entries, std::uint32_t* lpcb,
                                  std::uint32_t* lpcEntries) override;
    std::uint32_t RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* lpcb,
                                      std::uint32_t* lpcConnections) override;
    std::uint32_t RasGetConnectStatusA(std::int32_t hrasconn, RASCONNSTATUSA* status) override;
    std::uint32_t RasGetErrorStringA(std::uint32_t error, char* buffer,
                                     std::uint32_t size) override;
    // The counters of the connection's IP interface, else those NetworkManager reports for
    // its device.
    std::uint32_t GetConnectionTraffic(std::int32_t hrasconn, RasTraffic* traffic) override;
    // The manager's DeactivateConnection on its active connection, within the timeout.
    std::uint32_t RasHangUpA(std::int32_t hrasconn) override;

    // Checks the picture against the manager now (the timer does it every checkMs).
    void check();

private:
    using Active = NmActiveConnections::Active;

    // A failure of the bus as an error code; its text is kept for RasGetErrorStringA.
    std::uint32_t failure(const QString& name, const QString& message);
    // Why the active connections are unknown, as an error code; 0 while known.
    std::uint32_t pictureFailure();
    const Active* findHandle(std::int32_t handle) const;
    void describeDevice(const Active& active, char* type, std::size_t typeSize, char* name,
                        std::size_t nameSize) const;

    QDBusConnection m_bus;
    std::string m_netPath; // ROOT/sys/class/net
    std::string m_path;    // the path being read
    int m_timeoutMs;
    NmActiveConnections* m_active = nullptr;
    QHash<std::uint32_t, QString> m_failureTexts;
};

} // namespace ras
