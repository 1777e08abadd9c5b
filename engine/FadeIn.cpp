/*
 * Raises a target's opacity to 255 from the value it has when the action starts.
 */
#include "engine/FadeIn.hpp"

#include <cmath>

#include "engine/Node.hpp"

namespace engine {

RefPtr<FadeIn> FadeIn::create(float duration) {
    return makeRef<FadeIn>(duration);
}

FadeIn::FadeIn(float duration) : ActionInterval(duration) {}

void FadeIn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getOpacity();
}

// From 55, t = 0.5 gives 55 + 200 * 0.5 = 155.
void FadeIn::update(float t) {
    if (m_target)
        m_target->setOpacity(
            static_cast<std::uint8_t>(std::lround(m_from + (255.0f - m_from) * t)));
}

} // namespace engine
