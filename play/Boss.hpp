#pragma once

#include "engine/Geometry.hpp"
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"

namespace engine {
class Animation;
class Sprite;
} // namespace engine

// The animated character of the play screen. It idles in a loop, plays a
// one-off attack when the game scene fires a multi gem, and plays an ending
// animation when the stage is cleared or the time runs out. The endings also
// pace the end of play: two seconds after one starts, the boss raises
// clearEnd or gameOverEnd, which the game scene polls before it opens the
// result screen.
//
// The boss holds at most one sprite child at a time; every show operation
// replaces it. Frames come from the sheets the play screen has already
// loaded. Lives as a child of its game scene.
class Boss : public engine::Layer {
public:
    enum class State { Normal = 0, Chain = 1, GameOver = 2, Clear = 3 };

    static engine::RefPtr<Boss> create();
    Boss() = default;

    virtual void deinit() {}

    // Sprites made afterwards are placed at (x, y).
    void setPos(float x, float y);
    [[nodiscard]] const engine::Vec2& getPos() const { return m_pos; }
    // Starts the idle loop and the per-frame update; the layer is not used.
    void setUpBoss(engine::Layer* layer);

    void showNormalAnimation();
    void showChainAnimation();
    void showGameOverAnimation();
    void showClearAnimation();

    // Timed callbacks of the ending animations.
    void setClearEnd();
    void setGameOverEnd();

    void update(float dt) override;

    [[nodiscard]] State getState() const { return m_state; }
    [[nodiscard]] engine::Sprite* getSprite() const;

    // Read and reset directly by the game scene.
    bool clearEnd = false;
    bool gameOverEnd = false;

private:
    // Removes the current sprite and adds a fresh one showing the first frame.
    engine::RefPtr<engine::Sprite>
    replaceSprite(const engine::RefPtr<engine::Animation>& animation);
    void runAfterTwoSeconds(void (Boss::*callback)());

    engine::Vec2 m_pos;
    State m_state = State::Normal;
};
