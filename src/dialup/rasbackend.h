#pragma once
// Picks the remote access backend once, at start-up:
//   auto       nm when NetworkManager is on the system bus, else ppp (default on Linux)
//   nm         NetworkManager over the system bus
//   ppp        the real system's pppd
//   ppp:ROOT   the same, every absolute path read below ROOT
//   sim:FILE   the simulated service of simras.h
//   win        the platform's rasapi32.dll (default on Windows, only there)

#include "rasapi.h"

#include <QString>

#include <memory>

namespace ras {

// The option's value when given, else the environment's DIALTALLY_RAS, else the default.
QString chooseBackendSpec(const QString& option, const QString& environment);
QString defaultBackendSpec();
// The backends this platform offers, as --help describes them.
QString backendSpecHelp();
// The same of a platform, for pages that describe every platform.
enum class HelpPlatform { Linux, Windows };
QString backendSpecHelpOf(HelpPlatform platform);

// Whether spec names a backend; when not, why in error. Connects to nothing.
bool checkBackendSpec(const QString& spec, QString& error);
// Null with a message in error when spec names no backend or it cannot start. Backends on
// D-Bus need the application object to exist; a system bus that does not answer within
// busAnswerMs is not connected to (auto then reads pppd's interfaces).
// chosen, when given, says which backend auto took and why.
std::unique_ptr<RasApi> createBackend(const QString& spec, QString& error,
                                      QString* chosen = nullptr);
constexpr int busAnswerMs = 1000;

} // namespace ras
