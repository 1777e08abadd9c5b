/*
 * Turns the target by a fixed angle, measured from its rotation at the start of each run.
 */
#include "engine/RotateBy.hpp"

#include "engine/Node.hpp"

namespace engine {

RefPtr<RotateBy> RotateBy::create(float duration, float deltaDegrees) {
    return makeRef<RotateBy>(duration, deltaDegrees);
}

RotateBy::RotateBy(float duration, float deltaDegrees)
    : ActionInterval(duration), m_delta(deltaDegrees) {}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getRotation();
}

void RotateBy::update(float t) {
    // Computed from the start, so rounding does not add up: 30 + 90 * 0.5 gives 75.
    if (m_target)
        m_target->setRotation(m_start + m_delta * t);
}

} // namespace engine
