// rasprobe: what Dialtally sees of the remote access service, printed line by line for a
// user or a support engineer. It lists the phone-book and the active connections the way the
// program's probe does (each connection's state asked for, its text from the state table or,
// for an error, from the service), with every call's result.
//   rasprobe [BACKEND]    BACKEND: sim:FILE; win (Windows only, and its default); built with
//                         the program's backends (Linux): auto (the default), nm, ppp, ppp:ROOT
// Exit status: 0 when both listings succeeded, 1 when the service answered with an error,
// 2 for a backend that cannot be used.
#include "rasapi.h"
#include "rasstates.h"
#include "simras.h"
#ifdef _WIN32
#include "winras.h"
#endif
#ifdef RASPROBE_PROGRAM_BACKENDS
#include "rasbackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#endif

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ras;

std::string errorText(RasApi& api, std::uint32_t code)
{
    char text[256] = {};
    if (api.RasGetErrorStringA(code, text, sizeof text) != ERROR_SUCCESS)
        return "no text for this error";
    return std::string(fieldView(text));
}

std::unique_ptr<RasApi> openBackend(const std::string& spec)
{
    if (spec.rfind("sim:", 0) == 0 && spec.size() > 4)
        return std::make_unique<SimRasApi>(spec.substr(4));
#ifdef _WIN32
    if (spec == "win") {
        std::string why;
        auto api = createWindowsBackend(why);
        if (!api)
            std::printf("rasapi32.dll: %s\n", why.c_str());
        else
            std::printf("rasapi32.dll: loaded; RasEnumEntriesA, RasEnumConnectionsA, "
                        "RasGetConnectStatusA, RasGetErrorStringA found\n");
        return api;
    }
#endif
#ifdef RASPROBE_PROGRAM_BACKENDS
    const QString programSpec = QString::fromLocal8Bit(spec.c_str());
    QString error, chosen;
    if (ras::checkBackendSpec(programSpec, error)) {
        auto api = ras::createBackend(programSpec, error, &chosen);
        if (!api)
            std::printf("%s\n", qUtf8Printable(error));
        if (!chosen.isEmpty())
            std::printf("auto chose %s\n", qUtf8Printable(chosen));
        return api;
    }
#endif
    std::printf("unknown backend \"%s\"\n", spec.c_str());
    return nullptr;
}

// The phone-book, as the configuration window lists it; 1 when the service answered an error.
int printEntries(RasApi& api)
{
    std::vector<RASENTRYNAMEA> entries(MaxRecords);
    entries[0].dwSize = sizeof(RASENTRYNAMEA);
    std::uint32_t size = MaxRecords * sizeof(RASENTRYNAMEA), count = 0;
    const std::uint32_t listed =
        api.RasEnumEntriesA(nullptr, nullptr, entries.data(), &size, &count);
    std::printf("RasEnumEntriesA(dwSize %zu, cb %zu) = %u: %u entries\n", sizeof(RASENTRYNAMEA),
                MaxRecords * sizeof(RASENTRYNAMEA), listed, count);
    if (listed != ERROR_SUCCESS) {
        std::printf("error %u: %s\n", listed, errorText(api, listed).c_str());
        if (listed == ERROR_BUFFER_TOO_SMALL)
            std::printf("the program lists at most %d phone-book entries; this phone-book has "
                        "more (%u bytes needed)\n",
                        MaxRecords, size);
        return 1;
    }
    for (std::uint32_t i = 0; i < count && i < std::uint32_t(MaxRecords); ++i)
        std::printf("entry: %s\n", std::string(fieldView(entries[i].szEntryName)).c_str());
    return 0;
}

// The active connections, each with its state, and which of them the program records (each
// connected one, in a row of its own); 1 when the service answered an error.
int printConnections(RasApi& api)
{
    const std::size_t connectionSize = api.connectionRecordSize();
    std::vector<RASCONNA> connections(MaxRecords);
    connections[0].dwSize = sizeof(RASCONNA);
    std::uint32_t size = MaxRecords * sizeof(RASCONNA), count = 0;
    const std::uint32_t active = api.RasEnumConnectionsA(connections.data(), &size, &count);
    std::printf("RasEnumConnectionsA(dwSize %zu, cb %zu) = %u: %u connections\n", connectionSize,
                MaxRecords * connectionSize, active, count);
    if (active != ERROR_SUCCESS) {
        std::printf("error %u: %s\n", active, errorText(api, active).c_str());
        return 1;
    }
    std::vector<std::string> recorded;
    for (std::uint32_t i = 0; i < count && i < std::uint32_t(MaxRecords); ++i) {
        const RASCONNA& c = connections[i];
        RASCONNSTATUSA state;
        std::memset(&state, 0, sizeof state);
        state.dwSize = sizeof(RASCONNSTATUSA);
        const std::uint32_t asked = api.RasGetConnectStatusA(c.hrasconn, &state);
        std::string text;
        if (state.dwError != 0)
            text = errorText(api, state.dwError);
        else if (const char* name = stateName(StateLanguage::English, state.rasconnstate))
            text = name;
        const std::string entry(fieldView(c.szEntryName));
        std::printf("RasGetConnectStatusA(%d, dwSize %zu) = %u\n", c.hrasconn,
                    sizeof(RASCONNSTATUSA), asked);
        std::printf("connection: handle %d, state %d \"%s\", error %u, entry \"%s\", device "
                    "\"%s\" \"%s\"\n",
                    c.hrasconn, state.rasconnstate, text.c_str(), state.dwError, entry.c_str(),
                    std::string(fieldView(c.szDeviceType)).c_str(),
                    std::string(fieldView(c.szDeviceName)).c_str());
        RasTraffic traffic;
        if (api.GetConnectionTraffic(c.hrasconn, &traffic) == ERROR_SUCCESS)
            std::printf("traffic: %llu bytes received, %llu bytes sent\n",
                        static_cast<unsigned long long>(traffic.bytesReceived),
                        static_cast<unsigned long long>(traffic.bytesSent));
        if (asked == ERROR_SUCCESS && text == "Connected")
            recorded.push_back("\"" + entry + "\" (handle " + std::to_string(c.hrasconn) + ")");
    }
    if (recorded.empty())
        std::printf("the program records: nothing (no connection is \"Connected\")\n");
    for (const std::string& r : recorded)
        std::printf("the program records: %s\n", r.c_str());
    return 0;
}

#ifdef RASPROBE_PROGRAM_BACKENDS
// The kernel's ppp interfaces, whatever the backend reads: a link dialled outside
// NetworkManager (pon) is one the nm backend does not see.
void printPppInterfaces(const std::string& spec)
{
    QStringList found;
    const QDir net(QStringLiteral("/sys/class/net"));
    for (const QString& name :
         net.entryList({QStringLiteral("ppp*")}, QDir::AllEntries | QDir::System)) {
        QFile state(net.filePath(name + QStringLiteral("/operstate")));
        const QString operstate = state.open(QIODevice::ReadOnly)
                                      ? QString::fromLatin1(state.readAll()).trimmed()
                                      : QStringLiteral("unknown");
        found << name + QLatin1Char(' ') + operstate;
    }
    std::printf("ppp interfaces: %s\n",
                found.isEmpty() ? "none" : qUtf8Printable(found.join(QStringLiteral(", "))));
    if (!found.isEmpty() && spec != "ppp" && spec.rfind("ppp:", 0) != 0 &&
        spec.rfind("sim:", 0) != 0)
        std::printf("note: links NetworkManager does not manage (dialled with pon or pppd) are "
                    "recorded with --ras ppp\n");
}
#endif

} // namespace

int main(int argc, char* argv[])
{
#ifdef _WIN32
    const std::string spec = argc > 1 ? argv[1] : "win";
#elif defined(RASPROBE_PROGRAM_BACKENDS)
    const QCoreApplication app(argc, argv); // for the backends on D-Bus
    const std::string spec = argc > 1 ? argv[1] : "auto";
#else
    if (argc < 2) {
        std::fprintf(stderr, "usage: rasprobe sim:FILE\n");
        return 2;
    }
    const std::string spec = argv[1];
#endif
    std::printf("rasprobe: %d-bit, backend %s\n", int(sizeof(void*) * 8), spec.c_str());
    const std::unique_ptr<RasApi> api = openBackend(spec);
    if (!api)
        return 2;
    // The sizes the service itself is handed (64-bit Windows takes a wider connection record).
    std::printf("records: RASENTRYNAMEA %zu bytes, RASCONNA %zu bytes, RASCONNSTATUSA %zu bytes\n",
                sizeof(RASENTRYNAMEA), api->connectionRecordSize(), sizeof(RASCONNSTATUSA));
    const int entries = printEntries(*api);
    const int connections = printConnections(*api);
#ifdef RASPROBE_PROGRAM_BACKENDS
    printPppInterfaces(spec);
#endif
    return entries || connections ? 1 : 0;
}
