#include "engine/ProgressTimer.hpp"

#include <algorithm>

namespace engine {

RefPtr<ProgressTimer> ProgressTimer::create(const RefPtr<Sprite>& sprite) {
    return makeRef<ProgressTimer>(sprite);
}

ProgressTimer::ProgressTimer(const RefPtr<Sprite>& sprite) : m_sprite(sprite) {
    setAnchorPoint({0.5f, 0.5f});
    if (m_sprite)
        setContentSize(m_sprite->getContentSize());
}

void ProgressTimer::setPercentage(float percentage) {
    // NaN would slip through a clamp; treat it as empty.
    m_percentage = percentage == percentage ? std::clamp(percentage, 0.0f, 100.0f) : 0.0f;
}

} // namespace engine
