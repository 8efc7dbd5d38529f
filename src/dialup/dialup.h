#pragma once
// The dial-up probe: lists the phone-book's entries and reports every active connection with a
// text for its state, through two callbacks. It observes, ends a connection only when asked
// (a plan's limit), and keeps nothing between calls but the names of the last listing.

#include "rasapi.h"
#include "rasqt.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TDialUp {
public:
    enum TLanguage { English = 0, Czech = 1 };

    using EntryNameArray = char[ras::RAS_MaxEntryName + 1];
    using DeviceTypeArray = char[ras::RAS_MaxDeviceType + 1];
    using DeviceNameArray = char[ras::RAS_MaxDeviceName + 1];

    using TOnEntryGet = std::function<void(TDialUp* Sender, const EntryNameArray& EntryName)>;
    using TOnActiveConn =
        std::function<void(TDialUp* Sender, std::int32_t Handle, ras::RASCONNSTATUSA Status,
                           const QString& StatusString, const EntryNameArray& EntryName,
                           const DeviceTypeArray& DeviceType, const DeviceNameArray& DeviceName)>;

    explicit TDialUp(std::unique_ptr<ras::RasApi> api);
    ~TDialUp();
    TDialUp(const TDialUp&) = delete;
    TDialUp& operator=(const TDialUp&) = delete;

    // 0 on success (also with no entry), else the service's error; refills Entries.
    std::int32_t GetEntries();
    // 0 on success (also with nothing connected), else the service's error.
    std::int32_t GetActiveConnections();
    // The bytes the connection Handle has carried so far; 0 on success, else the service's
    // error (ERROR_NOT_SUPPORTED where it keeps no counters).
    std::int32_t GetTraffic(std::int32_t Handle, ras::RasTraffic* Traffic);
    // Asks the service to end the connection Handle; 0 when asked, else the service's error
    // (ERROR_NOT_SUPPORTED where it cannot end one).
    std::int32_t hangUp(std::int32_t handle);
    // The text of a connection state, or of an error code when Error is not 0.
    QString StatusText(std::int32_t State, std::int32_t Error);

    const QStringList& Entries() const { return m_entries; }
    // A text field of a record the service filled, read as the service writes text.
    template <std::size_t N> QString FieldText(const char (&field)[N]) const
    {
        return ras::fieldText(field, m_api->textEncoding());
    }

    TLanguage Language = English;
    TOnEntryGet OnEntryGet;
    TOnActiveConn OnActiveConnection;

private:
    std::unique_ptr<ras::RasApi> m_api;
    QStringList m_entries;
    std::vector<ras::RASCONNA> m_connections;
};

// The state texts of one language; an empty text for a state the table does not list.
QString rasStateText(TDialUp::TLanguage language, std::int32_t state);
