/*
 * Lowers a target's opacity to 0 from the value it has when the action starts.
 */
#include "engine/FadeOut.hpp"

#include <cmath>

#include "engine/Node.hpp"

namespace engine {

RefPtr<FadeOut> FadeOut::create(float duration) {
    return makeRef<FadeOut>(duration);
}

FadeOut::FadeOut(float duration) : ActionInterval(duration) {}

void FadeOut::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getOpacity();
}

// From 200, t = 0.25 gives 200 - 200 * 0.25 = 150.
void FadeOut::update(float t) {
    if (m_target)
        m_target->setOpacity(static_cast<std::uint8_t>(std::lround(m_from + (0.0f - m_from) * t)));
}

} // namespace engine
