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

namespace {

// Lists records through the service into buffer, first record's size set. Where the buffer is
// too small the service says how many bytes it needs: the buffer grows to that and the
// listing is asked again, a few times at most (more entries or connections may come between
// two asks), and never past MaxListed records.
template <typename Record, typename List>
std::uint32_t listRecords(std::vector<Record>& buffer, std::uint32_t* count, List list)
{
    constexpr int attempts = 4;
    for (int attempt = 1;; ++attempt) {
        buffer[0].dwSize = sizeof(Record);
        auto size = std::uint32_t(buffer.size() * sizeof(Record));
        *count = 0;
        const std::uint32_t result = list(buffer.data(), &size, count);
        if (result != ERROR_BUFFER_TOO_SMALL || attempt == attempts)
            return result;
        const std::size_t needed = (std::size_t(size) + sizeof(Record) - 1) / sizeof(Record);
        if (needed <= buffer.size() || needed > std::size_t(MaxListed))
            return result;
        buffer.resize(needed);
    }
}

} // namespace

std::int32_t TDialUp::GetEntries()
{
    m_entries.clear();
    std::vector<RASENTRYNAMEA> buffer(MaxRecords);
    std::uint32_t count = 0;
    const std::uint32_t result = listRecords(
        buffer, &count, [this](RASENTRYNAMEA* records, std::uint32_t* size, std::uint32_t* listed) {
            return m_api->RasEnumEntriesA(nullptr, nullptr, records, size, listed);
        });
    if (result != 0)
        return std::int32_t(result);
    for (std::uint32_t i = 0; i < count && i < buffer.size(); ++i) {
        const RASENTRYNAMEA& record = buffer[i];
        m_entries.append(FieldText(record.szEntryName));
        if (OnEntryGet)
            OnEntryGet(this, record.szEntryName);
    }
    return 0;
}

std::int32_t TDialUp::GetActiveConnections()
{
    // The poll's buffer: kept from poll to poll, grown when the service needs more, not
    // cleared for every poll (the service writes the records it reports, and only those are
    // read).
    if (m_connections.empty())
        m_connections.resize(MaxRecords);
    RASCONNSTATUSA status;
    std::memset(&status, 0, sizeof status);
    status.dwSize = sizeof(RASCONNSTATUSA);

    std::uint32_t count = 0;
    const std::uint32_t result =
        listRecords(m_connections, &count,
                    [this](RASCONNA* records, std::uint32_t* size, std::uint32_t* listed) {
                        return m_api->RasEnumConnectionsA(records, size, listed);
                    });
    if (result != 0)
        return std::int32_t(result);
    for (std::uint32_t i = 0; i < count && i < m_connections.size(); ++i) {
        const RASCONNA& record = m_connections[i];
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

std::int32_t TDialUp::hangUp(std::int32_t handle)
{
    return std::int32_t(m_api->RasHangUpA(handle));
}

QString TDialUp::StatusText(std::int32_t State, std::int32_t Error)
{
    if (Error != 0) {
        char buffer[100] = {};
        m_api->RasGetErrorStringA(std::uint32_t(Error), buffer, sizeof buffer);
        buffer[sizeof buffer - 1] = '\0';
        return FieldText(buffer);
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
