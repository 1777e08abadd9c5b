#pragma once

#include <string>
#include <unordered_map>

#include "engine/Animation.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Animations by name, so that a kind of animation shown again and again (a
// gem breaking) is put together once: its frame names formatted and its
// frames looked up a single time. Every Animate made from a kept animation
// shares it; an animation is never changed once it is kept.
//
// The kept animations hold their frames, so they are dropped whenever the
// frames they were made from may no longer be the cache's: the sprite frame
// cache empties this one before it adds or purges frames (no purge then sees
// a frame as used only because it is kept here, and a frame that arrives
// replaces its placeholder), and so does a change of the placeholder provider
// (placeholders take their size from it).
class AnimationCache {
public:
    static AnimationCache* getInstance();

    // Null when nothing is kept under `name`.
    [[nodiscard]] RefPtr<Animation> getAnimation(const std::string& name) const;
    void addAnimation(const RefPtr<Animation>& animation, const std::string& name);
    void removeAllAnimations();
    [[nodiscard]] std::size_t getAnimationCount() const { return m_animations.size(); }

private:
    std::unordered_map<std::string, RefPtr<Animation>> m_animations;
};

} // namespace engine
