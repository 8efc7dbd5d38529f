/*
 * Reads the kernel's small text files into a caller's buffer with one open, read and close, and
 * turns an interface's two byte-counter files into a RasTraffic. readCounter parses one counter
 * through readSmall.
 */
#include "sysfs.h"

#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace ras {
namespace {

std::optional<std::uint64_t> readCounter(const std::string& path)
{
    char text[32];
    if (readSmall(path, text, sizeof text) <= 0)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Text with no digits, or anything after the number, gives no value.
    if (end == text || *end != '\0')
        return std::nullopt;
    return value;
}

} // namespace

int readSmall(const std::string& path, char* buffer, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Only one read is made, and size - 1 leaves room for the terminator, so a longer file is cut
    // short.
    ssize_t n = ::read(fd, buffer, size - 1);
    ::close(fd);
    if (n < 0)
        return -1;
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'))
        --n;
    buffer[n] = '\0';
    return int(n);
}

bool readInterfaceTraffic(const std::string& netPath, const std::string& interface,
                          std::string& scratch, RasTraffic* traffic)
{
    scratch.assign(netPath).append(1, '/').append(interface).append("/statistics/rx_bytes");
    const auto received = readCounter(scratch);
    scratch.assign(netPath).append(1, '/').append(interface).append("/statistics/tx_bytes");
    const auto sent = readCounter(scratch);
    // Both counters must read, or traffic is left untouched.
    if (!received || !sent)
        return false;
    traffic->bytesReceived = *received;
    traffic->bytesSent = *sent;
    return true;
}

} // namespace ras
