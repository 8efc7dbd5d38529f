#pragma once
// The XDG autostart entry, for the tests of the Linux autostart.

#include "autostart.h"

// The XDG autostart entry below configHome (for tests: a temporary folder).
std::unique_ptr<Autostart> xdgAutostart(const QString& configHome);
