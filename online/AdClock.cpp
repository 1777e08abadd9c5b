/*
 * Ad timing on two bases: wall-clock seconds for gaps counted in minutes, and the director's frame
 * count for work that may run once a frame.
 */
#include "online/AdClock.hpp"

#include "engine/Clock.hpp"
#include "engine/Director.hpp"

std::int32_t AdClock::now() {
    return static_cast<std::int32_t>(engine::Clock::now());
}

bool AdClock::intervalPassed(std::int32_t now, std::int32_t last, int minutes) {
    // Widened to 64 bits first, so neither side can overflow; 5 minutes pass at exactly 300
    // seconds.
    return static_cast<std::int64_t>(now) - last >= static_cast<std::int64_t>(minutes) * 60;
}

bool AdClock::firstRunInFrame(std::optional<std::uint64_t>& lastFrame) {
    const std::uint64_t frame = engine::Director::getInstance()->getTotalFrames();
    if (lastFrame == frame)
        return false;
    lastFrame = frame;
    return true;
}
