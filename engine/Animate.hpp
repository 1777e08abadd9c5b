#pragma once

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
};

} // namespace engine
