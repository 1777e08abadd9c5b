#pragma once

// Public surface of the play screen used outside play/ (the shell, the result
// screens, the runner). The play work completes the class.
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"

class PuyoManager;

class GameScene : public engine::Layer {
public:
    // A new scene holding one new GameScene, for the stage stored under
    // "KEY_SELECTED_STAGE".
    static engine::RefPtr<engine::Scene> createScene();
    // The live game scene, or null.
    static GameScene* getInstance();

    void runPause();

    // State read by the application lifecycle, the pause menu and the runner.
    [[nodiscard]] bool isSuspended() const;
    [[nodiscard]] bool isClearStarted() const;
    [[nodiscard]] bool isTimeUpStarted() const;
    [[nodiscard]] bool isEnded() const;
    [[nodiscard]] int getBgmChoice() const;
    [[nodiscard]] int getScore() const;
    [[nodiscard]] int getChainCount() const;
    [[nodiscard]] int getLevel() const;
    [[nodiscard]] float getTimeRemaining() const;
    [[nodiscard]] PuyoManager* getPuyoManager() const;
};
