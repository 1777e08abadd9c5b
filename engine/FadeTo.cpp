/*
 * Moves a target's opacity to a chosen value from the one it has when the action starts.
 */
#include "engine/FadeTo.hpp"

#include <cmath>

#include "engine/Node.hpp"

namespace engine {

RefPtr<FadeTo> FadeTo::create(float duration, std::uint8_t opacity) {
    return makeRef<FadeTo>(duration, opacity);
}

FadeTo::FadeTo(float duration, std::uint8_t opacity) : ActionInterval(duration), m_to(opacity) {}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getOpacity();
}

// From 200 to 100, t = 0.25 gives 200 - 100 * 0.25 = 175.
void FadeTo::update(float t) {
    if (m_target)
        m_target->setOpacity(static_cast<std::uint8_t>(
            std::lround(m_from + (static_cast<float>(m_to) - m_from) * t)));
}

} // namespace engine
