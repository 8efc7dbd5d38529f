// The platform's remote access service, rasapi32.dll, loaded at run time (Windows only).
#include "winras.h"
#include "winrecords.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

namespace ras {
namespace {

using win::ConnA;
using win::Stats;

// On 32-bit Windows the service's connection record is the program's, byte for byte.
#ifndef _WIN64
static_assert(sizeof(ConnA) == sizeof(RASCONNA));
static_assert(offsetof(ConnA, szEntryName) == offsetof(RASCONNA, szEntryName));
static_assert(offsetof(ConnA, szDeviceName) == offsetof(RASCONNA, szDeviceName));
#endif

using EnumEntries = DWORD(WINAPI*)(LPCSTR, LPCSTR, RASENTRYNAMEA*, LPDWORD, LPDWORD);
using EnumConnections = DWORD(WINAPI*)(ConnA*, LPDWORD, LPDWORD);
using GetConnectStatus = DWORD(WINAPI*)(HANDLE, RASCONNSTATUSA*);
using GetErrorString = DWORD(WINAPI*)(UINT, LPSTR, DWORD);
using GetConnectionStatistics = DWORD(WINAPI*)(HANDLE, Stats*);
using HangUp = DWORD(WINAPI*)(HANDLE);

// A 32-bit counter carried on into 64 bits: a connection's counters only grow while it
// lasts, so a smaller reading is the counter wrapping round.
std::uint64_t widen(std::uint64_t& wide, DWORD reading)
{
    const auto low = std::uint32_t(wide);
    if (reading < low)
        wide += std::uint64_t(1) << 32;
    wide = (wide & ~std::uint64_t(0xffffffff)) | reading;
    return wide;
}

// GetProcAddress's result as the function it is, through a generic function pointer.
template <typename Function> Function function(HMODULE module, const char* name)
{
    using Generic = void (*)();
    return reinterpret_cast<Function>(reinterpret_cast<Generic>(GetProcAddress(module, name)));
}

class WinRasApi final : public RasApi {
public:
    explicit WinRasApi(HMODULE module)
        : m_module(module)
        , m_enumEntries(function<EnumEntries>(module, "RasEnumEntriesA"))
        , m_enumConnections(function<EnumConnections>(module, "RasEnumConnectionsA"))
        , m_getConnectStatus(function<GetConnectStatus>(module, "RasGetConnectStatusA"))
        , m_getErrorString(function<GetErrorString>(module, "RasGetErrorStringA"))
        , m_getStatistics(function<GetConnectionStatistics>(module, "RasGetConnectionStatistics"))
        , m_hangUp(function<HangUp>(module, "RasHangUpA"))
    {}
    ~WinRasApi() override { FreeLibrary(m_module); }
    WinRasApi(const WinRasApi&) = delete;
    WinRasApi& operator=(const WinRasApi&) = delete;

    // The A functions write names in the system's ANSI code page ("Café" in 1252 is 4 bytes).
    RasText textEncoding() const override { return RasText::AnsiCodePage; }

    bool complete() const
    {
        return m_enumEntries && m_enumConnections && m_getConnectStatus && m_getErrorString;
    }

    std::uint32_t RasEnumEntriesA(const char* reserved, const char* phonebook,
                                  RASENTRYNAMEA* entries, std::uint32_t* lpcb,
                                  std::uint32_t* lpcEntries) override
    {
        DWORD cb = *lpcb, count = 0;
        const DWORD result = m_enumEntries(reserved, phonebook, entries, &cb, &count);
        *lpcb = cb;
        *lpcEntries = count;
        return result;
    }

    std::uint32_t RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* lpcb,
                                      std::uint32_t* lpcConnections) override
    {
        const DWORD capacity = *lpcb / sizeof(RASCONNA);
        std::vector<ConnA> native(capacity ? capacity : 1);
        std::memset(native.data(), 0, native.size() * sizeof(ConnA));
        native[0].dwSize = sizeof(ConnA);
        DWORD cb = capacity * sizeof(ConnA), count = 0;
        const DWORD result = m_enumConnections(native.data(), &cb, &count);
        *lpcb = std::uint32_t(cb / sizeof(ConnA) * sizeof(RASCONNA));
        *lpcConnections = count;
        if (result != 0)
            return result;
        for (DWORD i = 0; i < count && i < capacity; ++i) {
            RASCONNA& r = connections[i];
            r.dwSize = sizeof(RASCONNA);
            r.hrasconn = programHandle(native[i].hrasconn);
            std::memcpy(r.szEntryName, native[i].szEntryName, sizeof r.szEntryName);
            std::memcpy(r.szDeviceType, native[i].szDeviceType, sizeof r.szDeviceType);
            std::memcpy(r.szDeviceName, native[i].szDeviceName, sizeof r.szDeviceName);
        }
        return result;
    }

    std::uint32_t RasGetConnectStatusA(std::int32_t hrasconn, RASCONNSTATUSA* status) override
    {
        return m_getConnectStatus(nativeHandle(hrasconn), status);
    }

    std::size_t connectionRecordSize() const override { return sizeof(ConnA); }

    std::uint32_t RasGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t size) override
    {
        return m_getErrorString(error, buffer, size);
    }

    std::uint32_t GetConnectionTraffic(std::int32_t hrasconn, RasTraffic* traffic) override
    {
        if (!traffic)
            return ERROR_INVALID_PARAMETER;
        if (!m_getStatistics)
            return ERROR_NOT_SUPPORTED;
        Stats stats{};
        stats.dwSize = sizeof stats;
        const DWORD result = m_getStatistics(nativeHandle(hrasconn), &stats);
        if (result != 0)
            return result;
        Wide& wide = m_wide[hrasconn];
        traffic->bytesReceived = widen(wide.received, stats.dwBytesRcved);
        traffic->bytesSent = widen(wide.sent, stats.dwBytesXmited);
        return ERROR_SUCCESS;
    }

    std::uint32_t RasHangUpA(std::int32_t hrasconn) override
    {
        return m_hangUp ? m_hangUp(nativeHandle(hrasconn)) : ERROR_NOT_SUPPORTED;
    }

private:
    // The program's records hold a 32-bit handle. A service handle that fits is kept as it is;
    // a wider one (64-bit Windows may hand out any pointer-sized value) gets a negative number
    // of its own, the same for as long as the program runs.
    std::int32_t programHandle(HANDLE handle)
    {
        const auto value = reinterpret_cast<INT_PTR>(handle);
        if (value == INT_PTR(std::int32_t(value)))
            return std::int32_t(value);
        for (std::size_t i = 0; i < m_wideHandles.size(); ++i)
            if (m_wideHandles[i] == handle)
                return wideHandleBase - std::int32_t(i);
        m_wideHandles.push_back(handle);
        return wideHandleBase - std::int32_t(m_wideHandles.size() - 1);
    }
    HANDLE nativeHandle(std::int32_t handle) const
    {
        const std::int64_t index = std::int64_t(wideHandleBase) - handle;
        if (index >= 0 && index < std::int64_t(m_wideHandles.size()))
            return m_wideHandles[std::size_t(index)];
        return reinterpret_cast<HANDLE>(INT_PTR(handle));
    }
    static constexpr std::int32_t wideHandleBase = -0x40000000;

    struct Wide {
        std::uint64_t received = 0, sent = 0;
    };

    HMODULE m_module;
    EnumEntries m_enumEntries;
    EnumConnections m_enumConnections;
    GetConnectStatus m_getConnectStatus;
    GetErrorString m_getErrorString;
    GetConnectionStatistics m_getStatistics; // optional: older systems lack it
    HangUp m_hangUp;                         // optional: a service that only lists
    std::map<std::int32_t, Wide> m_wide;     // the counters of each connection seen
    std::vector<HANDLE> m_wideHandles;       // service handles wider than 32 bits
};

} // namespace

std::unique_ptr<RasApi> createWindowsBackend(std::string& error)
{
    HMODULE module = LoadLibraryW(L"rasapi32.dll");
    if (!module) {
        error = "dial-up networking is not installed (rasapi32.dll)";
        return nullptr;
    }
    auto api = std::make_unique<WinRasApi>(module);
    if (!api->complete()) {
        error = "rasapi32.dll lacks the remote access functions";
        return nullptr;
    }
    return api;
}

} // namespace ras
