#pragma once

#include <optional>

#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"

namespace engine {
class LabelAtlas;
class MenuItem;
} // namespace engine

class AdvertisementManager;

// The overlay that stops a stage attempt: stage number, current score and the
// resume, retry, stage-map and title buttons. Opening it pauses the sound and
// asks for a full-screen ad; closing it resumes the music, or restarts the
// play's tune when the application went to the background meanwhile. It runs
// the ad timers every frame, shown or not.
//
// Built once by its game scene (hidden at once) and lives as its child; the
// retry, stage-map and title buttons replace the whole scene.
class PauseMenu : public engine::Layer {
public:
    static engine::RefPtr<PauseMenu> create();
    PauseMenu() = default;

    bool init();
    virtual void deinit() {}

    void showMenu();
    void hideMenu();
    [[nodiscard]] bool getPauseFlag() const { return m_pauseFlag; }
    void updateScore(int score) { m_score = score; }
    void btnCallback(engine::MenuItem* item);

    void update(float dt) override;

    [[nodiscard]] engine::MenuItem* getResumeButton() const { return m_resumeButton.get(); }
    [[nodiscard]] engine::MenuItem* getRetryButton() const { return m_retryButton.get(); }
    [[nodiscard]] engine::MenuItem* getStageMapButton() const { return m_stageMapButton.get(); }
    [[nodiscard]] engine::MenuItem* getTitleButton() const { return m_titleButton.get(); }
    [[nodiscard]] engine::LabelAtlas* getScoreLabel() const { return m_scoreLabel.get(); }
    [[nodiscard]] engine::LabelAtlas* getLevelLabel() const { return m_levelLabel.get(); }

private:
    void buildPanels();
    void buildButtons();
    void restoreMusic();

    bool m_pauseFlag = false;
    int m_score = 0;
    // What the score label was last set to: formatted only when it changes.
    std::optional<int> m_scoreShown;
    AdvertisementManager* m_adManager = nullptr; // the hub's; outlives every screen
    engine::RefPtr<engine::LabelAtlas> m_scoreLabel;
    engine::RefPtr<engine::LabelAtlas> m_levelLabel;
    engine::RefPtr<engine::MenuItem> m_resumeButton;
    engine::RefPtr<engine::MenuItem> m_retryButton;
    engine::RefPtr<engine::MenuItem> m_stageMapButton;
    engine::RefPtr<engine::MenuItem> m_titleButton;
};
