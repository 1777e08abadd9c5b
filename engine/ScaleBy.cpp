/*
 * Takes the node's two scales at start as the base and multiplies both by one interpolated factor.
 */
#include "engine/ScaleBy.hpp"

#include "engine/Node.hpp"

namespace engine {

RefPtr<ScaleBy> ScaleBy::create(float duration, float factor) {
    return makeRef<ScaleBy>(duration, factor);
}

ScaleBy::ScaleBy(float duration, float factor) : ActionInterval(duration), m_factor(factor) {}

void ScaleBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_startX = target->getScaleX();
    m_startY = target->getScaleY();
}

void ScaleBy::update(float t) {
    if (!m_target)
        return;
    // Runs linearly from 1 to m_factor: with factor 3, t = 0.5 gives k = 2.
    const float k = 1.0f + (m_factor - 1.0f) * t;
    m_target->setScale(m_startX * k, m_startY * k);
}

} // namespace engine
