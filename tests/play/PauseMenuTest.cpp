/*
 * Drives the pause menu through its buttons and methods, either alone in a bare scene or inside a
 * started play, and checks the sounds, the labels and the screens it leads to. The fixture opens a
 * private store first, because the tests put the stage and the sound setting there before the menu
 * is built. Time moves through runFrames, so whatever depends on an update shows after a frame has
 * run. Sound operations pile up in the trace until takeSounds empties it, so tests call it once to
 * drop what their preparation caused. A test that leaves the play lets go of the menu before it
 * runs more frames.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestWorld.hpp"
#include "engine/Director.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/MenuItem.hpp"
#include "engine/Scene.hpp"
#include "engine/Trace.hpp"
#include "play/GameScene.hpp"
#include "play/PauseMenu.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"
#include "progress/StageMapScene.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Game.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/support/StandInScreen.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace {

// One step of the game clock: 30 frames make half a second, and the 40 frames given to a starting
// play make two thirds of one.
constexpr float kFrame = 1.0f / 60.0f;

// A pause menu in a running scene of its own, with a private store and the
// sound operations captured from the trace.
class PauseMenuTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps googletest from running the test body, so no test goes on
        // with a store that did not open. TearDown still runs.
        ASSERT_TRUE(m_world.open("pause-test", 3));
        using Screen = ScreenNavigator::Screen;
        // The menu's buttons reach other screens through these factories. The game and the stage
        // map are the real scenes, while the title is a test screen that carries the name the
        // leave test compares.
        ScreenNavigator::setFactory(Screen::Game, GameScene::createScene);
        ScreenNavigator::setFactory(Screen::StageMap, StageMapScene::createScene);
        ScreenNavigator::setFactory(Screen::Title, StandInScreen::factory("TitleScene"));
    }

    // Members are destroyed after TearDown has returned, which would be after the store is closed.
    // So the menu is released by hand before the director is reset, the hub after that, and the
    // store closes last.
    void TearDown() override {
        ScreenNavigator::clearFactories();
        m_menu = nullptr;
        engine::Director::reset();
        m_hub.reset();
        m_world.close();
    }

    // Puts the menu into an otherwise empty scene, so there is no play behind it; the background
    // test without a play relies on that.
    void runMenuAlone() {
        auto scene = engine::Scene::create();
        m_menu = PauseMenu::create();
        ASSERT_NE(m_menu, nullptr);
        scene->addChild(m_menu);
        engine::Director::getInstance()->runWithScene(scene);
    }

    // A play screen on stage 4, started, with its own pause menu.
    void runGame() {
        // Stored before the scene is created, because the menu takes its level number from this
        // key while it is being built.
        UserEncryptionUtil::set("KEY_SELECTED_STAGE", 4);
        engine::Director::getInstance()->runWithScene(GameScene::createScene());
        runFrames(40);
        ASSERT_NE(GameScene::getInstance(), nullptr);
        ASSERT_TRUE(GameScene::getInstance()->isStarted());
        // This is the play screen's own menu, not a second one, so what a test does to m_menu acts
        // on the running play.
        m_menu = engine::retainRef(GameScene::getInstance()->getPauseMenu());
    }

    static void runFrames(int frames) {
        for (int n = 0; n < frames; ++n)
            engine::Director::getInstance()->mainLoop(kFrame);
    }

    // The sound operations since the last take.
    std::vector<std::string> takeSounds() {
        // The list is copied before the trace is cleared, so an operation is handed out once and
        // the next take starts empty.
        std::vector<std::string> ops = m_trace.soundOps();
        m_trace.clear();
        return ops;
    }

    puyotest::TestWorld m_world;
    testsupport::TraceRecorder m_trace;
    engine::RefPtr<PauseMenu> m_menu;
    // Created by the tests that set the background mark and left null in the others.
    std::unique_ptr<Game> m_hub;
};

using Ops = std::vector<std::string>;

// The lists are compared in order: effects come before music both when pausing and when resuming.
// The first list also shows that building the menu caused no sound operation.
TEST_F(PauseMenuTest, OpeningPausesAndClosingResumesTheSound) {
    runMenuAlone();
    m_menu->showMenu();
    EXPECT_TRUE(m_menu->getPauseFlag());
    EXPECT_TRUE(m_menu->isVisible());
    EXPECT_EQ(takeSounds(), (Ops{"pauseEffects", "pauseBGM"}));

    m_menu->hideMenu();
    EXPECT_FALSE(m_menu->getPauseFlag());
    EXPECT_FALSE(m_menu->isVisible());
    EXPECT_EQ(takeSounds(), (Ops{"resumeEffects", "resumeBGM"}));
}

TEST_F(PauseMenuTest, SoundSwitchOffLeavesTheSoundUntouched) {
    // The switch is stored before the menu is built. The menu is then closed once by its button
    // and once directly, so the empty list covers the button's click sound as well as pausing and
    // resuming.
    AudioManager::saveSoundSettings(false);
    runMenuAlone();
    m_menu->showMenu();
    m_menu->btnCallback(m_menu->getResumeButton());
    m_menu->showMenu();
    m_menu->hideMenu();
    EXPECT_EQ(takeSounds(), Ops{});
    EXPECT_FALSE(m_menu->getPauseFlag());
}

TEST_F(PauseMenuTest, ScoreNumberFollowsTheStoredScoreEveryFrame) {
    runMenuAlone();
    // These digits are a placeholder, still there because no update has run yet.
    EXPECT_EQ(m_menu->getScoreLabel()->getString(), "11111");
    m_menu->updateScore(4560);
    runFrames(2); // the menu's update starts with the frame after it entered
    EXPECT_EQ(m_menu->getScoreLabel()->getString(), "4560");
    m_menu->updateScore(-7);
    runFrames(1);
    EXPECT_EQ(m_menu->getScoreLabel()->getString(), "-7");
}

// The label is set only when the score changes; a score that starts at 0
// still replaces the placeholder digits at the first frame.
TEST_F(PauseMenuTest, AScoreOfZeroReplacesThePlaceholderAtTheFirstFrame) {
    runMenuAlone();
    runFrames(2);
    EXPECT_EQ(m_menu->getScoreLabel()->getString(), "0");
    // The detour over 10 matters: without a change in between, the label would still hold the
    // first 0 and the last check would prove nothing.
    m_menu->updateScore(10);
    runFrames(1);
    m_menu->updateScore(0);
    runFrames(1);
    EXPECT_EQ(m_menu->getScoreLabel()->getString(), "0");
}

// One stored stage and the number the menu should show for it. An empty stored value means that
// the key is never written, which is a different case from a stored 0.
struct LevelRow {
    const char* reason;
    std::optional<int> stored;
    const char* shown;
};

// Googletest finds this overload by the row's namespace and names a failing row by its reason
// instead of dumping its bytes.
void PrintTo(const LevelRow& row, std::ostream* os) {
    *os << row.reason;
}

class PauseMenuLevelTest : public PauseMenuTest, public testing::WithParamInterface<LevelRow> {};

TEST_P(PauseMenuLevelTest, LevelNumberShowsTheSelectedStage) {
    const LevelRow& row = GetParam();
    if (row.stored)
        UserEncryptionUtil::set("KEY_SELECTED_STAGE", *row.stored);
    runMenuAlone();
    EXPECT_EQ(m_menu->getLevelLabel()->getString(), row.shown);
}

// The values 80 and 81 lie on both sides of the upper limit. Numbers outside 1 to 80 fall back to
// stage 1 rather than to the nearest valid stage.
INSTANTIATE_TEST_SUITE_P(Stages, PauseMenuLevelTest,
                         testing::Values(LevelRow{"nothing stored", std::nullopt, "1"},
                                         LevelRow{"a middle stage", 37, "37"},
                                         LevelRow{"the last stage", 80, "80"},
                                         LevelRow{"zero is played as stage 1", 0, "1"},
                                         LevelRow{"past the last stage", 81, "1"}));

// With the background mark set, resuming starts the tune again with playBGM instead of sending
// resumeEffects and resumeBGM. The tune's name is asked from the running play, so the test holds
// whichever tune that play uses.
TEST_F(PauseMenuTest, ResumeAfterBackgroundRestartsThePlayTuneFromItsStart) {
    m_hub = std::make_unique<Game>();
    runGame();
    GameScene* game = GameScene::getInstance();
    const std::string tune = GameScene::bgmFileFor(game->getBgmChoice());
    game->runPause();
    m_hub->myDidEnterBackground = 1;
    takeSounds();

    m_menu->btnCallback(m_menu->getResumeButton());
    EXPECT_EQ(takeSounds(), (Ops{"playEff sounds/S232-03.mp3", "playBGM " + tune}));
    EXPECT_EQ(m_hub->myDidEnterBackground, 0);

    // The mark is spent: the next pause resumes as usual.
    game->runPause();
    takeSounds();
    m_menu->hideMenu();
    EXPECT_EQ(takeSounds(), (Ops{"resumeEffects", "resumeBGM"}));
}

// With no play there is no tune to start, and the usual resume is skipped as well, yet the mark is
// still cleared.
TEST_F(PauseMenuTest, BackgroundMarkWithoutAPlayStartsNothing) {
    m_hub = std::make_unique<Game>();
    runMenuAlone();
    m_hub->myDidEnterBackground = 1;
    m_menu->hideMenu();
    EXPECT_EQ(takeSounds(), Ops{});
    EXPECT_EQ(m_hub->myDidEnterBackground, 0);
}

// The play's suspended state is read one frame after each change of the menu. The unchanged
// instance at the end shows that the same play went on and no new one was made.
TEST_F(PauseMenuTest, ResumeButtonLetsThePlayGoOn) {
    runGame();
    GameScene* game = GameScene::getInstance();
    game->runPause();
    runFrames(1);
    EXPECT_TRUE(game->isSuspended());
    m_menu->btnCallback(m_menu->getResumeButton());
    runFrames(1);
    EXPECT_FALSE(game->isSuspended());
    EXPECT_EQ(GameScene::getInstance(), game);
}

// The open menu lies over the board and above the play screen's own
// buttons, all at the menus' touch priority.
TEST_F(PauseMenuTest, TapsReachThePauseButtonAndThenTheOpenMenuOverTheBoard) {
    runGame();
    GameScene* game = GameScene::getInstance();
    // An item's position is relative to its parent, so the parent converts it to world
    // coordinates. The touch begins and ends at the same point, which makes it a tap and not a
    // drag.
    auto tapOn = [](const engine::MenuItem* item) {
        const engine::Vec2 at = item->getParent()->convertToWorldSpace(item->getPosition());
        engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::Began, {{0, at}});
        engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::Ended, {{0, at}});
    };
    tapOn(game->getPauseButton());
    EXPECT_TRUE(m_menu->getPauseFlag()) << "the hidden menu takes no tap";
    runFrames(1);

    tapOn(m_menu->getResumeButton());
    EXPECT_FALSE(m_menu->getPauseFlag());
    runFrames(1);
    EXPECT_FALSE(game->isSuspended());
    EXPECT_EQ(game->getSelectedPuyo(), nullptr) << "the board under the button heard nothing";
}

TEST_F(PauseMenuTest, RetryKeepsTheAbandonedBoardFrozenDuringTheFade) {
    runGame();
    GameScene* old = GameScene::getInstance();
    PuyoManager* board = old->getPuyoManager();
    // Waits at most 600 frames, or ten seconds, for the falling gems to come to rest, so that the
    // line made below consists of resting gems.
    for (int n = 0; n < 600 && !(board->isReadyToEnd() && board->checkAllPuyoInPosition()); ++n)
        runFrames(1);
    old->runPause();

    // A line of three waiting to be checked on the paused board: were that
    // board to run on, its breaking would be scored by the new attempt.
    bool lined = false;
    for (int j = 0; j < 8 && !lined; ++j) {
        for (int i = 0; i + 2 < 8 && !lined; ++i) {
            // Three neighbours in one row; i stops at 5 so that i + 2 stays on the board. The null
            // test comes before the reads of specialKind, because a cell may hold no gem.
            Puyo* gems[3] = {board->getObject(i, j), board->getObject(i + 1, j),
                             board->getObject(i + 2, j)};
            bool usable = true;
            for (int k = 0; k < 3; ++k)
                usable = usable && gems[k] && gems[k]->specialKind == Puyo::kindNone &&
                         board->isBoardAvailableByIJ(i + k, j);
            if (!usable)
                continue;
            for (Puyo* gem : gems) {
                gem->setColour(gems[0]->type);
                gem->setNeedCheck(true);
            }
            lined = true;
        }
    }
    ASSERT_TRUE(lined);

    m_menu->btnCallback(m_menu->getRetryButton());
    m_menu = nullptr;
    GameScene* fresh = GameScene::getInstance();
    // The new attempt is already the current instance before a frame has run, so during the fade a
    // score from the old board would land on it.
    ASSERT_NE(fresh, old);
    runFrames(30);
    ASSERT_EQ(GameScene::getInstance(), fresh);
    EXPECT_EQ(fresh->getScore(), 0);
    EXPECT_EQ(fresh->getChainCount(), 0);
}

struct LeaveRow {
    const char* reason;
    // A getter rather than a button, because the rows are built before a menu exists.
    engine::MenuItem* (PauseMenu::*button)() const;
    const char* screen;
};

void PrintTo(const LeaveRow& row, std::ostream* os) {
    *os << row.reason;
}

class PauseMenuLeaveTest : public PauseMenuTest, public testing::WithParamInterface<LeaveRow> {};

TEST_P(PauseMenuLeaveTest, ButtonFadesToItsScreen) {
    const LeaveRow& row = GetParam();
    runGame();
    GameScene* game = GameScene::getInstance();
    game->runPause();
    takeSounds();

    m_menu->btnCallback((m_menu.get()->*row.button)());
    EXPECT_FALSE(m_menu->getPauseFlag());
    // The trace is copied and its first entry checked: the click has to come before whatever
    // sounds the change of screen adds.
    const std::vector<std::string> sounds = m_trace.soundOps();
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.front(), "playEff sounds/S232-03.mp3");
    m_menu = nullptr;
    runFrames(30);
    engine::Scene* running = engine::Director::getInstance()->getRunningScene();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->getScreenName(), row.screen);
    if (std::string(row.screen) == "GameScene") {
        EXPECT_NE(GameScene::getInstance(), nullptr);
        EXPECT_NE(GameScene::getInstance(), game) << "a fresh attempt";
    } else {
        EXPECT_EQ(GameScene::getInstance(), nullptr) << "the old play is torn down";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, PauseMenuLeaveTest,
    testing::Values(LeaveRow{"retry", &PauseMenu::getRetryButton, "GameScene"},
                    LeaveRow{"stage map", &PauseMenu::getStageMapButton, "StageMapScene"},
                    LeaveRow{"title", &PauseMenu::getTitleButton, "TitleScene"}));

} // namespace
