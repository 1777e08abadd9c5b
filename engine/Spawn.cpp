/*
 * Gives all unfinished children the same time in each step and notes in m_finished which have
 * ended, so that each is stopped once per run. startWithTarget sizes those flags and has to come
 * before step, which indexes them unchecked.
 */
#include "engine/Spawn.hpp"

#include <algorithm>

namespace engine {

namespace {
float longestDuration(const std::vector<RefPtr<FiniteTimeAction>>& actions) {
    float longest = 0.0f;
    // Nulls are still present here, because the constructor erases them only after the base has
    // its duration.
    for (const auto& a : actions)
        if (a)
            longest = std::max(longest, a->getDuration());
    return longest;
}
} // namespace

RefPtr<Spawn> Spawn::create(std::vector<RefPtr<FiniteTimeAction>> actions) {
    return makeRef<Spawn>(std::move(actions));
}

Spawn::Spawn(std::vector<RefPtr<FiniteTimeAction>> actions)
    : ActionInterval(longestDuration(actions)), m_actions(std::move(actions)) {
    std::erase_if(m_actions, [](const RefPtr<FiniteTimeAction>& a) { return !a; });
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_finished.assign(m_actions.size(), false);
    for (auto& a : m_actions)
        a->startWithTarget(target);
}

void Spawn::stop() {
    // The second bound covers a stop before any start, when the flags are still empty.
    for (std::size_t i = 0; i < m_actions.size() && i < m_finished.size(); ++i)
        if (!m_finished[i])
            m_actions[i]->stop();
    // Keeps a repeated stop from reaching the children again.
    m_finished.assign(m_actions.size(), true);
    ActionInterval::stop();
}

void Spawn::step(float dt) {
    m_firstTick = false;
    m_elapsed += dt;
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        if (m_finished[i])
            continue;
        const bool done = stepNested(*m_actions[i], dt).has_value();
        // The child's step may have stopped this whole action, in which case stop has already
        // dealt with the children.
        if (!m_target)
            return;
        if (done) {
            m_actions[i]->stop();
            m_finished[i] = true;
        }
    }
}

bool Spawn::isDone() const {
    // True for an empty list, so a spawn without children is done at once.
    return std::all_of(m_finished.begin(), m_finished.end(), [](bool f) { return f; });
}

void Spawn::update(float t) {
    const double goal = static_cast<double>(t) * m_duration;
    // With duration 2, elapsed 1 and t = 0.75 the goal is 1.5, so the step is 0.5.
    if (goal > m_elapsed || (m_elapsed == 0.0 && m_firstTick))
        step(static_cast<float>(goal - m_elapsed));
}

} // namespace engine
