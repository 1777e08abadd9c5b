/*
 * Turns the target to a given angle by the shorter way, which is worked out afresh at each start.
 */
#include "engine/RotateTo.hpp"

#include <cmath>

#include "engine/Node.hpp"

namespace engine {

RefPtr<RotateTo> RotateTo::create(float duration, float degrees) {
    return makeRef<RotateTo>(duration, degrees);
}

RotateTo::RotateTo(float duration, float degrees) : ActionInterval(duration), m_degrees(degrees) {}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = target->getRotation();
    // Turn the short way: the difference is brought into -180 … 180.
    float delta = std::fmod(m_degrees - m_start, 360.0f);
    // From 350 to 10 the difference is -340, which becomes 20, so the rotation ends at 370, not
    // 10. Exactly 180 or -180 stays as it is.
    if (delta > 180.0f)
        delta -= 360.0f;
    else if (delta < -180.0f)
        delta += 360.0f;
    m_delta = delta;
}

void RotateTo::update(float t) {
    if (m_target)
        m_target->setRotation(m_start + m_delta * t);
}

} // namespace engine
