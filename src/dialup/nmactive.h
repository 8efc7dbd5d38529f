#pragma once
// NetworkManager's active connections as a picture kept current without waiting on the bus:
// taken once at start (waiting at most the timeout), then kept by NetworkManager's
// PropertiesChanged signals and checked against the manager every few seconds in the
// background. The devices the connections use are kept with it.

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

class NmActiveConnections : public QObject {
    Q_OBJECT
public:
    struct Device {
        QByteArray interface;
        std::string ipInterface;
        std::optional<std::uint64_t> rxBytes, txBytes; // the device's statistics, if reported
    };
    struct Active {
        QString path;
        std::int32_t handle = 0; // the same for the same object path, for the program's life
        QByteArray id;
        QString type;
        QString connection; // the saved connection's path
        std::uint32_t state = 0;
        QString device;      // its first device's path
        bool loaded = false; // its properties have arrived
        bool dialUp = false; // of a dial-up kind (Bluetooth only once its settings say DUN)
    };

    NmActiveConnections(const QDBusConnection& bus, int timeoutMs, int checkMs,
                        QObject* parent = nullptr);

    // Checks the picture against the manager now (the timer does it every checkMs).
    void check();

    // Whether the picture is known; when not, the bus's error for it.
    bool known() const { return m_failureName.isEmpty(); }
    const QString& failureName() const { return m_failureName; }
    const QString& failureMessage() const { return m_failureMessage; }

    // In the manager's order.
    const std::vector<Active>& connections() const { return m_active; }
    // The device at path, when one of the connections uses it.
    const Device* device(const QString& path) const;

private:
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
    void setFailure(const QString& name, const QString& message);
    std::int32_t handleFor(const QString& path);

    QDBusConnection m_bus;
    int m_timeoutMs;
    QTimer* m_checkTimer = nullptr;
    bool m_checking = false;
    bool m_initialLoad = false;
    std::vector<std::pair<QDBusPendingCall, std::function<void(const QDBusMessage&)>>>
        m_initialCalls;

    QString m_failureName, m_failureMessage; // why the picture is unknown; empty while known
    std::vector<Active> m_active;
    QHash<QString, Device> m_devices;
    QHash<QString, std::int32_t> m_handles; // of every active connection seen
    std::int32_t m_nextHandle = 1;
};

} // namespace ras
