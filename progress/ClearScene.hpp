#pragma once

// The result layer of a cleared stage, built hidden by the game scene and
// shown over it. updateScene turns the saved score and time left into stars, a
// time bonus, the best total and the next stage's unlocking; showClearScene
// runs the entrance animation, the music and the shared result counter. The
// layer lives as long as its game scene; every clear shows a fresh one.
#include <array>

#include "engine/Geometry.hpp"
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"

namespace engine {
class Animation;
class LabelAtlas;
class MenuItem;
class MenuItemImage;
class Sprite;
} // namespace engine

class ClearScene : public engine::Layer {
public:
    // The fixed stage timer, which the stars are measured against.
    static constexpr int kStageSeconds = 300;

    static engine::RefPtr<ClearScene> create();
    ClearScene();
    ~ClearScene() override;

    bool initClearScene();
    void updateScene();
    void showClearScene();
    void hideClearScene();
    void unlockNextLevel();

    void retryBtnClicked(engine::MenuItem* item);
    void selectStageBtnClicked(engine::MenuItem* item);
    void homeBtnClicked(engine::MenuItem* item);
    // Ad wall, next and share.
    void btnCallback(engine::MenuItem* item);

    // 3 stars above 70 % of the timer left, 2 above 50 %, else 1.
    [[nodiscard]] static int starsForTimeLeft(int secondsLeft);
    // (seconds × 0.4)², truncated toward zero and kept within int.
    [[nodiscard]] static int timeBonusForTimeLeft(int secondsLeft);

    // Results of the last updateScene, for the trace and tests.
    [[nodiscard]] int getStarCount() const { return m_starCount; }
    [[nodiscard]] int getStage() const { return m_stage; }
    [[nodiscard]] int getScore() const { return m_score; }
    [[nodiscard]] int getTotal() const { return m_total; }
    [[nodiscard]] int getBest() const { return m_best; }
    [[nodiscard]] int getTimeLeft() const { return m_timeLeft; }

    // Elements, for tests and the runner.
    [[nodiscard]] engine::LabelAtlas* getLevelNumber() const { return m_levelNumber.get(); }
    [[nodiscard]] engine::LabelAtlas* getScoreNumber() const { return m_scoreNumber.get(); }
    [[nodiscard]] engine::LabelAtlas* getBestNumber() const { return m_bestNumber.get(); }
    [[nodiscard]] engine::Sprite* getStar(int index) const { return m_stars.at(index).get(); }
    [[nodiscard]] engine::MenuItemImage* getRetryButton() const { return m_retryItem.get(); }
    [[nodiscard]] engine::MenuItemImage* getSelectStageButton() const { return m_selectItem.get(); }
    [[nodiscard]] engine::MenuItemImage* getHomeButton() const { return m_homeItem.get(); }
    [[nodiscard]] engine::MenuItemImage* getNextButton() const { return m_nextItem.get(); }
    [[nodiscard]] engine::MenuItemImage* getShareButton() const { return m_shareItem.get(); }
    [[nodiscard]] engine::MenuItemImage* getAdWallButton() const { return m_adItem.get(); }

private:
    struct Images;
    void buildPanel(const Images& images);
    void buildHeadings(const Images& images);
    void buildButtons(const Images& images);
    void buildNumbers();
    void buildDecorations();
    void buildAnimations(bool japanese);
    void runDecorations();
    void runFadeIns();
    void runStars();

    // Children of this layer, kept so that showClearScene can animate them.
    engine::RefPtr<engine::Sprite> m_panel;
    engine::RefPtr<engine::Sprite> m_rainbow;
    engine::RefPtr<engine::Sprite> m_scoreFrame;
    engine::RefPtr<engine::Sprite> m_badge;
    engine::RefPtr<engine::Sprite> m_title;
    engine::RefPtr<engine::Sprite> m_levelHeading;
    engine::RefPtr<engine::Sprite> m_scoreHeading;
    engine::RefPtr<engine::Sprite> m_bestHeading;
    engine::RefPtr<engine::MenuItemImage> m_retryItem;
    engine::RefPtr<engine::MenuItemImage> m_selectItem;
    engine::RefPtr<engine::MenuItemImage> m_homeItem;
    engine::RefPtr<engine::MenuItemImage> m_adItem;
    engine::RefPtr<engine::MenuItemImage> m_nextItem;
    engine::RefPtr<engine::MenuItemImage> m_shareItem;
    engine::RefPtr<engine::Sprite> m_shareSprite;
    engine::RefPtr<engine::LabelAtlas> m_levelNumber;
    engine::RefPtr<engine::LabelAtlas> m_scoreNumber;
    engine::RefPtr<engine::LabelAtlas> m_bestNumber;
    std::array<engine::RefPtr<engine::Sprite>, 4> m_decorations;
    engine::RefPtr<engine::Sprite> m_starBacking;
    std::array<engine::RefPtr<engine::Sprite>, 3> m_stars;
    engine::Vec2 m_retryHome;
    engine::Vec2 m_selectHome;
    engine::Vec2 m_homeHome;
    // Built once, retained for the layer's lifetime.
    engine::RefPtr<engine::Animation> m_bestScoreAnimation;
    engine::RefPtr<engine::Animation> m_shareAnimation;

    int m_starCount = 0;
    int m_stage = 1;
    int m_score = 0;
    int m_total = 0;
    int m_best = 0;
    int m_timeLeft = 0;
};
