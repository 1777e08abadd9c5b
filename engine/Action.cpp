/*
 * Implements the timing shared by actions: intervals turn summed frame times into progress from 0
 * to 1, and instants run once.
 */
#include "engine/Action.hpp"

#include <algorithm>

namespace engine {

namespace {
// Frame sums of 1/60 s land a hair off a round duration; this keeps 30 such
// frames finishing a 0.5 s action.
constexpr double kTolerance = 1e-6;
} // namespace

void Action::startWithTarget(Node* target) {
    m_target = target;
}

void Action::stop() {
    m_target = nullptr;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_elapsed = 0.0;
    m_firstTick = true;
}

bool ActionInterval::reachedDuration() const {
    return m_elapsed >= m_duration - kTolerance;
}

void ActionInterval::step(float dt) {
    m_firstTick = false;
    m_elapsed += dt;
    // Overshoot still ends on exactly 1. A zero duration is caught here too, before the division.
    if (reachedDuration()) {
        update(1.0f);
        return;
    }
    update(static_cast<float>(std::clamp(m_elapsed / m_duration, 0.0, 1.0)));
}

bool ActionInterval::isDone() const {
    return reachedDuration();
}

std::optional<double> ActionInterval::stepNested(FiniteTimeAction& nested, double dt) {
    const double before = nested.getElapsedSeconds();
    nested.step(static_cast<float>(dt));
    if (!nested.isDone())
        return std::nullopt;
    // With a duration of 0.5, 0.4 already run and dt 0.25, 0.1 is used and 0.15 is left over. An
    // instant action leaves all of dt.
    const double used = static_cast<double>(nested.getDuration()) - before;
    return std::max(0.0, dt - std::max(0.0, used));
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_done = false;
}

void ActionInstant::step(float) {
    if (m_done)
        return;
    // Set before execute(), so a nested step cannot run it twice.
    m_done = true;
    execute();
}

} // namespace engine
