/*
 * Plays the inner action in rounds, starting and stopping it anew for each one. Time comes in
 * through step, or through update when another action drives this one by fraction; update turns
 * the fraction into a step.
 */
#include "engine/Repeat.hpp"

namespace engine {

RefPtr<Repeat> Repeat::create(const RefPtr<FiniteTimeAction>& action, unsigned times) {
    return makeRef<Repeat>(action, times);
}

// A null action gives zero rounds, so isDone holds at once and m_inner is never touched.
Repeat::Repeat(const RefPtr<FiniteTimeAction>& action, unsigned times)
    : ActionInterval(action ? action->getDuration() * static_cast<float>(times) : 0.0f),
      m_inner(action), m_times(action ? times : 0) {}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_completed = 0;
    m_innerStarted = false;
}

void Repeat::stop() {
    if (m_innerStarted)
        m_inner->stop();
    m_innerStarted = false;
    ActionInterval::stop();
}

void Repeat::step(float dt) {
    m_firstTick = false;
    m_elapsed += dt;
    double remaining = dt;
    // With rounds of 0.5 s and dt 1.2, two rounds finish and the third gets 0.2.
    while (m_completed < m_times) {
        if (!m_innerStarted) {
            m_inner->startWithTarget(m_target);
            m_innerStarted = true;
        }
        const std::optional<double> left = stepNested(*m_inner, remaining);
        if (!m_target || !left)
            return;
        m_inner->stop();
        m_innerStarted = false;
        ++m_completed;
        // Leftover time flows into the next round, so rounds never drift.
        remaining = *left;
    }
}

bool Repeat::isDone() const {
    return m_completed >= m_times;
}

void Repeat::update(float t) {
    const double goal = static_cast<double>(t) * m_duration;
    // With duration 2, elapsed 1 and t 0.75, this steps by 0.5. A goal behind the elapsed time is
    // ignored.
    if (goal > m_elapsed || (m_elapsed == 0.0 && m_firstTick))
        step(static_cast<float>(goal - m_elapsed));
}

} // namespace engine
