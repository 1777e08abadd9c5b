#include "engine/AnimationCache.hpp"

namespace engine {

AnimationCache* AnimationCache::getInstance() {
    static AnimationCache cache;
    return &cache;
}

RefPtr<Animation> AnimationCache::getAnimation(const std::string& name) const {
    const auto it = m_animations.find(name);
    return it != m_animations.end() ? it->second : nullptr;
}

void AnimationCache::addAnimation(const RefPtr<Animation>& animation, const std::string& name) {
    if (animation)
        m_animations[name] = animation;
}

void AnimationCache::removeAllAnimations() {
    // Moved out first: releasing a frame must not find the map half cleared.
    auto dropped = std::move(m_animations);
    m_animations.clear();
}

} // namespace engine
