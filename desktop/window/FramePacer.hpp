#pragma once

#include <cstdint>

// Game time in a window: fixed steps of exactly 1/60 s against a monotonic
// clock, however long drawing takes. Each drawn frame asks how many steps are
// due since the last; a draw that falls far behind (a stall, a slow machine)
// gets at most kMaxStepsPerDraw and the rest is dropped, so the game slows
// down instead of spending ever longer catching up.
//
// Lag is kept in ticks × 60: one step is then exactly `ticksPerSecond` units
// and no rounding accumulates, whatever the clock's frequency.
class FramePacer {
public:
    static constexpr int kStepsPerSecond = 60;
    static constexpr int kMaxStepsPerDraw = 4;

    // The first step is due at once, at `start`.
    FramePacer(std::uint64_t ticksPerSecond, std::uint64_t start);

    // Steps due at `now` (0 … kMaxStepsPerDraw); they count as taken.
    [[nodiscard]] int stepsDue(std::uint64_t now);
    // Ticks from `now` until the next step is due (0 when one is due).
    [[nodiscard]] std::uint64_t ticksUntilNextStep(std::uint64_t now) const;

private:
    void catchUp(std::uint64_t now);

    std::uint64_t m_ticksPerSecond;
    std::uint64_t m_last;
    std::uint64_t m_lag; // ticks × kStepsPerSecond
};
