#include "clock.h"

#include <windows.h>

qint64 SystemClock::steadyMsecs() const
{
    // Milliseconds since Windows started, a sleep or hibernation included.
    return qint64(GetTickCount64());
}
