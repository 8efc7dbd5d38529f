// The records the program passes to rasapi32.dll, checked at compile time against the layouts
// of the Windows SDK as mingw-w64's <ras.h> declares them. <ras.h> declares each record in its
// newest version; Windows also takes the earlier ones, each ending where the next version's
// first field begins (rounded up to the header's 4-byte packing). The program passes the
// earliest. Its own record names are macros in <ras.h>, so this file sees only the native ones.
#include "winrecords.h"

#include <ras.h>

#include <cstddef>

namespace {

constexpr std::size_t versionEnd(std::size_t nextField)
{
    return (nextField + 3) & ~std::size_t(3);
}

using ras::win::ConnA;
using ras::win::Stats;

// The connection record: the handle, names and their places, and the size.
static_assert(offsetof(RASCONNA, dwSize) == offsetof(ConnA, dwSize));
static_assert(offsetof(RASCONNA, hrasconn) == offsetof(ConnA, hrasconn));
static_assert(sizeof(HRASCONN) == sizeof(HANDLE));
static_assert(offsetof(RASCONNA, szEntryName) == offsetof(ConnA, szEntryName));
static_assert(offsetof(RASCONNA, szDeviceType) == offsetof(ConnA, szDeviceType));
static_assert(offsetof(RASCONNA, szDeviceName) == offsetof(ConnA, szDeviceName));
static_assert(versionEnd(offsetof(RASCONNA, szPhonebook)) == sizeof(ConnA));

// The entry and status records have no pointer in them: the program's own 264 and 160 bytes
// on both architectures.
static_assert(offsetof(RASENTRYNAMEA, szEntryName) == 4);
static_assert(versionEnd(offsetof(RASENTRYNAMEA, dwFlags)) == 264);
static_assert(offsetof(RASCONNSTATUSA, rasconnstate) == 4);
static_assert(offsetof(RASCONNSTATUSA, dwError) == 8);
static_assert(offsetof(RASCONNSTATUSA, szDeviceType) == 12);
static_assert(offsetof(RASCONNSTATUSA, szDeviceName) == 29);
static_assert(versionEnd(offsetof(RASCONNSTATUSA, szPhoneNumber)) == 160);

// The statistics record, whole.
static_assert(sizeof(RAS_STATS) == sizeof(Stats));
static_assert(offsetof(RAS_STATS, dwBytesXmited) == offsetof(Stats, dwBytesXmited));
static_assert(offsetof(RAS_STATS, dwBytesRcved) == offsetof(Stats, dwBytesRcved));

} // namespace
