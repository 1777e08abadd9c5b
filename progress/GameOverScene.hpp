#pragma once

// The result layer of a time-up, built hidden by the game scene and shown over
// it. It shows the stage, the attempt's score and the best total, plays its own
// music and counts the result screen; it records nothing else. It lives as
// long as its game scene.
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"

namespace engine {
class LabelAtlas;
class MenuItem;
class MenuItemImage;
class Sprite;
} // namespace engine

class GameOverScene : public engine::Layer {
public:
    static engine::RefPtr<GameOverScene> create();
    GameOverScene();
    ~GameOverScene() override;

    bool initGameOverScene();
    void updateScene();
    void showGameOverScene();
    void hideGameOverScene();

    void selectStageBtnClicked(engine::MenuItem* item);
    void homeBtnClicked(engine::MenuItem* item);
    // Ad wall and retry.
    void btnCallback(engine::MenuItem* item);

    // Results of the last updateScene, for the trace and tests.
    [[nodiscard]] int getStage() const { return m_stage; }
    [[nodiscard]] int getScore() const { return m_score; }
    [[nodiscard]] int getBest() const { return m_best; }

    [[nodiscard]] engine::LabelAtlas* getLevelNumber() const { return m_levelNumber.get(); }
    [[nodiscard]] engine::LabelAtlas* getScoreNumber() const { return m_scoreNumber.get(); }
    [[nodiscard]] engine::LabelAtlas* getBestNumber() const { return m_bestNumber.get(); }
    [[nodiscard]] engine::MenuItemImage* getRetryButton() const { return m_retryItem.get(); }
    [[nodiscard]] engine::MenuItemImage* getSelectStageButton() const { return m_selectItem.get(); }
    [[nodiscard]] engine::MenuItemImage* getHomeButton() const { return m_homeItem.get(); }
    [[nodiscard]] engine::MenuItemImage* getAdWallButton() const { return m_adItem.get(); }

private:
    struct Images;
    void buildPanel(const Images& images);
    void buildButtons(const Images& images);
    void buildNumbers();

    engine::RefPtr<engine::Sprite> m_panel;
    engine::RefPtr<engine::Sprite> m_scoreFrame;
    engine::RefPtr<engine::Sprite> m_levelHeading;
    engine::RefPtr<engine::Sprite> m_scoreHeading;
    engine::RefPtr<engine::Sprite> m_bestHeading;
    engine::RefPtr<engine::MenuItemImage> m_selectItem;
    engine::RefPtr<engine::MenuItemImage> m_homeItem;
    engine::RefPtr<engine::MenuItemImage> m_adItem;
    engine::RefPtr<engine::MenuItemImage> m_retryItem;
    engine::RefPtr<engine::LabelAtlas> m_levelNumber;
    engine::RefPtr<engine::LabelAtlas> m_scoreNumber;
    engine::RefPtr<engine::LabelAtlas> m_bestNumber;

    int m_stage = 1;
    int m_score = 0;
    int m_best = 0;
};
