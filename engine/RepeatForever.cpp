/*
 * Restarts the inner action each time it finishes, passing leftover time on within the same step.
 * Only a missing target, an unfinished round or a very short body ends the loop.
 */
#include "engine/RepeatForever.hpp"

namespace engine {

namespace {
// A body shorter than this finishes without using time; it runs once a frame
// rather than looping within one.
constexpr float kShortestRound = 1e-6f;
} // namespace

RefPtr<RepeatForever> RepeatForever::create(const RefPtr<ActionInterval>& action) {
    return makeRef<RepeatForever>(action);
}

RepeatForever::RepeatForever(const RefPtr<ActionInterval>& action) : m_inner(action) {}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_innerStarted = false;
}

void RepeatForever::stop() {
    if (m_innerStarted && m_inner)
        m_inner->stop();
    m_innerStarted = false;
    Action::stop();
}

void RepeatForever::step(float dt) {
    // Without an inner action a step does nothing, yet isDone stays false.
    if (!m_inner)
        return;
    double remaining = dt;
    for (;;) {
        if (!m_innerStarted) {
            m_inner->startWithTarget(m_target);
            m_innerStarted = true;
        }
        const std::optional<double> left = ActionInterval::stepNested(*m_inner, remaining);
        if (!m_target || !left)
            return;
        m_inner->stop();
        m_innerStarted = false;
        // Such a body uses up almost no time, so looping on might never end. The leftover is
        // dropped and the next step starts a new round.
        if (m_inner->getDuration() <= kShortestRound)
            return;
        remaining = *left;
    }
}

} // namespace engine
