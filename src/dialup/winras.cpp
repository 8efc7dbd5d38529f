// The platform's remote access service, rasapi32.dll, loaded at run time (Windows only).
#include "winras.h"

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

namespace ras {
namespace {

// The service's own connection record. On 32-bit Windows it is RASCONNA byte for byte; on
// 64-bit Windows the handle is pointer-sized, so records are converted field by field.
struct NativeRasConnA {
    DWORD dwSize;
    HANDLE hrasconn;
    CHAR szEntryName[RAS_MaxEntryName + 1];
    CHAR szDeviceType[RAS_MaxDeviceType + 1];
    CHAR szDeviceName[RAS_MaxDeviceName + 1];
};

#ifndef _WIN64
// On 32-bit Windows the service's record is the program's, byte for byte.
static_assert(sizeof(NativeRasConnA) == sizeof(RASCONNA));
static_assert(offsetof(NativeRasConnA, szEntryName) == offsetof(RASCONNA, szEntryName));
static_assert(offsetof(NativeRasConnA, szDeviceName) == offsetof(RASCONNA, szDeviceName));
static_assert(sizeof(HANDLE) == sizeof(std::int32_t));
#endif

using EnumEntries = DWORD(WINAPI*)(LPCSTR, LPCSTR, RASENTRYNAMEA*, LPDWORD, LPDWORD);
using EnumConnections = DWORD(WINAPI*)(NativeRasConnA*, LPDWORD, LPDWORD);
using GetConnectStatus = DWORD(WINAPI*)(HANDLE, RASCONNSTATUSA*);
using GetErrorString = DWORD(WINAPI*)(UINT, LPSTR, DWORD);

// The service's statistics record (RAS_STATS), of which the byte counts are read.
struct NativeRasStats {
    DWORD dwSize;
    DWORD dwBytesXmited;
    DWORD dwBytesRcved;
    DWORD dwFramesXmited;
    DWORD dwFramesRcved;
    DWORD dwCrcErr;
    DWORD dwTimeoutErr;
    DWORD dwAlignmentErr;
    DWORD dwHardwareOverrunErr;
    DWORD dwFramingErr;
    DWORD dwBufferOverrunErr;
    DWORD dwCompressionRatioIn;
    DWORD dwCompressionRatioOut;
    DWORD dwBps;
    DWORD dwConnectDuration;
};
static_assert(sizeof(NativeRasStats) == 60);
using GetConnectionStatistics = DWORD(WINAPI*)(HANDLE, NativeRasStats*);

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
    {}
    ~WinRasApi() override { FreeLibrary(m_module); }
    WinRasApi(const WinRasApi&) = delete;
    WinRasApi& operator=(const WinRasApi&) = delete;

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
        std::vector<NativeRasConnA> native(capacity ? capacity : 1);
        std::memset(native.data(), 0, native.size() * sizeof(NativeRasConnA));
        native[0].dwSize = sizeof(NativeRasConnA);
        DWORD cb = capacity * sizeof(NativeRasConnA), count = 0;
        const DWORD result = m_enumConnections(native.data(), &cb, &count);
        *lpcb = std::uint32_t(cb / sizeof(NativeRasConnA) * sizeof(RASCONNA));
        *lpcConnections = count;
        if (result != 0)
            return result;
        for (DWORD i = 0; i < count && i < capacity; ++i) {
            RASCONNA& r = connections[i];
            r.dwSize = sizeof(RASCONNA);
            r.hrasconn = std::int32_t(reinterpret_cast<INT_PTR>(native[i].hrasconn));
            std::memcpy(r.szEntryName, native[i].szEntryName, sizeof r.szEntryName);
            std::memcpy(r.szDeviceType, native[i].szDeviceType, sizeof r.szDeviceType);
            std::memcpy(r.szDeviceName, native[i].szDeviceName, sizeof r.szDeviceName);
        }
        return result;
    }

    std::uint32_t RasGetConnectStatusA(std::int32_t hrasconn, RASCONNSTATUSA* status) override
    {
        return m_getConnectStatus(reinterpret_cast<HANDLE>(INT_PTR(hrasconn)), status);
    }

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
        NativeRasStats stats{};
        stats.dwSize = sizeof stats;
        const DWORD result = m_getStatistics(reinterpret_cast<HANDLE>(INT_PTR(hrasconn)), &stats);
        if (result != 0)
            return result;
        Wide& wide = m_wide[hrasconn];
        traffic->bytesReceived = widen(wide.received, stats.dwBytesRcved);
        traffic->bytesSent = widen(wide.sent, stats.dwBytesXmited);
        return ERROR_SUCCESS;
    }

private:
    struct Wide {
        std::uint64_t received = 0, sent = 0;
    };

    HMODULE m_module;
    EnumEntries m_enumEntries;
    EnumConnections m_enumConnections;
    GetConnectStatus m_getConnectStatus;
    GetErrorString m_getErrorString;
    GetConnectionStatistics m_getStatistics; // optional: older systems lack it
    std::map<std::int32_t, Wide> m_wide;     // the counters of each connection seen
};

} // namespace

std::unique_ptr<RasApi> createWindowsBackend(std::string* error)
{
    HMODULE module = LoadLibraryW(L"rasapi32.dll");
    if (!module) {
        if (error)
            *error = "dial-up networking is not installed (rasapi32.dll)";
        return nullptr;
    }
    auto api = std::make_unique<WinRasApi>(module);
    if (!api->complete()) {
        if (error)
            *error = "rasapi32.dll lacks the remote access functions";
        return nullptr;
    }
    return api;
}

} // namespace ras
