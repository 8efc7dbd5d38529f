/*
 * Holds the table of connection-state texts in English and Czech. stateName looks states up in it,
 * and forEachStateName walks it in table order. Lookup is a linear search by state value, so the
 * first row with a given value wins, and a value with no row gives nullptr.
 */
#include "rasstates.h"

namespace ras {
namespace detail {

// clang-format off
const StateText stateTexts[] = {
    {0, "Opening port", "Otevírám port"},
    {1, "Port opened", "Port otevřen"},
    {2, "Connecting device", "Připojuji zařízení"},
    {3, "Device connected", "Zařízení připojeno"},
    {4, "All devices connected", "Všechna zařízení připojena"},
    {5, "Start authenticating", "Začínám ověřování"},
    {6, "Authentication: notify", "Ověřování: upozornění"},
    {7, "Authentication: retry", "Ověřování: opakování"},
    {8, "Authentication: callback", "Ověřování: zpětné volání"},
    {9, "Authentication: change password", "Ověřování: změna hesla"},
    {10, "Authentication: projecting", "Ověřování: projekce"},
    {11, "Authentication: link speed", "Ověřování: rychlost linky"},
    {12, "Authentication: acknowledge", "Ověřování: potvrzení"},
    {13, "Authentication: reauthenticate", "Ověřování: nové ověření"},
    {14, "Authenticated", "Ověřeno"},
    {15, "Preparing for callback", "Příprava na zpětné volání"},
    {16, "Waiting for modem reset", "Čekám na reset modemu"},
    {17, "Waiting for callback", "Čekám na zpětné volání"},
    {18, "Projected", "Projekce dokončena"},
    {19, "Start authentication", "Zahájení ověřování"},
    {20, "Callback complete", "Zpětné volání dokončeno"},
    {21, "Logging on network", "Přihlašuji do sítě"},
    {0x1000, "Interactive", "Interaktivní"},
    {0x1001, "Retry Authentication", "Opakovat ověřování"},
    {0x1002, "Callback set by caller", "Zpětné volání nastaveno volajícím"},
    {0x1003, "Password expired", "Heslo vypršelo"},
    {0x2000, "Connected", "Připojeno"},
    {0x2001, "Disconnected", "Odpojeno"},
};
// clang-format on

const int stateTextCount = int(sizeof stateTexts / sizeof stateTexts[0]);

} // namespace detail

const char* stateName(StateLanguage language, std::int32_t state)
{
    for (int i = 0; i < detail::stateTextCount; ++i)
        if (detail::stateTexts[i].state == state)
            return language == StateLanguage::Czech ? detail::stateTexts[i].czech
                                                    : detail::stateTexts[i].english;
    return nullptr;
}

} // namespace ras
