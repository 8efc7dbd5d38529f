#pragma once
// Reading the kernel's small files (sysfs, procfs) without allocating once warm: what the
// pppd and NetworkManager backends read every second.

#include "rasapi.h"

#include <cstddef>
#include <string>

namespace ras {

// Reads at most size - 1 bytes of a small file into buffer, NUL-terminated, without its line
// end; its length, or -1.
int readSmall(const std::string& path, char* buffer, std::size_t size);

// The byte counters of a network interface below netPath (ROOT/sys/class/net); false when
// the interface or its counters are gone. scratch holds the paths, so that nothing is
// allocated once it is warm.
bool readInterfaceTraffic(const std::string& netPath, const std::string& interface,
                          std::string& scratch, RasTraffic* traffic);

} // namespace ras
