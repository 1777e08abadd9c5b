#include "android/FrameClock.hpp"

#include <algorithm>

namespace {

constexpr std::uint64_t kUnitsPerStep = 1'000'000'000;

} // namespace

int FrameClock::stepsFor(std::int64_t elapsedNanos) {
    if (!m_started) {
        m_started = true;
        m_lag = 0;
        return 1;
    }
    const auto elapsed = static_cast<std::uint64_t>(std::max<std::int64_t>(elapsedNanos, 0));
    // A second is far past the cap: cut there, so that a wild value cannot
    // overflow.
    const std::uint64_t added = std::min(elapsed, kUnitsPerStep) * kStepsPerSecond;
    m_lag = std::min(m_lag + added, kUnitsPerStep * (kMaxSteps + 1) - 1);
    const auto steps = static_cast<int>(std::min<std::uint64_t>(m_lag / kUnitsPerStep, kMaxSteps));
    m_lag -= static_cast<std::uint64_t>(steps) * kUnitsPerStep;
    if (steps == kMaxSteps)
        m_lag = std::min(m_lag, kUnitsPerStep - 1);
    return steps;
}
