#pragma once

#include <cstdint>

// The game's time on a phone: fixed steps of exactly 1/60 s against the time
// the shell measured between its frames, however often the system calls for
// a frame. A frame that comes late (a stall) gets at most kMaxSteps and the
// rest is dropped, so the game slows down rather than race to catch up. The
// first frame after a reset (the start, coming back from the background)
// runs one step at once: the time spent away is not game time.
//
// Lag is kept in nanoseconds × 60, so one step is exactly 10^9 units and no
// rounding accumulates.
class FrameClock {
public:
    static constexpr int kStepsPerSecond = 60;
    static constexpr int kMaxSteps = 4;

    // Steps due for a frame `elapsedNanos` after the previous one (0 …
    // kMaxSteps); a negative time counts as none.
    [[nodiscard]] int stepsFor(std::int64_t elapsedNanos);
    void reset() { m_started = false; }

private:
    bool m_started = false;
    std::uint64_t m_lag = 0;
};
