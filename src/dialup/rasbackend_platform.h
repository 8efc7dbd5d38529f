#pragma once
// The backends of this platform, behind the choice of rasbackend.h: one implementation file
// per platform, picked by the build (rasbackend_unix.cpp, rasbackend_win.cpp).

#include "rasapi.h"

#include <QString>

#include <memory>

namespace ras {

// Whether spec names one of this platform's backends (sim:FILE is everyone's).
bool isPlatformBackend(const QString& spec);
// The platform's backend names as the error message lists them: "auto, nm, ppp, ppp:ROOT".
QString platformBackendNames();
// The backend spec names, which isPlatformBackend accepts; null with the reason in error when
// it cannot start. chosen, when given, says which backend auto took and why.
std::unique_ptr<RasApi> createPlatformBackend(const QString& spec, QString& error, QString* chosen);

} // namespace ras
