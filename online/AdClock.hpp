#pragma once

#include <cstdint>
#include <optional>

// The time the ads go by: for those that wait minutes between showings,
// whole seconds since 1970 as the saved values hold them (32 bits); for the
// timers that rotate them, the engine's frames.
class AdClock {
public:
    [[nodiscard]] static std::int32_t now();
    // True when at least `minutes` have passed since `last`; a clock set back
    // before `last` waits until the interval has passed from it.
    [[nodiscard]] static bool intervalPassed(std::int32_t now, std::int32_t last, int minutes);
    // True for the first call in the current engine frame, which it records.
    // Several screens tick the ads in a frame (a game scene and its pause
    // menu, both scenes of a fade); the timers still keep the frame rate.
    [[nodiscard]] static bool firstRunInFrame(std::optional<std::uint64_t>& lastFrame);
};
