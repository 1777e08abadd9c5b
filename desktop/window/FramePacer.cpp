#include "desktop/window/FramePacer.hpp"

#include <algorithm>

FramePacer::FramePacer(std::uint64_t ticksPerSecond, std::uint64_t start)
    : m_ticksPerSecond(std::max<std::uint64_t>(1, ticksPerSecond)), m_last(start),
      m_lag(m_ticksPerSecond) {}

void FramePacer::catchUp(std::uint64_t now) {
    // A clock that seems to go back (it should not) adds nothing.
    if (now > m_last)
        m_lag += (now - m_last) * kStepsPerSecond;
    m_last = std::max(m_last, now);
}

int FramePacer::stepsDue(std::uint64_t now) {
    catchUp(now);
    const std::uint64_t due = m_lag / m_ticksPerSecond;
    if (due > static_cast<std::uint64_t>(kMaxStepsPerDraw)) {
        m_lag = 0;
        return kMaxStepsPerDraw;
    }
    m_lag -= due * m_ticksPerSecond;
    return static_cast<int>(due);
}

std::uint64_t FramePacer::ticksUntilNextStep(std::uint64_t now) const {
    std::uint64_t lag = m_lag;
    if (now > m_last)
        lag += (now - m_last) * kStepsPerSecond;
    if (lag >= m_ticksPerSecond)
        return 0;
    // Rounded up, so that waiting this long always makes the step due.
    return (m_ticksPerSecond - lag + kStepsPerSecond - 1) / kStepsPerSecond;
}
