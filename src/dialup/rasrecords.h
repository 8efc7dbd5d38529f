#pragma once
// The remote access service's ANSI records in their earliest sizes, byte for byte:
// 32-bit little-endian integers, single-byte NUL-terminated text. Standard C++ only, so that
// the same records serve the program and the console probe built without Qt.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ras {

constexpr int RAS_MaxEntryName = 256;
constexpr int RAS_MaxDeviceType = 16;
constexpr int RAS_MaxDeviceName = 128;

constexpr std::uint32_t ERROR_SUCCESS = 0;
constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr std::uint32_t ERROR_BUFFER_TOO_SMALL = 603;
constexpr std::uint32_t ERROR_INVALID_SIZE = 632;
constexpr std::uint32_t ERROR_REQUEST_TIMEOUT = 638;
constexpr std::uint32_t ERROR_RASMAN_CANNOT_INITIALIZE = 711;

// RASCONNSTATE values the program names.
constexpr std::int32_t RASCS_DeviceConnected = 3;
constexpr std::int32_t RASCS_Connected = 0x2000;
constexpr std::int32_t RASCS_Disconnected = 0x2001;

// A listing's first buffer holds this many records; where the service needs more it says how
// many bytes (ERROR_BUFFER_TOO_SMALL), and the program grows it (TDialUp) up to MaxListed.
constexpr int MaxRecords = 100;
constexpr int MaxListed = 65536;

struct RASENTRYNAMEA {
    std::uint32_t dwSize;
    char szEntryName[RAS_MaxEntryName + 1];
};

struct RASCONNA {
    std::uint32_t dwSize;
    std::int32_t hrasconn;
    char szEntryName[RAS_MaxEntryName + 1];
    char szDeviceType[RAS_MaxDeviceType + 1];
    char szDeviceName[RAS_MaxDeviceName + 1];
};

struct RASCONNSTATUSA {
    std::uint32_t dwSize;
    std::int32_t rasconnstate;
    std::uint32_t dwError;
    char szDeviceType[RAS_MaxDeviceType + 1];
    char szDeviceName[RAS_MaxDeviceName + 1];
};

// The bytes a connection has carried so far, as its interface counts them: they grow while it
// lasts and start again from zero when the interface is made anew.
struct RasTraffic {
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
};

static_assert(sizeof(RASENTRYNAMEA) == 264);
static_assert(offsetof(RASENTRYNAMEA, szEntryName) == 4);

static_assert(sizeof(RASCONNA) == 412);
static_assert(offsetof(RASCONNA, hrasconn) == 4);
static_assert(offsetof(RASCONNA, szEntryName) == 8);
static_assert(offsetof(RASCONNA, szDeviceType) == 265);
static_assert(offsetof(RASCONNA, szDeviceName) == 282);

static_assert(sizeof(RASCONNSTATUSA) == 160);
static_assert(offsetof(RASCONNSTATUSA, rasconnstate) == 4);
static_assert(offsetof(RASCONNSTATUSA, dwError) == 8);
static_assert(offsetof(RASCONNSTATUSA, szDeviceType) == 12);
static_assert(offsetof(RASCONNSTATUSA, szDeviceName) == 29);

// The bytes of a fixed character field, up to its first NUL (or the whole field when it has
// none).
inline std::string_view fieldView(const char* field, std::size_t size)
{
    const void* nul = std::memchr(field, 0, size);
    return {field, nul ? std::size_t(static_cast<const char*>(nul) - field) : size};
}
template <std::size_t N> std::string_view fieldView(const char (&field)[N])
{
    return fieldView(field, N);
}

// Copies UTF-8 text into a fixed field: at most N - 1 bytes, cut on a character boundary,
// NUL-filled to the end.
void setFieldText(char* field, std::size_t size, std::string_view utf8);
template <std::size_t N> void setFieldText(char (&field)[N], std::string_view utf8)
{
    setFieldText(field, N, utf8);
}

// The checks every backend makes first: a listing's buffer (whose first record, when there
// is a buffer, says its size) with its two counts, or a status record.
template <typename Record>
std::uint32_t checkListing(const Record* records, const std::uint32_t* lpcb,
                           const std::uint32_t* lpcRecords)
{
    if (!lpcb || !lpcRecords || (records == nullptr && *lpcb != 0))
        return ERROR_INVALID_PARAMETER;
    if (records && records->dwSize != sizeof(Record))
        return ERROR_INVALID_SIZE;
    return ERROR_SUCCESS;
}
// A listing's answer once the checks passed: count records, each given its size and then
// filled by fill(record, index), when the caller's buffer holds them all; else nothing
// written, no records counted and ERROR_BUFFER_TOO_SMALL with the bytes needed in *lpcb.
template <typename Record, typename Fill>
std::uint32_t fillListing(Record* records, std::uint32_t* lpcb, std::uint32_t* lpcRecords,
                          std::uint32_t count, Fill fill)
{
    const std::uint32_t needed = count * sizeof(Record);
    *lpcRecords = 0;
    if (needed > *lpcb) {
        *lpcb = needed;
        return ERROR_BUFFER_TOO_SMALL;
    }
    *lpcb = needed;
    for (std::uint32_t i = 0; i < count; ++i) {
        records[i].dwSize = sizeof(Record);
        fill(records[i], i);
    }
    *lpcRecords = count;
    return ERROR_SUCCESS;
}
inline std::uint32_t checkStatus(const RASCONNSTATUSA* status)
{
    if (!status)
        return ERROR_INVALID_PARAMETER;
    return status->dwSize == sizeof(RASCONNSTATUSA) ? ERROR_SUCCESS : ERROR_INVALID_SIZE;
}

// RasGetErrorStringA for the errors any backend returns: the text of the record and handle
// errors, else "Remote access error N.".
std::uint32_t writeErrorText(std::uint32_t error, char* buffer, std::uint32_t size);

} // namespace ras
