/*
 * Simulates the remote access service from a tab-separated text file. Every call rereads the whole
 * file through readSim, so an edit to the file shows on the next call, and a missing or unreadable
 * file reads as an empty service. The only state kept between calls is m_hungUp, the handles
 * RasHangUpA ended. withoutHungUp hides those handles from the connection listing and from the
 * status and traffic answers until the file stops listing them. RasGetErrorStringA answers only
 * from the file's errortext lines.
 */
#include "simras.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ras {
namespace {

// One conn line gives handle, state and error as numbers, then the entry, device type and device
// name. traffic is set only when the line carries two more non-negative numbers.
struct SimConnection {
    std::int32_t handle = 0;
    std::int32_t state = 0;
    std::uint32_t error = 0;
    std::string entry, deviceType, deviceName;
    std::optional<RasTraffic> traffic;
};

// Everything one read of the file yields. A non-zero failEntries or failConnections is returned in
// place of that listing. errorTexts keeps the file's order, so for a repeated code the first line
// wins.
struct SimState {
    std::vector<std::string> entries;
    std::vector<SimConnection> connections;
    std::optional<std::uint32_t> failEntries, failConnections;
    std::vector<std::pair<std::uint32_t, std::string>> errorTexts;
};

// A whole field as a number (decimal, 0x hexadecimal or 0 octal), spaces around allowed.
std::optional<long long> number(const std::string& field)
{
    // Only spaces and tabs are trimmed. A field that is empty or all blanks gives nullopt.
    const auto first = field.find_first_not_of(" \t");
    const auto last = field.find_last_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    const std::string text = field.substr(first, last - first + 1);
    char* end = nullptr;
    // Base 0 lets strtoll read the prefix: "0x10" is 16 and "010" is 8. "08" and "12abc" fail,
    // because end stops short of the text's end.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> split(const std::string& line, char separator)
{
    // Empty fields are kept: "a\t\tb" gives three fields, and an empty string gives one. The
    // caller can therefore always read f[0].
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = line.find(separator, start);
        fields.push_back(
            line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return fields;
        start = at + 1;
    }
}

// Lines that do not fit their record's form are skipped.
SimState readSim(const std::string& path)
{
    SimState sim;
    // Binary mode keeps the "\r" of CRLF lines; it is removed below.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return sim;
    std::string line;
    bool first = true;
    while (std::getline(file, line)) {
        // A byte-order mark is stripped only at the very start of the file.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3); // a byte-order mark, as some editors write UTF-8
        first = false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        const std::vector<std::string> f = split(line, '\t');
        const std::string& kind = f[0];
        if (kind == "entry" && f.size() >= 2) {
            sim.entries.push_back(f[1]);
        } else if (kind == "conn" && f.size() >= 7) {
            const auto handle = number(f[1]), state = number(f[2]), error = number(f[3]);
            if (!handle || !state || !error)
                continue;
            SimConnection c{std::int32_t(*handle),
                            std::int32_t(*state),
                            std::uint32_t(*error),
                            f[4],
                            f[5],
                            f[6],
                            std::nullopt};
            // A connection whose traffic columns are missing, non-numeric or negative is still
            // listed, but GetConnectionTraffic then answers ERROR_NOT_SUPPORTED for it.
            if (f.size() >= 9) {
                const auto rx = number(f[7]), tx = number(f[8]);
                if (rx && tx && *rx >= 0 && *tx >= 0)
                    c.traffic = RasTraffic{std::uint64_t(*rx), std::uint64_t(*tx)};
            }
            sim.connections.push_back(std::move(c));
        } else if (kind == "fail" && f.size() >= 3) {
            const auto code = number(f[2]);
            if (!code)
                continue;
            if (f[1] == "entries")
                sim.failEntries = std::uint32_t(*code);
            else if (f[1] == "connections")
                sim.failConnections = std::uint32_t(*code);
        } else if (kind == "errortext" && f.size() >= 3) {
            if (const auto code = number(f[1])) {
                // The text is every field after the code joined back with tabs, so an error text
                // may itself contain tabs.
                std::string text = f[2];
                for (std::size_t i = 3; i < f.size(); ++i)
                    text += '\t' + f[i];
                sim.errorTexts.emplace_back(std::uint32_t(*code), text);
            }
        }
    }
    return sim;
}

// The file's connections but those hung up; a handle the file no longer lists is forgotten,
// so that a connection listed again under it later is seen.
SimState withoutHungUp(SimState sim, std::vector<std::int32_t>& hungUp)
{
    if (hungUp.empty())
        return sim;
    const auto listed = [&sim](std::int32_t handle) {
        return std::any_of(sim.connections.begin(), sim.connections.end(),
                           [handle](const SimConnection& c) { return c.handle == handle; });
    };
    // First forgets the hung-up handles the file no longer lists; this edits the caller's m_hungUp
    // even from status and traffic calls. It then drops every connection whose handle is still in
    // the list. Example: hang up 7 while the file still lists 7, and 7 stays hidden; remove 7 from
    // the file, and it is forgotten; list 7 again, and it is seen.
    hungUp.erase(
        std::remove_if(hungUp.begin(), hungUp.end(), [&](std::int32_t h) { return !listed(h); }),
        hungUp.end());
    sim.connections.erase(std::remove_if(sim.connections.begin(), sim.connections.end(),
                                         [&hungUp](const SimConnection& c) {
                                             return std::find(hungUp.begin(), hungUp.end(),
                                                              c.handle) != hungUp.end();
                                         }),
                          sim.connections.end());
    return sim;
}

} // namespace

// Nothing is read here; the path is first opened on the first call.
SimRasApi::SimRasApi(std::string path)
    : m_path(std::move(path))
{}

std::uint32_t SimRasApi::RasEnumEntriesA(const char*, const char*, RASENTRYNAMEA* entries,
                                         std::uint32_t* lpcb, std::uint32_t* lpcEntries)
{
    // The argument checks run before the file is read, so a wrong dwSize gives ERROR_INVALID_SIZE
    // even when the file has a fail line.
    if (const std::uint32_t wrong = checkListing(entries, lpcb, lpcEntries))
        return wrong;
    const SimState sim = readSim(m_path);
    // The fail code is returned with *lpcb and *lpcEntries left as the caller set them.
    if (sim.failEntries && *sim.failEntries != 0)
        return *sim.failEntries;
    // Names longer than the field are cut by setFieldText to 256 bytes on a character boundary.
    return fillListing(entries, lpcb, lpcEntries, std::uint32_t(sim.entries.size()),
                       [&](RASENTRYNAMEA& entry, std::uint32_t i) {
                           setFieldText(entry.szEntryName, sim.entries[i]);
                       });
}

std::uint32_t SimRasApi::RasEnumConnectionsA(RASCONNA* connections, std::uint32_t* lpcb,
                                             std::uint32_t* lpcConnections)
{
    if (const std::uint32_t wrong = checkListing(connections, lpcb, lpcConnections))
        return wrong;
    // Hung-up connections are dropped before counting, so *lpcb never counts them.
    const SimState sim = withoutHungUp(readSim(m_path), m_hungUp);
    if (sim.failConnections && *sim.failConnections != 0)
        return *sim.failConnections;
    // fillListing sets each record's dwSize; only the handle and the three text fields are filled
    // here.
    return fillListing(connections, lpcb, lpcConnections, std::uint32_t(sim.connections.size()),
                       [&](RASCONNA& r, std::uint32_t i) {
                           const SimConnection& c = sim.connections[i];
                           r.hrasconn = c.handle;
                           setFieldText(r.szEntryName, c.entry);
                           setFieldText(r.szDeviceType, c.deviceType);
                           setFieldText(r.szDeviceName, c.deviceName);
                       });
}

std::uint32_t SimRasApi::RasGetConnectStatusA(std::int32_t hrasconn, RASCONNSTATUSA* status)
{
    if (const std::uint32_t wrong = checkStatus(status))
        return wrong;
    // A "fail connections" line does not affect status. An unlisted or hung-up handle gives
    // ERROR_INVALID_HANDLE.
    const SimState sim = withoutHungUp(readSim(m_path), m_hungUp);
    for (const SimConnection& c : sim.connections) {
        if (c.handle != hrasconn)
            continue;
        // The caller's dwSize is left untouched; only the state, error and device fields are
        // written.
        status->rasconnstate = c.state;
        status->dwError = c.error;
        setFieldText(status->szDeviceType, c.deviceType);
        setFieldText(status->szDeviceName, c.deviceName);
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_HANDLE;
}

std::uint32_t SimRasApi::GetConnectionTraffic(std::int32_t hrasconn, RasTraffic* traffic)
{
    if (!traffic)
        return ERROR_INVALID_PARAMETER;
    const SimState sim = withoutHungUp(readSim(m_path), m_hungUp);
    for (const SimConnection& c : sim.connections) {
        if (c.handle != hrasconn)
            continue;
        // A connection listed without traffic columns gives ERROR_NOT_SUPPORTED, which is distinct
        // from ERROR_INVALID_HANDLE for an unknown handle.
        if (!c.traffic)
            return ERROR_NOT_SUPPORTED;
        *traffic = *c.traffic;
        return ERROR_SUCCESS;
    }
    return ERROR_INVALID_HANDLE;
}

std::uint32_t SimRasApi::RasHangUpA(std::int32_t hrasconn)
{
    // Hanging up only records the handle, and the following calls hide it. A second hang-up of the
    // same handle gives ERROR_INVALID_HANDLE, because withoutHungUp has already removed it from
    // sim.
    const SimState sim = withoutHungUp(readSim(m_path), m_hungUp);
    for (const SimConnection& c : sim.connections)
        if (c.handle == hrasconn) {
            m_hungUp.push_back(hrasconn);
            return ERROR_SUCCESS;
        }
    return ERROR_INVALID_HANDLE;
}

std::uint32_t SimRasApi::RasGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t size)
{
    if (!buffer || size == 0)
        return ERROR_INVALID_PARAMETER;
    // There is no fallback to writeErrorText. A code with no errortext line gives
    // ERROR_INVALID_PARAMETER, which rasprobe shows as "no text for this error".
    const SimState sim = readSim(m_path);
    for (const auto& [code, text] : sim.errorTexts) {
        if (code == error) {
            // The text is cut to size - 1 bytes on a character boundary.
            setFieldText(buffer, size, text);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_INVALID_PARAMETER;
}

} // namespace ras
