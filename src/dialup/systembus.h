#pragma once
// Whether the system bus answers at all, asked before anything connects to it: a bus daemon
// that is stopped (or hung) accepts a connection and then never answers, and connecting to it
// through Qt would block the program's start-up without end.

#include <QString>

namespace ras {

// True when the system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard socket) answers the
// first words of its handshake within timeoutMs, or cannot be asked in this way (a transport
// other than a local socket). False, with the reason in why, when there is no bus or it does
// not answer in time.
bool systemBusAnswers(int timeoutMs, QString& why);

} // namespace ras
