#include "duration.h"

#include <cstdio>

QString olahwaktu(std::int64_t n)
{
    // Hours, minutes and seconds without leading zeros; formatted by hand, as the poll asks
    // for it every second.
    char text[48];
    int length = 0;
    if (n >= 3600)
        length = std::snprintf(
            text, sizeof text, "%lld:%lld:%lld", static_cast<long long>(n / 3600),
            static_cast<long long>((n % 3600) / 60), static_cast<long long>((n % 3600) % 60));
    else if (n >= 60)
        length = std::snprintf(text, sizeof text, "0:%lld:%lld", static_cast<long long>(n / 60),
                               static_cast<long long>(n % 60));
    else
        length = std::snprintf(text, sizeof text, "0:0:%lld", static_cast<long long>(n));
    return QString::fromLatin1(text, length);
}
