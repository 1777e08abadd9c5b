#pragma once

#include <vector>

#include "engine/Action.hpp"
#include "engine/Animation.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

class Sprite;

// Shows the frames of an animation on the target sprite, each for the animation's delay; lasts
// frames × delay × loops.
class Animate : public ActionInterval {
public:
    static RefPtr<Animate> create(const RefPtr<Animation>& animation);
    explicit Animate(const RefPtr<Animation>& animation);

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    [[nodiscard]] Animation* getAnimation() const { return m_animation.get(); }

private:
    RefPtr<Animation> m_animation;
    RefPtr<SpriteFrame> m_originalFrame;
    // The target as a sprite, from start to stop (null for other nodes):
    // looked up once, not in every frame's step.
    Sprite* m_sprite = nullptr;
    int m_shownIndex = -1;
    // m_index and m_unitEnds for progress t.
    void findIndex(float t);
    // The animation's figures, taken once at the start rather than in every
    // step; null frames for an animation without any.
    const std::vector<RefPtr<SpriteFrame>>* m_frames = nullptr;
    long m_count = 0;
    long m_units = 0;
    double m_delay = 0.0;
    // The frame of the last step, that step's t, and a t below which a
    // step shows the same frame.
    std::size_t m_index = 0;
    float m_lastT = 0.0f;
    double m_unitEnds = 0.0;
};

} // namespace engine
