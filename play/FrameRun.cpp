/*
 * Turns a name prefix and a number range into a list of frame names and one shared animation. The
 * constructor settles the cache key; animation() asks the cache under that key and, on a miss,
 * builds the animation from frameNames() and stores it. A caller passes that animation to
 * shownFirstFrame() to get the starting picture.
 */
#include "play/FrameRun.hpp"

#include <utility>

#include "engine/AnimationCache.hpp"
#include "engine/NumberText.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "screen/Util.hpp"

FrameRun::FrameRun(std::string prefix, int first, int last, float delay, int shownFirst)
    : m_prefix(std::move(prefix)), m_first(first), m_last(last), m_delay(delay),
      m_shownFirst(shownFirst) {
    // shownFirst stays out of the key, so runs that differ in nothing else share one animation.
    m_key = m_prefix + "#" + std::to_string(first) + "-" + std::to_string(last) + "@" +
            engine::NumberText::general(static_cast<double>(delay));
}

std::vector<std::string> FrameRun::frameNames() const {
    std::vector<std::string> names;
    // With last below first, a negative length would turn into a huge size here.
    if (m_last >= m_first)
        names.reserve(static_cast<std::size_t>(m_last - m_first + 1));
    const std::string prefix = m_prefix + "_";
    for (int n = m_first; n <= m_last; ++n)
        names.push_back(Util::numberedFrame(prefix, n));
    return names;
}

engine::RefPtr<engine::Animation> FrameRun::animation() const {
    auto* animations = engine::AnimationCache::getInstance();
    if (auto kept = animations->getAnimation(m_key))
        return kept;
    const std::vector<std::string> names = frameNames();
    if (m_shownFirst >= 0 && m_shownFirst < static_cast<int>(names.size()))
        (void)engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(
            names[static_cast<std::size_t>(m_shownFirst)]);
    auto made = engine::Animation::createWithFrameNames(names, m_delay);
    animations->addAnimation(made, m_key);
    return made;
}

engine::RefPtr<engine::SpriteFrame>
FrameRun::shownFirstFrame(const engine::Animation& animation) const {
    const auto& frames = animation.getFrames();
    // A negative index becomes a huge unsigned one, so the single test below turns both ends into
    // null.
    const auto k = static_cast<std::size_t>(m_shownFirst);
    return k < frames.size() ? frames[k] : nullptr;
}
