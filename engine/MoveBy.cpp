/*
 * Moves a node in a straight line by an offset scaled with the action's progress.
 */
#include "engine/MoveBy.hpp"

#include "engine/Node.hpp"

namespace engine {

RefPtr<MoveBy> MoveBy::create(float duration, const Vec2& delta) {
    return makeRef<MoveBy>(duration, delta);
}

MoveBy::MoveBy(float duration, const Vec2& delta) : ActionInterval(duration), m_delta(delta) {}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
}

void MoveBy::update(float t) {
    // From (10, 0) with delta (20, 0), t = 0.5 gives (20, 0).
    if (m_target)
        m_target->setPosition(m_start + m_delta * t);
}

} // namespace engine
