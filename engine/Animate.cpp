/*
 * Turns the progress of an interval action into a frame of the target sprite. startWithTarget
 * finds the sprite and remembers its frame, update picks a frame from t, and stop puts the
 * remembered one back if the animation asks for it. On a target that is not a sprite, update does
 * nothing.
 */
#include "engine/Animate.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Sprite.hpp"

namespace engine {

namespace {
// Keeps a time that rounding left just below a frame boundary from showing the previous frame for
// one more step.
constexpr double kTolerance = 1e-6;
}

RefPtr<Animate> Animate::create(const RefPtr<Animation>& animation) {
    return makeRef<Animate>(animation);
}

Animate::Animate(const RefPtr<Animation>& animation)
    : ActionInterval(animation ? animation->getDuration() : 0.0f), m_animation(animation) {}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_shownIndex = -1;
    m_sprite = dynamic_cast<Sprite*>(target);
    m_originalFrame = m_sprite ? retainRef(m_sprite->getDisplayFrame()) : nullptr;
}

void Animate::stop() {
    // Must come before the pointers are cleared below.
    if (m_sprite && m_animation && m_animation->getRestoreOriginalFrame() && m_originalFrame)
        m_sprite->setDisplayFrame(m_originalFrame);
    m_originalFrame = nullptr;
    m_sprite = nullptr;
    ActionInterval::stop();
}

void Animate::update(float t) {
    Sprite* sprite = m_sprite;
    if (!sprite || !m_animation || m_animation->getFrames().empty())
        return;
    const auto& frames = m_animation->getFrames();
    const auto count = static_cast<long>(frames.size());
    const long units = count * static_cast<long>(std::max(1u, m_animation->getLoops()));
    const double delay = m_animation->getDelayPerUnit();
    // The last unit is the default, so t = 1 or a zero delay shows the final frame.
    long unit = units - 1;
    if (t < 1.0f && delay > 0.0)
        unit =
            std::min(units - 1, static_cast<long>(std::floor(
                                    (static_cast<double>(t) * m_duration + kTolerance) / delay)));
    // Three frames, two loops and a delay of 0.1 make 6 units over 0.6 s; t = 0.5 gives unit 3,
    // which wraps to index 0.
    const int index = static_cast<int>(std::max(0L, unit) % count);
    m_shownIndex = index;
    const RefPtr<SpriteFrame>& frame = frames[static_cast<std::size_t>(index)];
    // Most steps fall within the frame already shown: setting it again
    // would change nothing.
    if (frame && sprite->getDisplayFrame() == frame.get() &&
        sprite->getContentSize() == frame->getOriginalSize())
        return;
    sprite->setDisplayFrame(frame);
}

} // namespace engine
