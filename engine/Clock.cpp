/*
 * Tells the time from the system clock or, while an epoch is set, from that epoch plus the
 * director's elapsed time.
 */
#include "engine/Clock.hpp"

#include <cmath>

#include "engine/Director.hpp"

namespace engine {

namespace {
std::optional<std::time_t> g_epoch;
} // namespace

std::time_t Clock::now() {
    if (!g_epoch)
        return std::time(nullptr);
    const double elapsed = Director::getInstance()->getElapsedTime();
    // Epoch 1000 with 2.9 s elapsed gives 1002.
    return *g_epoch + static_cast<std::time_t>(std::floor(elapsed));
}

void Clock::setEpoch(std::optional<std::time_t> epoch) {
    g_epoch = epoch;
}

bool Clock::isPinned() {
    return g_epoch.has_value();
}

} // namespace engine
