#pragma once
// A simulated remote access service driven by a text file, re-read at every call, so that a
// demo or a test changes what the program sees by rewriting the file. UTF-8, one record a line,
// fields separated by one TAB; empty lines and lines starting with '#' are ignored:
//
//   entry        NAME
//   conn         HANDLE STATE ERROR ENTRY DEVICETYPE DEVICENAME [RX TX]
//   fail         entries|connections CODE
//   errortext    CODE TEXT
//
// RX and TX, when given, are the bytes the connection's interface has received and sent so far.
// A missing file is an empty phone-book with no connection. A connection hung up is no longer
// listed while the file still lists its handle.

#include "rasapi.h"

#include <string>
#include <vector>
#ifdef QT_CORE_LIB
#include <QFile>
#include <QString>
#endif

namespace ras {

class SimRasApi final : public RasApi {
public:
    // path: in the system's encoding for file names.
    explicit SimRasApi(std::string path);
#ifdef QT_CORE_LIB
    explicit SimRasApi(const QString& path)
        : SimRasApi(QFile::encodeName(path).toStdString())
    {}
#endif

    std::uint32_t RasEnumEntriesA(const char* reserved, const char* phonebook,
                                  RASENTRYNAMEA* entries, std::uint32_t* lpcb,
                                  std::uint32_t* lpcEntries) override;
    std::uint32_t RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* lpcb,
                                      std::uint32_t* lpcConnections) override;
    std::uint32_t RasGetConnectStatusA(std::int32_t hrasconn, RASCONNSTATUSA* status) override;
    std::uint32_t RasGetErrorStringA(std::uint32_t error, char* buffer,
                                     std::uint32_t size) override;
    std::uint32_t GetConnectionTraffic(std::int32_t hrasconn, RasTraffic* traffic) override;
    std::uint32_t RasHangUpA(std::int32_t hrasconn) override;

private:
    std::string m_path;
    std::vector<std::int32_t> m_hungUp;
};

} // namespace ras
