#pragma once

// The play screen: one attempt at one stage. It owns the board manager, turns
// touches into selections, swaps and taps on special gems, runs the
// 300-second clock and the clear / time-up checks once per frame, keeps the
// score that every breaking feeds through doCombineCalculation, and at the
// end hands over to the clear or game-over layer it built hidden at the start.
//
// Lifetime: every attempt runs in a fresh scene from createScene(). The layer
// registers itself as the current game scene when constructed; getInstance()
// answers it until deinit() (run from the destructor at the latest) clears the
// registration. The board and the special-gem code reach the scene only
// through getInstance() and do nothing when it answers null.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Geometry.hpp"
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"

namespace engine {
class LabelAtlas;
class LabelTTF;
class MenuItem;
class ProgressTimer;
class Sprite;
class Touch;
} // namespace engine

class AdvertisementManager;
class Boss;
class ClearScene;
class GameOverScene;
class PauseMenu;
class Puyo;
class PuyoManager;

class GameScene : public engine::Layer {
public:
    // A new scene holding one new GameScene, for the stage stored under
    // "KEY_SELECTED_STAGE".
    static engine::RefPtr<engine::Scene> createScene();
    // The live game scene, or null.
    static GameScene* getInstance();
    // The play tune of a music choice 0 … 2; null for any other value.
    [[nodiscard]] static const char* bgmFileFor(int choice);

    GameScene();
    ~GameScene() override;
    GameScene(const GameScene&) = delete;
    GameScene& operator=(const GameScene&) = delete;

    // Builds the screen and the board; false only if the engine refused.
    bool init();
    // Teardown: board removed, result layers dropped, registration cleared.
    // Safe to call more than once.
    virtual void deinit();

    void gameStart();
    void runPause();
    // The attempt is left for another screen from the pause menu: its board
    // stays frozen while the fade runs, so that nothing of it reaches the
    // next attempt (which is already the registered game scene by then).
    void abandonPlay();
    void btnCallBack(engine::MenuItem* item);
    void resetGameData();

    // --- called by the board manager and the special gems -----------------
    void addTime(float seconds);
    void setSelectedPuyo(Puyo* puyo);
    void resetChainCount();
    void incChainCount();
    void incScore(int points);
    // One breaking of `count` gems; `flag` and `index` are accepted and unused.
    void doCombineCalculation(int count, bool flag, int index);
    // The reshuffle when no move is left.
    void doNoMore();
    void showTimeBonusEffect();
    void removeTimeEffect();
    void createChain();
    // Requests the one-time help for special kind 1 time, 2 multi,
    // 3 horizontal, 4 vertical; other values are ignored.
    void showItemHelp(int kind);
    void addItemHelp(int kind);
    void CheckShortHelp();
    void gameClear();
    void gameOver();

    // --- engine callbacks ---------------------------------------------------
    void update(float dt) override;
    void onTouchesBegan(const std::vector<engine::Touch*>& touches) override;
    void onTouchesEnded(const std::vector<engine::Touch*>& touches) override;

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

    // What play is asked to take: a touch beginning on the board, the end of
    // a touch (a swipe) once no help bubble claims it, a tap on the help or
    // the pause button.
    enum class Input { BoardTouch, TouchEnd, Button };
    // The one place that decides whether play takes that input now; the
    // touch handlers, the buttons and the built-in player all ask it.
    [[nodiscard]] bool acceptsInput(Input input) const;

    // For the built-in player and tests.
    // The help picture and the start button are up, waiting for start.
    [[nodiscard]] bool isWaitingForStart() const;
    [[nodiscard]] engine::Vec2 getStartButtonPosition() const;
    [[nodiscard]] bool isShortHelpUp() const;
    [[nodiscard]] bool isItemHelpUp() const;
    [[nodiscard]] bool isStarted() const { return started; }
    [[nodiscard]] Puyo* getSelectedPuyo() const { return selectedPuyo; }
    [[nodiscard]] int getClearedCount() const { return clearedCount; }
    [[nodiscard]] Boss* getBoss() const { return boss.get(); }
    [[nodiscard]] PauseMenu* getPauseMenu() const { return pauseMenu.get(); }
    [[nodiscard]] engine::Sprite* getNoMoreSprite() const { return noMoreSprite.get(); }
    [[nodiscard]] engine::Sprite* getClearText() const { return clearText.get(); }
    [[nodiscard]] engine::MenuItem* getHelpButton() const { return helpButton.get(); }
    [[nodiscard]] engine::MenuItem* getPauseButton() const { return pauseButton.get(); }
    [[nodiscard]] engine::MenuItem* getStartButton() const { return startButton.get(); }
    [[nodiscard]] engine::ProgressTimer* getTimeBar() const { return timeBar.get(); }
    [[nodiscard]] engine::Sprite* getTimeEffectHolder() const { return timeEffectHolder.get(); }
    [[nodiscard]] std::size_t getEffectNodeCount() const { return effectNodes.size(); }
    // The result layers (the one shown at the end tells the outcome).
    [[nodiscard]] ClearScene* getClearScene() const { return clearScene.get(); }
    [[nodiscard]] GameOverScene* getGameOverScene() const { return gameOverScene.get(); }
    // Boards cleared and refilled for want of a move in this attempt.
    [[nodiscard]] int getReshuffleCount() const { return m_reshuffles; }

private:
    void buildHud();
    void buildTimeBar();
    void buildOverlays();
    void buildHelpPicture();
    void showStartPicture(bool shown);
    void runClearCheck();
    void runTimer(float dt);
    void runTimeUpCheck();
    void removeFinishedEffects();
    // Each answers false when the rest of the touch event is to be ignored.
    bool handleTouchBegan(const engine::Vec2& location);
    bool handleSwipe(const engine::Vec2& begin, const engine::Vec2& end);
    [[nodiscard]] bool isSelectedStillInPlace() const;
    void clearSelection();
    void actOnPuyo(Puyo* puyo);
    void dismissItemHelp();
    void writeStageScore();

    Puyo* selectedPuyo = nullptr;
    std::unique_ptr<PuyoManager> puyoManager;
    engine::RefPtr<engine::ProgressTimer> timeBar;
    engine::Vec2 touchBeganAt;
    engine::Vec2 touchEndedAt;
    int chainCount = 0;
    int myLevel = 1;
    int score = 0;
    int clearedCount = 0;
    engine::RefPtr<ClearScene> clearScene;
    engine::RefPtr<GameOverScene> gameOverScene;
    bool suspended = false;
    bool ended = false;
    float timeRemaining = 300.0f;
    engine::RefPtr<PauseMenu> pauseMenu;
    engine::RefPtr<Boss> boss;
    bool clearStarted = false;
    bool timeUpStarted = false;
    int bgmChoice = 0;
    engine::RefPtr<engine::Sprite> noMoreSprite;
    AdvertisementManager* adManager = nullptr;
    engine::RefPtr<engine::MenuItem> helpButton;
    engine::RefPtr<engine::MenuItem> pauseButton;
    engine::RefPtr<engine::LabelAtlas> scoreLabel;
    // The score the label was last set to: formatted only when it changes.
    std::optional<int> m_scoreShown;
    engine::RefPtr<engine::LabelAtlas> levelLabel;
    engine::RefPtr<engine::Sprite> helpPanel;
    engine::RefPtr<engine::LabelTTF> shortHelpLabel;
    engine::RefPtr<engine::LabelTTF> itemHelpLabel;
    engine::RefPtr<engine::Sprite> itemHelpIcon;
    bool itemHelpShown = false;
    std::array<bool, 4> itemHelpPending{};
    bool shortHelpShown = false;
    bool shortHelpDone = false;
    engine::RefPtr<engine::Sprite> timeEffectHolder;
    std::vector<engine::RefPtr<engine::Node>> effectNodes;
    engine::RefPtr<engine::Sprite> helpPicture;
    engine::RefPtr<engine::MenuItem> startButton;
    bool started = false;
    engine::RefPtr<engine::Sprite> clearText;
    bool warningPlayed = false;
    bool m_abandoned = false;
    // The chosen gem broke or left its cell since it was chosen. The pointer
    // is dropped in that frame (the board may give its memory to a new gem);
    // this keeps the next board touch from acting as if nothing was chosen:
    // it only clears the choice.
    bool m_selectionLost = false;
    bool m_deinitDone = false;
    int m_reshuffles = 0;
};
