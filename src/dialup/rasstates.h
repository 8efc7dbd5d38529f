#pragma once
// The texts of the remote access service's connection states, in English and Czech (UTF-8).
// Standard C++ only.

#include <cstdint>

namespace ras {

enum class StateLanguage { English = 0, Czech = 1 };

// The state's text, or nullptr for a state the table does not list.
const char* stateName(StateLanguage language, std::int32_t state);

// Calls visit(state, english, czech) for every listed state, in order.
template <typename Visit> void forEachStateName(Visit visit);

namespace detail {
struct StateText {
    std::int32_t state;
    const char* english;
    const char* czech;
};
extern const StateText stateTexts[];
extern const int stateTextCount;
} // namespace detail

template <typename Visit> void forEachStateName(Visit visit)
{
    for (int i = 0; i < detail::stateTextCount; ++i)
        visit(detail::stateTexts[i].state, detail::stateTexts[i].english,
              detail::stateTexts[i].czech);
}

} // namespace ras
