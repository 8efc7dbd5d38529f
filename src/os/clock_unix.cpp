#include "clock.h"

#include <ctime>

qint64 SystemClock::steadyMsecs() const
{
    // CLOCK_BOOTTIME goes on while the machine is suspended (the provider bills a link that
    // survives a suspend), where CLOCK_MONOTONIC stops; the latter where the former is missing.
    timespec t{};
#ifdef CLOCK_BOOTTIME
    if (clock_gettime(CLOCK_BOOTTIME, &t) != 0)
#endif
        clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}
