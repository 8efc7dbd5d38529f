#include "dialup.h"

#include "rasqt.h"
#include "rasstates.h"

#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

using namespace ras;

TDialUp::TDialUp(std::unique_ptr<RasApi> api)
    : m_api(std::move(api))
{}

TDialUp::~TDialUp() = default;

std::int32_t TDialUp::GetEntries()
{
    m_entries.clear();
    std::vector<RASENTRYNAMEA> buffer(MaxRecords);
    buffer[0].dwSize = sizeof(RASENTRYNAMEA);
    std::uint32_t size = MaxRecords * sizeof(RASENTRYNAMEA);
    std::uint32_t count = 0;
    const std::uint32_t result =
        m_api->RasEnumEntriesA(nullptr, nullptr, buffer.data(), &size, &count);
    if (result != 0)
        return std::int32_t(result);
    for (std::uint32_t i = 0; i < count && i < std::uint32_t(MaxRecords); ++i) {
        const RASENTRYNAMEA& record = buffer[i];
        m_entries.append(fieldText(record.szEntryName));
        if (OnEntryGet)
            OnEntryGet(this, record.szEntryName);
    }
    return 0;
}

std::int32_t TDialUp::GetActiveConnections()
{
    // The poll's buffer: made once, not cleared for every poll (the service writes the
    // records it reports, and only those are read).
    if (!m_connections)
        m_connections = std::make_unique<RASCONNA[]>(MaxRecords);
    RASCONNA* buffer = m_connections.get();
    buffer[0].dwSize = sizeof(RASCONNA);
    RASCONNSTATUSA status;
    std::memset(&status, 0, sizeof status);
    status.dwSize = sizeof(RASCONNSTATUSA);

    std::uint32_t size = MaxRecords * sizeof(RASCONNA);
    std::uint32_t count = 0;
    const std::uint32_t result = m_api->RasEnumConnectionsA(buffer, &size, &count);
    if (result != 0)
        return std::int32_t(result);
    for (std::uint32_t i = 0; i < count && i < std::uint32_t(MaxRecords); ++i) {
        const RASCONNA& record = buffer[i];
        // A failed query (the connection ended meanwhile) leaves the record as it was.
        m_api->RasGetConnectStatusA(record.hrasconn, &status);
        const QString text = StatusText(status.rasconnstate, std::int32_t(status.dwError));
        if (OnActiveConnection)
            OnActiveConnection(this, record.hrasconn, status, text, record.szEntryName,
                               record.szDeviceType, record.szDeviceName);
    }
    return 0;
}

std::int32_t TDialUp::GetTraffic(std::int32_t Handle, RasTraffic* Traffic)
{
    return std::int32_t(m_api->GetConnectionTraffic(Handle, Traffic));
}

QString TDialUp::StatusText(std::int32_t State, std::int32_t Error)
{
    if (Error != 0) {
        char buffer[100] = {};
        m_api->RasGetErrorStringA(std::uint32_t(Error), buffer, sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        return fieldText(buffer);
    }
    return rasStateText(Language, State);
}

QString rasStateText(TDialUp::TLanguage language, std::int32_t state)
{
    // Made once: the poll asks for a text every second.
    struct Texts {
        std::int32_t state;
        QString english, czech;
    };
    static const auto texts = [] {
        std::vector<Texts> made;
        ras::forEachStateName([&made](std::int32_t state, const char* english, const char* czech) {
            made.push_back({state, QString::fromUtf8(english), QString::fromUtf8(czech)});
        });
        return made;
    }();
    for (const Texts& t : texts)
        if (t.state == state)
            return language == TDialUp::Czech ? t.czech : t.english;
    return {};
}
