#pragma once
// The remote access service over NetworkManager, on the system bus. The phone-book is the
// saved connections of the dial-up kinds (mobile broadband gsm and cdma, pppoe, Bluetooth
// dial-up), in NetworkManager's order, named by their id. The active connections are the
// manager's active connections of those kinds: "Connected" once activated, still dialling
// while activating, ended when deactivating, deactivated or gone.
//
// The once-a-second poll never waits on the bus: it is answered from a picture of the active
// connections that NetworkManager's PropertiesChanged signals keep current, checked against the
// manager every few seconds in the background. Only the phone-book listing, asked for rarely,
// asks the bus while the caller waits, and never longer than the timeout. NetworkManager
// missing from the bus, or not answering, is a remote access error with its text.

#include "rasapi.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTimer;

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

    // Checks the picture against the manager now (the timer does it every checkMs).
    void check();

private:
    struct Device {
        QByteArray interface;
        std::string ipInterface;
        std::optional<std::uint64_t> rxBytes, txBytes; // the device's statistics, if reported
    };
    struct Active {
        QString path;
        std::int32_t handle = 0;
        QByteArray id;
        QString type;
        QString connection; // the saved connection's path
        std::uint32_t state = 0;
        QString device;      // its first device's path
        bool loaded = false; // its properties have arrived
        bool dialUp = false; // of a dial-up kind (Bluetooth only once its settings say DUN)
    };

    // Sends a call; done gets its answer (or its failure) later, from the event loop, or
    // before the constructor returns while it takes the first picture.
    void request(const QDBusMessage& message, std::function<void(const QDBusMessage&)> done);
    void watch(const QDBusPendingCall& call, std::function<void(const QDBusMessage&)> done);
    Q_SLOT void propertiesChanged(const QDBusMessage& message);
    void ownerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    // The manager's list of active connections: new ones are loaded, gone ones dropped.
    void setActivePaths(const QStringList& paths);
    void loadActive(const QString& path);
    void applyActive(Active& active, const QVariantMap& properties);
    void loadDevice(const QString& path);
    void applyDevice(Device& device, const QVariantMap& properties);
    void loadBluetoothKind(const QString& activePath, const QString& connectionPath);
    // A failed answer from the bus as an error code; its text is kept for RasGetErrorStringA.
    std::uint32_t failure(const QDBusMessage& reply);
    std::uint32_t failure(const QString& name, const QString& message);
    const Active* findHandle(std::int32_t handle) const;
    std::int32_t handleFor(const QString& path);
    void describeDevice(const Active& active, char* type, std::size_t typeSize, char* name,
                        std::size_t nameSize) const;

    QDBusConnection m_bus;
    QString m_root;
    std::string m_netPath; // ROOT/sys/class/net
    std::string m_path;    // the path being read
    int m_timeoutMs;
    QTimer* m_checkTimer = nullptr;
    bool m_checking = false;
    bool m_initialLoad = false;
    std::vector<std::pair<QDBusPendingCall, std::function<void(const QDBusMessage&)>>>
        m_initialCalls;

    std::uint32_t m_failure = 0; // why the active connections are unknown; 0 while known
    QHash<std::uint32_t, QString> m_failureTexts;
    std::vector<Active> m_active; // in the manager's order
    QHash<QString, Device> m_devices;
    QHash<QString, std::int32_t> m_handles; // of every active connection seen
    std::int32_t m_nextHandle = 1;
};

} // namespace ras
