#pragma once
// The four functions of the remote access service that the probe calls. A backend implements
// them with the same records, results and byte counts as the platform's rasapi32; a backend
// whose connections have byte counters also answers GetConnectionTraffic, and one that can end
// a connection RasHangUpA.

#include "rasrecords.h"

#include <cstddef>
#include <cstdint>

namespace ras {

// How a service writes the records' text: the platform's ANSI code page (Windows' own A
// functions, in the language the user's system is set to) or UTF-8 (the program's backends).
enum class RasText { Utf8, AnsiCodePage };

class RasApi {
public:
    virtual ~RasApi() = default;

    virtual RasText textEncoding() const { return RasText::Utf8; }

    // lpcb: in, the buffer's size in bytes; out, the size needed. lpcEntries: records written.
    virtual std::uint32_t RasEnumEntriesA(const char* reserved, const char* phonebook,
                                          RASENTRYNAMEA* entries, std::uint32_t* lpcb,
                                          std::uint32_t* lpcEntries) = 0;
    virtual std::uint32_t RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* lpcb,
                                              std::uint32_t* lpcConnections) = 0;
    virtual std::uint32_t RasGetConnectStatusA(std::int32_t hrasconn, RASCONNSTATUSA* status) = 0;
    virtual std::uint32_t RasGetErrorStringA(std::uint32_t error, char* buffer,
                                             std::uint32_t size) = 0;

    // The size of the connection record the service itself is handed: RASCONNA's, except
    // where the platform's record differs (64-bit Windows, whose handle is pointer-sized).
    virtual std::size_t connectionRecordSize() const { return sizeof(RASCONNA); }

    // The traffic of an active connection, from the counters its interface keeps;
    // ERROR_NOT_SUPPORTED where the service counts none.
    virtual std::uint32_t GetConnectionTraffic(std::int32_t hrasconn, RasTraffic* traffic)
    {
        (void)hrasconn;
        (void)traffic;
        return ERROR_NOT_SUPPORTED;
    }

    // Ends an active connection, as the platform's RasHangUpA: asked, not waited for (the
    // next listings no longer have it once it is down); ERROR_NOT_SUPPORTED where the service
    // cannot end one.
    virtual std::uint32_t RasHangUpA(std::int32_t hrasconn)
    {
        (void)hrasconn;
        return ERROR_NOT_SUPPORTED;
    }
};

} // namespace ras
