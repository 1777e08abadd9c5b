/*
 * Builds a list of sprite frames with its timing, from frames or from their names, and works out
 * the running time from them.
 */
#include "engine/Animation.hpp"

#include "engine/SpriteFrameCache.hpp"

namespace engine {

RefPtr<Animation> Animation::create(std::vector<RefPtr<SpriteFrame>> frames, float delayPerUnit,
                                    unsigned loops) {
    return makeRef<Animation>(std::move(frames), delayPerUnit, loops);
}

RefPtr<Animation> Animation::createWithFrameNames(const std::vector<std::string>& names,
                                                  float delayPerUnit, unsigned loops) {
    std::vector<RefPtr<SpriteFrame>> frames;
    frames.reserve(names.size());
    auto* cache = SpriteFrameCache::getInstance();
    for (const auto& name : names)
        frames.push_back(cache->getSpriteFrameByName(name));
    return create(std::move(frames), delayPerUnit, loops);
}

Animation::Animation(std::vector<RefPtr<SpriteFrame>> frames, float delayPerUnit, unsigned loops)
    : m_frames(std::move(frames)), m_delay(delayPerUnit), m_loops(loops) {
    // Null frames go before anything counts them, so they take up no time and getFrames never
    // hands one out.
    std::erase_if(m_frames, [](const RefPtr<SpriteFrame>& f) { return !f; });
}

float Animation::getDuration() const {
    // Four frames of 0.1 s looped twice last 0.8 s; no frames or zero loops give 0.
    return static_cast<float>(static_cast<double>(m_frames.size()) * m_delay * m_loops);
}

} // namespace engine
