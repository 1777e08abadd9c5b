/*
 * Moves a node in a straight line from its position at the start to a fixed end.
 */
#include "engine/MoveTo.hpp"

#include "engine/Node.hpp"

namespace engine {

RefPtr<MoveTo> MoveTo::create(float duration, const Vec2& position) {
    return makeRef<MoveTo>(duration, position);
}

MoveTo::MoveTo(float duration, const Vec2& position) : ActionInterval(duration), m_end(position) {}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getPosition();
}

void MoveTo::update(float t) {
    // From (10, 0) to (30, 0), t = 0.25 gives (15, 0).
    if (m_target)
        m_target->setPosition(m_start + (m_end - m_start) * t);
}

} // namespace engine
