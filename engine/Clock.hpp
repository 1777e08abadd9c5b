#pragma once

#include <ctime>
#include <optional>

namespace engine {

// The wall clock the game reads (seconds since 1970). Normally the real
// clock; the runner can pin it to an epoch at frame 0, after which it advances
// with game time, so runs are reproducible.
class Clock {
public:
    [[nodiscard]] static std::time_t now();
    // Pins the clock: now() = epoch + whole seconds of game time elapsed.
    static void setEpoch(std::optional<std::time_t> epoch);
    [[nodiscard]] static bool isPinned();
};

} // namespace engine
