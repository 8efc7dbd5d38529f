#pragma once
// The records as this architecture's rasapi32.dll takes them. <ras.h> packs its records to 4
// bytes, so on 64-bit Windows the pointer-sized handle sits at offset 4 and the name at 12,
// in a record of 416 bytes; on 32-bit Windows the connection record is the program's RASCONNA
// byte for byte. winras_layout.cpp checks every size and offset against mingw-w64's <ras.h>.

#include <windows.h>

#include <cstddef>

namespace ras::win {

#pragma pack(push, 4)
struct ConnA {
    DWORD dwSize;
    HANDLE hrasconn;
    CHAR szEntryName[256 + 1];
    CHAR szDeviceType[16 + 1];
    CHAR szDeviceName[128 + 1];
};

// RAS_STATS, of which the byte counts are read.
struct Stats {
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
#pragma pack(pop)

#ifdef _WIN64
static_assert(sizeof(ConnA) == 416);
static_assert(offsetof(ConnA, hrasconn) == 4);
static_assert(offsetof(ConnA, szEntryName) == 12);
#else
static_assert(sizeof(ConnA) == 412);
static_assert(offsetof(ConnA, hrasconn) == 4);
static_assert(offsetof(ConnA, szEntryName) == 8);
#endif
static_assert(sizeof(Stats) == 60);

} // namespace ras::win
