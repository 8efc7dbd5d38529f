#pragma once
// The remote access service of Windows, rasapi32.dll, loaded at run time. Standard C++ only.

#include "rasapi.h"

#include <memory>
#include <string>

namespace ras {

// Null, with the reason in error, when the library or one of its four functions is missing.
std::unique_ptr<RasApi> createWindowsBackend(std::string& error);

} // namespace ras
