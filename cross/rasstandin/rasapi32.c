/* A stand-in for Windows' rasapi32.dll, for trying the Windows program under wine (whose own
 * rasapi32 lists nothing). Written only from mingw-w64's <ras.h>, the layouts of the Windows
 * SDK, never from the program's own headers: the records the program passes are checked and
 * filled exactly as the system would, so a record laid out wrongly shows up as a wrong size
 * (632), a wrong name or a wrong handle.
 *
 * What it answers is set by the environment:
 *   RASSTANDIN_ENTRIES     phone-book entries listed (default 2): "Home ISP", "Work", then
 *                          "Entry 3", "Entry 4", ...
 *   RASSTANDIN_NAME        the connection's entry name (default "Home ISP"), listed first in
 *                          the phone book in its place; read, like every name here, in the
 *                          ANSI code page, as Windows hands names to the A functions
 *   RASSTANDIN_NAME_HEX    the same name given as the bytes of its ANSI code page, in hex
 *                          (c4eeece0f8ede8e9: "Домашний" in code page 1251)
 *   RASSTANDIN_DIALLING    status answers "Connecting device" before it connects (default 2)
 *   RASSTANDIN_CONNECTED   status answers "Connected" before it hangs up (default 5)
 *   RASSTANDIN_CONNSIZE    the only RASCONNA size accepted (default: every size Windows knows)
 *   RASSTANDIN_HANGUP_LOG  a file RasHangUpA appends a line to: "RasHangUpA HANDLE after N"
 *   RASSTANDIN_GONE_LOG    a file that gets "gone after N" once the connection is first
 *                          listed no more (N status answers were given)
 * The connection is listed until its last "Connected" answer has been given, or until it is
 * hung up; after that it is gone and its handle is invalid. Every answer counts, so one poll that asks once per second
 * sees it connected for RASSTANDIN_CONNECTED seconds. */
#include <windows.h>
#include <ras.h>
#include <raserror.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define HANDLE_VALUE ((HRASCONN)(INT_PTR)0x2a51)

static LONG status_answers = 0;
static LONG hung_up = 0;
static LONG gone_said = 0;

static long setting(const char* name, long fallback)
{
    char text[32];
    DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    if (n == 0 || n >= sizeof text)
        return fallback;
    return strtol(text, NULL, 10);
}

static void connection_name(char* out, size_t size)
{
    char hex[2 * 257 + 1];
    DWORD n = GetEnvironmentVariableA("RASSTANDIN_NAME_HEX", hex, sizeof hex);
    if (n > 0 && n < sizeof hex && n % 2 == 0 && n / 2 < size) {
        for (DWORD i = 0; i < n / 2; ++i) {
            char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
            out[i] = (char)strtol(pair, NULL, 16);
        }
        out[n / 2] = 0;
        return;
    }
    n = GetEnvironmentVariableA("RASSTANDIN_NAME", out, (DWORD)size);
    if (n == 0 || n >= size)
        lstrcpynA(out, "Home ISP", (int)size);
}

/* The sizes of each record's versions as Windows accepts them: each version ends where the
 * next one's first field begins, rounded up to the 4-byte packing of <ras.h>. */
#define VERSION_END(type, field) ((offsetof(type, field) + 3) & ~(size_t)3)

static int known_entry_size(DWORD size)
{
    return size == VERSION_END(RASENTRYNAMEA, dwFlags) || size == sizeof(RASENTRYNAMEA);
}

static int known_conn_size(DWORD size)
{
    long only = setting("RASSTANDIN_CONNSIZE", 0);
    if (only)
        return size == (DWORD)only;
    return size == VERSION_END(RASCONNA, szPhonebook) || size == VERSION_END(RASCONNA, guidEntry) ||
           size == VERSION_END(RASCONNA, dwFlags) || size == VERSION_END(RASCONNA, luid) ||
           size == sizeof(RASCONNA);
}

static int known_status_size(DWORD size)
{
    return size == VERSION_END(RASCONNSTATUSA, szPhoneNumber) || size == sizeof(RASCONNSTATUSA);
}

static int connection_listed(void)
{
    return !hung_up && status_answers < setting("RASSTANDIN_DIALLING", 2) + setting("RASSTANDIN_CONNECTED", 5);
}

DWORD WINAPI RasEnumEntriesA(LPCSTR reserved, LPCSTR phonebook, LPRASENTRYNAMEA entries,
                             LPDWORD lpcb, LPDWORD lpcEntries)
{
    (void)reserved;
    (void)phonebook;
    if (!lpcb || !lpcEntries || (!entries && *lpcb))
        return ERROR_INVALID_PARAMETER;
    DWORD record = entries ? entries->dwSize : (DWORD)sizeof(RASENTRYNAMEA);
    if (entries && !known_entry_size(record))
        return ERROR_INVALID_SIZE;
    DWORD count = (DWORD)setting("RASSTANDIN_ENTRIES", 2);
    if (*lpcb < count * record) {
        *lpcb = count * record;
        *lpcEntries = 0;
        return ERROR_BUFFER_TOO_SMALL;
    }
    for (DWORD i = 0; i < count; ++i) {
        RASENTRYNAMEA* e = (RASENTRYNAMEA*)((char*)entries + (size_t)i * record);
        memset(e, 0, record);
        e->dwSize = record;
        if (i == 0)
            connection_name(e->szEntryName, sizeof e->szEntryName);
        else if (i == 1)
            lstrcpynA(e->szEntryName, "Work", sizeof e->szEntryName);
        else
            snprintf(e->szEntryName, sizeof e->szEntryName, "Entry %lu", (unsigned long)i + 1);
    }
    *lpcb = count * record;
    *lpcEntries = count;
    return ERROR_SUCCESS;
}

static void say_gone(void)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("RASSTANDIN_GONE_LOG", path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return;
    FILE* log = fopen(path, "a");
    if (log) {
        fprintf(log, "gone after %ld\n", (long)status_answers);
        fclose(log);
    }
}

DWORD WINAPI RasEnumConnectionsA(LPRASCONNA connections, LPDWORD lpcb, LPDWORD lpcConnections)
{
    if (!lpcb || !lpcConnections || (!connections && *lpcb))
        return ERROR_INVALID_PARAMETER;
    DWORD record = connections ? connections->dwSize : (DWORD)sizeof(RASCONNA);
    if (connections && !known_conn_size(record))
        return ERROR_INVALID_SIZE;
    DWORD count = connection_listed() ? 1 : 0;
    if (!count && status_answers > 0 && !InterlockedExchange(&gone_said, 1))
        say_gone();
    if (*lpcb < count * record) {
        *lpcb = count * record;
        *lpcConnections = 0;
        return ERROR_BUFFER_TOO_SMALL;
    }
    if (count) {
        memset(connections, 0, record);
        connections->dwSize = record;
        connections->hrasconn = HANDLE_VALUE;
        connection_name(connections->szEntryName, sizeof connections->szEntryName);
        lstrcpynA(connections->szDeviceType, "modem", sizeof connections->szDeviceType);
        lstrcpynA(connections->szDeviceName, "Stand-in Modem", sizeof connections->szDeviceName);
    }
    *lpcb = count * record;
    *lpcConnections = count;
    return ERROR_SUCCESS;
}

DWORD WINAPI RasGetConnectStatusA(HRASCONN connection, LPRASCONNSTATUSA status)
{
    if (!status)
        return ERROR_INVALID_PARAMETER;
    if (!known_status_size(status->dwSize))
        return ERROR_INVALID_SIZE;
    if (connection != HANDLE_VALUE || !connection_listed())
        return ERROR_INVALID_HANDLE;
    LONG answer = InterlockedIncrement(&status_answers);
    DWORD size = status->dwSize;
    memset(status, 0, size);
    status->dwSize = size;
    status->rasconnstate = answer <= setting("RASSTANDIN_DIALLING", 2) ? RASCS_ConnectDevice
                                                                       : RASCS_Connected;
    lstrcpynA(status->szDeviceType, "modem", sizeof status->szDeviceType);
    lstrcpynA(status->szDeviceName, "Stand-in Modem", sizeof status->szDeviceName);
    return ERROR_SUCCESS;
}

DWORD WINAPI RasGetConnectionStatistics(HRASCONN connection, RAS_STATS* stats)
{
    if (!stats || stats->dwSize != sizeof(RAS_STATS))
        return ERROR_INVALID_PARAMETER;
    if (connection != HANDLE_VALUE || !connection_listed())
        return ERROR_INVALID_HANDLE;
    memset(stats, 0, sizeof *stats);
    stats->dwSize = sizeof *stats;
    stats->dwBytesRcved = 1000 * (DWORD)status_answers;
    stats->dwBytesXmited = 100 * (DWORD)status_answers;
    return ERROR_SUCCESS;
}

DWORD WINAPI RasHangUpA(HRASCONN connection)
{
    if (connection != HANDLE_VALUE || !connection_listed())
        return ERROR_INVALID_HANDLE;
    InterlockedExchange(&hung_up, 1);
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("RASSTANDIN_HANGUP_LOG", path, sizeof path);
    if (n > 0 && n < sizeof path) {
        FILE* log = fopen(path, "a");
        if (log) {
            fprintf(log, "RasHangUpA 0x%lx after %ld\n", (unsigned long)(INT_PTR)connection,
                    (long)status_answers);
            fclose(log);
        }
    }
    return ERROR_SUCCESS;
}

DWORD WINAPI RasGetErrorStringA(UINT error, LPSTR buffer, DWORD size)
{
    const char* text;
    switch (error) {
    case ERROR_INVALID_SIZE:
        text = "The structure size is incorrect.";
        break;
    case ERROR_BUFFER_TOO_SMALL:
        text = "The buffer is too small.";
        break;
    case ERROR_INVALID_HANDLE:
        text = "The handle is invalid.";
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    if (!buffer || size <= strlen(text))
        return ERROR_INSUFFICIENT_BUFFER;
    lstrcpynA(buffer, text, (int)size);
    return ERROR_SUCCESS;
}
