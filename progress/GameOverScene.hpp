#pragma once

// Public surface used by the game scene; the result-screen work completes it.
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"

class GameOverScene : public engine::Layer {
public:
    static engine::RefPtr<GameOverScene> create();
    void updateScene();
    void showGameOverScene();
    void hideGameOverScene();
};
