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
    m_frames =
        m_animation && !m_animation->getFrames().empty() ? &m_animation->getFrames() : nullptr;
    m_count = m_frames ? static_cast<long>(m_frames->size()) : 0;
    m_units = m_animation ? m_count * static_cast<long>(std::max(1u, m_animation->getLoops())) : 0;
    m_delay = m_animation ? m_animation->getDelayPerUnit() : 0.0;
    m_index = 0;
    m_lastT = 0.0f;
    m_unitEnds = 0.0;
}

void Animate::stop() {
    if (m_sprite && m_animation && m_animation->getRestoreOriginalFrame() && m_originalFrame)
        m_sprite->setDisplayFrame(m_originalFrame);
    m_originalFrame = nullptr;
    m_sprite = nullptr;
    m_frames = nullptr;
    ActionInterval::stop();
}

void Animate::findIndex(float t) {
    long unit = m_units - 1;
    if (t < 1.0f && m_delay > 0.0)
        unit = std::min(m_units - 1,
                        static_cast<long>(std::floor(
                            (static_cast<double>(t) * m_duration + kTolerance) / m_delay)));
    unit = std::max(0L, unit);
    m_index = static_cast<std::size_t>(unit % m_count);
    // The unit only grows with t. Below this bound, kept a little short of
    // the unit's end (well beyond the rounding of the sum above), a later
    // step is still in it; the last unit lasts to the end.
    if (unit + 1 >= m_units) {
        m_unitEnds = 2.0;
    } else if (m_duration > 0.0f) {
        const double exact = (static_cast<double>(unit + 1) * m_delay - kTolerance) / m_duration;
        m_unitEnds = exact * (1.0 - 1e-7) - 1e-7;
    } else {
        m_unitEnds = 0.0;
    }
}

void Animate::update(float t) {
    Sprite* sprite = m_sprite;
    if (!sprite || !m_frames)
        return;
    // Most steps fall within the unit of the step before.
    if (!(t >= m_lastT && t < 1.0f && static_cast<double>(t) < m_unitEnds))
        findIndex(t);
    m_lastT = t;
    m_shownIndex = static_cast<int>(m_index);
    const RefPtr<SpriteFrame>& frame = (*m_frames)[m_index];
    // Most steps fall within the frame already shown: setting it again
    // would change nothing.
    if (frame && sprite->getDisplayFrame() == frame.get() &&
        sprite->getContentSize() == frame->getOriginalSize())
        return;
    sprite->setDisplayFrame(frame);
}

} // namespace engine
