#pragma once

#include <cstdint>

// The time the ads that wait minutes between showings go by: whole seconds
// since 1970 as the saved values hold them (32 bits).
class AdClock {
public:
    [[nodiscard]] static std::int32_t now();
    // True when at least `minutes` have passed since `last`; a clock set back
    // before `last` waits until the interval has passed from it.
    [[nodiscard]] static bool intervalPassed(std::int32_t now, std::int32_t last, int minutes);
};
