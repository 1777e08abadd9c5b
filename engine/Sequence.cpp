/*
 * Runs its children by index: each is started when its turn comes, fed time through stepNested and
 * stopped when it ends, and its unused time goes to the next. update converts progress into a time
 * step, so both ways of driving the sequence share step.
 */
#include "engine/Sequence.hpp"

namespace engine {

namespace {
float totalDuration(const std::vector<RefPtr<FiniteTimeAction>>& actions) {
    double sum = 0.0;
    for (const auto& a : actions)
        sum += a ? a->getDuration() : 0.0f;
    return static_cast<float>(sum);
}

std::vector<RefPtr<FiniteTimeAction>> withoutNulls(std::vector<RefPtr<FiniteTimeAction>> actions) {
    std::erase_if(actions, [](const RefPtr<FiniteTimeAction>& a) { return !a; });
    return actions;
}
} // namespace

RefPtr<Sequence> Sequence::create(std::vector<RefPtr<FiniteTimeAction>> actions) {
    return makeRef<Sequence>(std::move(actions));
}

// The base is initialised before m_actions, so the durations are summed before the vector is moved
// from.
Sequence::Sequence(std::vector<RefPtr<FiniteTimeAction>> actions)
    : ActionInterval(totalDuration(actions)), m_actions(withoutNulls(std::move(actions))) {}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_index = 0;
    m_currentStarted = false;
}

void Sequence::stop() {
    // Only a child that was started gets stopped; those before it were stopped by step, and those
    // after it never began.
    if (m_currentStarted && m_index < m_actions.size())
        m_actions[m_index]->stop();
    m_currentStarted = false;
    ActionInterval::stop();
}

void Sequence::step(float dt) {
    m_firstTick = false;
    m_elapsed += dt;
    double remaining = dt;
    while (m_index < m_actions.size()) {
        FiniteTimeAction& current = *m_actions[m_index];
        if (!m_currentStarted) {
            current.startWithTarget(m_target);
            m_currentStarted = true;
        }
        // An empty result means the child used up the time and goes on next frame. A value, even
        // 0, means it ended, so the loop moves on.
        const std::optional<double> left = stepNested(current, remaining);
        if (!m_target)
            return; // stopped from inside, e.g. a callback removed the node
        if (!left)
            return;
        current.stop();
        m_currentStarted = false;
        ++m_index;
        remaining = *left;
    }
}

bool Sequence::isDone() const {
    return m_index >= m_actions.size();
}

void Sequence::update(float t) {
    const double goal = static_cast<double>(t) * m_duration;
    // With duration 4, elapsed 1 and t = 0.5 the goal is 2, so the step is 1. The first-tick case
    // lets a zero-length sequence run its instant actions once.
    if (goal > m_elapsed || (m_elapsed == 0.0 && m_firstTick))
        step(static_cast<float>(goal - m_elapsed));
}

} // namespace engine
