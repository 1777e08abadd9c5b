/*
 * Runs the real play screen through the director and checks what a player would notice: score,
 * clock, sounds, the chosen gem, help pictures, stored results and the end of play. A test stores
 * the stage number and builds the scene with startStage, or goes on with startPlaying to a landed
 * board that takes touches. Time passes only in runFrames, in steps of a sixtieth of a second, so
 * delays can be counted in frames. Touches and button calls act at once, but several changes of
 * state show only after the next frame. Sounds are read back from the recorded trace.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestWorld.hpp"
#include "engine/Director.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/MenuItem.hpp"
#include "engine/ProgressTimer.hpp"
#include "engine/Sprite.hpp"
#include "engine/Trace.hpp"
#include "play/Boss.hpp"
#include "play/GameScene.hpp"
#include "play/PauseMenu.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/play/BoardSteps.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// In frames, so runFrames(kSecond) plays one second.
constexpr int kSecond = 60;

// Columns are 80 apart and rows 81. With the centre at x = 320, cell (3, 3) lies at (280, 380).
// These numbers have to follow the board's layout, or all taps of the tests miss their gems.
engine::Vec2 cellCentre(int i, int j) {
    return {Util::POINT_CENTER.x - 280 + 80.0f * i, 137 + 81.0f * j};
}

// A play screen on a 640 × 960 view with a private store, a silent audio
// backend and the sound and log lines captured.
class GameSceneTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_world.open("scene-test", 7)); }

    // The scene is taken down before the world it runs in is closed. The pointer is cleared first
    // because the reset destroys what it points to.
    void TearDown() override {
        m_game = nullptr;
        engine::Director::reset();
        m_world.close();
    }

    // Builds and runs the play screen of `stage`; later stages start on their own.
    void startStage(int stage) {
        // The scene reads the stage while it is being created, so the value has to be stored
        // before createScene.
        UserEncryptionUtil::set("KEY_SELECTED_STAGE", stage);
        engine::Director::getInstance()->runWithScene(GameScene::createScene());
        m_game = GameScene::getInstance();
        ASSERT_NE(m_game, nullptr);
    }

    // Starts `stage`, dismisses its short help if it has one, and waits until
    // the first board has landed.
    void startPlaying(int stage) {
        // The fatal checks in here and in waitForRest only leave the helper, not the test that
        // called it, so after a failure the test still runs on and may report more.
        startStage(stage);
        // Stage 1 waits for its start button; the others start after half a second, which the
        // second below covers.
        if (stage == 1)
            m_game->btnCallBack(m_game->getStartButton());
        runFrames(kSecond);
        ASSERT_TRUE(m_game->isStarted());
        waitForRest();
        // The point (5, 5) lies in the corner outside the cells, so the tap ends the help without
        // touching a gem.
        if (m_game->isShortHelpUp())
            tap({5, 5});
        ASSERT_TRUE(m_game->acceptsInput(GameScene::Input::BoardTouch));
    }

    void waitForRest() {
        PuyoManager* board = m_game->getPuyoManager();
        // Looks before it runs a frame, so a board already at rest costs no time. After 20 seconds
        // the wait counts as failed, which keeps an endless cascade from hanging the run.
        for (int n = 0; n < 20 * kSecond; ++n) {
            if (board->isReadyToEnd() && board->checkAllPuyoInPosition() && allSelectable())
                return;
            runFrames(1);
        }
        FAIL() << "the board never came to rest";
    }

    // Empty cells are passed over, so this says nothing about the board being full.
    bool allSelectable() const {
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                if (Puyo* p = m_game->getPuyoManager()->getObject(i, j); p && !p->canSelect())
                    return false;
        return true;
    }

    static void runFrames(int frames) {
        for (int n = 0; n < frames; ++n)
            engine::Director::getInstance()->mainLoop(kFrame);
    }

    static void touch(engine::TouchPhase phase, const engine::Vec2& at) {
        engine::Director::getInstance()->dispatchTouches(phase, {{0, at}});
    }

    // Both phases come at the same point, with no move between them and no frame run.
    static void tap(const engine::Vec2& at) {
        touch(engine::TouchPhase::Began, at);
        touch(engine::TouchPhase::Ended, at);
    }

    static void swipe(const engine::Vec2& from, const engine::Vec2& to) {
        touch(engine::TouchPhase::Began, from);
        touch(engine::TouchPhase::Moved, to);
        touch(engine::TouchPhase::Ended, to);
    }

    // How often a sound operation ("op file", or "op") came.
    [[nodiscard]] int soundCount(const std::string& op) const {
        // Whole lines are compared, so a sound played from a file must be asked for with its path,
        // while "pauseBGM" stands alone.
        const std::vector<std::string> ops = m_trace.soundOps();
        return static_cast<int>(std::count(ops.begin(), ops.end(), op));
    }

    [[nodiscard]] bool logged(const std::string& line) const { return m_trace.logged(line); }

    [[nodiscard]] static bool hasStoredKey(const std::string& key) {
        // Asks for the key itself, since a value read with a default could not tell a missing
        // entry from one that holds the default.
        return engine::KeyValueStore::getInstance()->hasKey(key);
    }

    // A plain gem away from the edges whose four neighbours all have other
    // colours, so that a swap with any of them is accepted.
    [[nodiscard]] bool findSwappableCell(int& ci, int& cj) const {
        PuyoManager* board = m_game->getPuyoManager();
        // The outer cells are left out so that all four neighbours exist; callers rely on this
        // when they use (ci + 1, cj). If no gem fits, ci and cj stay as they were and the answer
        // is false.
        for (int i = 1; i < 7; ++i) {
            for (int j = 1; j < 7; ++j) {
                const Puyo* p = board->getObject(i, j);
                if (!p || p->specialKind != 0 || !board->isBoardAvailableByIJ(i, j))
                    continue;
                bool ok = true;
                for (const auto& [di, dj] : {std::pair{0, 1}, {0, -1}, {1, 0}, {-1, 0}}) {
                    const Puyo* n = board->getObject(i + di, j + dj);
                    ok = ok && n && n->type != p->type &&
                         board->isBoardAvailableByIJ(i + di, j + dj);
                }
                if (ok) {
                    ci = i;
                    cj = j;
                    return true;
                }
            }
        }
        return false;
    }

    puyotest::TestWorld m_world;
    testsupport::TraceRecorder m_trace;
    // Not owned: the director keeps the scene, and the pointer is good until the scene ends.
    GameScene* m_game = nullptr;
};

// --- scoring ---------------------------------------------------------------

TEST_F(GameSceneTest, ChainCountMultipliesEveryBreakingSinceTheSwap) {
    startPlaying(4);
    const int before = m_game->getScore();
    m_game->resetChainCount();
    for (int n = 0; n < 3; ++n)
        m_game->doCombineCalculation(3, true, n + 1);
    // A gem is worth 10 times the chain count, which each call raises first: 3 × 10 × 1, then × 2,
    // then × 3.
    EXPECT_EQ(m_game->getScore() - before, 30 + 60 + 90);
    EXPECT_EQ(m_game->getChainCount(), 3);

    m_game->resetChainCount();
    m_game->doCombineCalculation(4, true, 1);
    // After the reset 4 gems score 4 × 10 × 1 = 40 on top of the 180.
    EXPECT_EQ(m_game->getScore() - before, 180 + 40) << "a new swap scores 10 a gem again";

    // An effect that broke nothing still raises the multiplier.
    m_game->doCombineCalculation(0, true, 0);
    EXPECT_EQ(m_game->getChainCount(), 2);
    // Cleared gems are 3 × 3 + 4 + 0 = 13, so resetting the chain leaves this count alone.
    EXPECT_EQ(m_game->getClearedCount(), 13);
}

// --- the clock ---------------------------------------------------------------

TEST_F(GameSceneTest, ClockRunsFreelyFromTheStartOnLaterStages) {
    startStage(4);
    EXPECT_FLOAT_EQ(m_game->getTimeRemaining(), 300.0f);
    runFrames(kSecond);
    EXPECT_FALSE(m_game->isShortHelpUp());
    const float before = m_game->getTimeRemaining();
    runFrames(kSecond);
    // The clock is a sum of 60 float steps, hence a tolerance in place of an exact comparison.
    EXPECT_NEAR(m_game->getTimeRemaining(), before - 1.0f, 1e-3);
}

class GameSceneShortHelpTest : public GameSceneTest, public testing::WithParamInterface<int> {};

TEST_P(GameSceneShortHelpTest, ShortHelpHoldsClockAndBoardUntilATouchEnds) {
    const int stage = GetParam();
    startStage(stage);
    // Only stage 1 has to be started by hand; 2 and 3 start by themselves during the second that
    // follows.
    if (stage == 1) {
        EXPECT_TRUE(m_game->isWaitingForStart());
        m_game->btnCallBack(m_game->getStartButton());
        EXPECT_FALSE(m_game->isWaitingForStart());
    }
    runFrames(kSecond);
    waitForRest();
    ASSERT_TRUE(m_game->isShortHelpUp());
    EXPECT_FALSE(m_game->acceptsInput(GameScene::Input::BoardTouch));

    // Read after the board has landed, when the help is up. From here on the clock must stand
    // still, while before this point it ran.
    const float held = m_game->getTimeRemaining();
    EXPECT_LT(held, 300.0f) << "the clock runs while the first board falls";
    runFrames(kSecond);
    EXPECT_FLOAT_EQ(m_game->getTimeRemaining(), held);

    // The two phases are treated differently: the start of the touch is refused as a board touch,
    // and its end takes the help away. A single touch therefore cannot both end the help and
    // choose a gem.
    touch(engine::TouchPhase::Began, cellCentre(3, 3));
    EXPECT_EQ(m_game->getSelectedPuyo(), nullptr) << "board touches are refused";
    touch(engine::TouchPhase::Ended, cellCentre(3, 3));
    EXPECT_FALSE(m_game->isShortHelpUp());
    EXPECT_TRUE(m_game->acceptsInput(GameScene::Input::BoardTouch));
    runFrames(kSecond);
    EXPECT_NEAR(m_game->getTimeRemaining(), held - 1.0f, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(EarlyStages, GameSceneShortHelpTest, testing::Values(1, 2, 3));

TEST_F(GameSceneTest, PauseMenuStopsTheClockUntilResumed) {
    startPlaying(4);
    m_game->btnCallBack(m_game->getPauseButton());
    ASSERT_TRUE(m_game->getPauseMenu()->getPauseFlag());
    EXPECT_TRUE(m_game->isSuspended());
    EXPECT_FALSE(m_game->acceptsInput(GameScene::Input::BoardTouch));
    const float held = m_game->getTimeRemaining();
    runFrames(2 * kSecond);
    EXPECT_FLOAT_EQ(m_game->getTimeRemaining(), held);

    m_game->getPauseMenu()->btnCallback(m_game->getPauseMenu()->getResumeButton());
    runFrames(1);
    EXPECT_FALSE(m_game->isSuspended());
    EXPECT_TRUE(m_game->acceptsInput(GameScene::Input::BoardTouch));
    // The frame that ends the pause already counts, so 1 + 59 frames make up the second.
    runFrames(kSecond - 1);
    EXPECT_NEAR(m_game->getTimeRemaining(), held - 1.0f, 1e-3);
}

TEST_F(GameSceneTest, HelpPictureStopsTheClockAndStartResumesWithTheSameMusic) {
    startPlaying(4);
    // Built from the tune this play chose, since the choice differs from play to play.
    const int tunes =
        soundCount("playBGM " + std::string(GameScene::bgmFileFor(m_game->getBgmChoice())));
    ASSERT_EQ(tunes, 1);

    m_game->btnCallBack(m_game->getHelpButton());
    EXPECT_TRUE(m_game->isWaitingForStart());
    EXPECT_TRUE(m_game->isSuspended());
    const float held = m_game->getTimeRemaining();
    runFrames(kSecond);
    EXPECT_FLOAT_EQ(m_game->getTimeRemaining(), held);

    m_game->btnCallBack(m_game->getStartButton());
    EXPECT_FALSE(m_game->isWaitingForStart());
    EXPECT_FALSE(m_game->isSuspended());
    runFrames(1 + kSecond); // the restarted update runs from the next frame on
    EXPECT_NEAR(m_game->getTimeRemaining(), held - 1.0f, 1e-3);
    // Counts all tunes by their prefix: had resuming picked another one, a count of the first tune
    // alone would not show it.
    int allTunes = 0;
    for (const auto& op : m_trace.soundOps())
        allTunes += op.rfind("playBGM ", 0) == 0;
    EXPECT_EQ(allTunes, 1) << "resuming chooses no new music";
}

TEST_F(GameSceneTest, ButtonsDoNothingBeforeTheStartOrWhilePaused) {
    startStage(1);
    runFrames(kSecond);
    m_game->btnCallBack(m_game->getHelpButton());
    m_game->btnCallBack(m_game->getPauseButton());
    EXPECT_FALSE(m_game->isStarted());
    EXPECT_FALSE(m_game->isSuspended());
    EXPECT_FALSE(m_game->getPauseMenu()->getPauseFlag());
    // Help and pause were both pressed and refused, so there are two clicks. The start button
    // pressed below comes after this count.
    EXPECT_EQ(soundCount("playEff sounds/S232-03.mp3"), 2) << "every button still clicks";

    m_game->btnCallBack(m_game->getStartButton());
    m_game->btnCallBack(m_game->getPauseButton());
    m_game->btnCallBack(m_game->getHelpButton());
    EXPECT_TRUE(m_game->getPauseMenu()->getPauseFlag());
    EXPECT_FALSE(m_game->isWaitingForStart()) << "help refused while paused";
    m_game->runPause();
    // Of the three requests made since the start, just the first opened the menu: the help button
    // and the direct call to runPause came while it was up.
    EXPECT_EQ(soundCount("pauseBGM"), 1) << "a second pause request opens nothing";
}

TEST_F(GameSceneTest, TappingATimeGemAddsFiveSecondsEvenAboveTheLimit) {
    startPlaying(4);
    int ci = 0;
    int cj = 0;
    ASSERT_TRUE(findSwappableCell(ci, cj));
    Puyo* gem = m_game->getPuyoManager()->getObject(ci, cj);
    // Turns an ordinary gem into a time gem in place, so the test need not wait for the board to
    // make one.
    gem->setSpecialKind(21);
    m_game->addTime(300.0f - m_game->getTimeRemaining() - 1.0f); // 299 s left
    const float before = m_game->getTimeRemaining();

    tap(cellCentre(ci, cj));
    // 299 + 5 gives 304. No frame runs between the tap and this check, so the value can be
    // compared directly.
    EXPECT_FLOAT_EQ(m_game->getTimeRemaining(), before + 5.0f);
    EXPECT_EQ(soundCount("playEff sounds/S232-21.mp3"), 1);
    EXPECT_EQ(soundCount("playEff sounds/S302-24.mp3"), 1);
    EXPECT_GT(gem->breakTimer, 0.0f);
    EXPECT_EQ(m_game->getTimeEffectHolder()->getChildrenCount(), 1u);

    runFrames(1);
    // One frame later about 303.98 s are left: the time itself may pass the limit of 300, while
    // the bar stays at 100.
    EXPECT_GT(m_game->getTimeRemaining(), 300.0f) << "not capped";
    EXPECT_FLOAT_EQ(m_game->getTimeBar()->getPercentage(), 100.0f);
    runFrames(3 * kSecond);
    EXPECT_EQ(m_game->getTimeEffectHolder()->getChildrenCount(), 0u);
}

TEST_F(GameSceneTest, WarningSoundsOncePerAttempt) {
    startPlaying(4);
    m_game->addTime(20.5f - m_game->getTimeRemaining());
    // 28 frames take about 0.47 s, leaving 20.03 s; four more bring the clock to about 19.97 s,
    // just past the mark of 20.
    runFrames(kSecond / 2 - 2);
    EXPECT_EQ(soundCount("playEff sounds/S231-60.mp3"), 0);
    runFrames(4);
    EXPECT_EQ(soundCount("playEff sounds/S231-60.mp3"), 1);
    m_game->addTime(10);
    runFrames(1);
    // Sends the clock through 20 a second time. The count must stay at 1, so the warning is
    // remembered and not merely tied to the time left.
    m_game->addTime(-10);
    runFrames(1);
    EXPECT_EQ(soundCount("playEff sounds/S231-60.mp3"), 1);
}

// --- end of play ---------------------------------------------------------------

TEST_F(GameSceneTest, ClearSequenceLeadsToTheClearScreenTwoSecondsLater) {
    startPlaying(4);
    // Gives the play a score other than 0, so the stored value checked at the end means something.
    m_game->incScore(1230);
    puyotest::cleanEveryPanel(*m_game->getPuyoManager());
    // The clear is noticed by the update of a frame, not by the last hit itself.
    runFrames(1);
    ASSERT_TRUE(m_game->isClearStarted());
    EXPECT_EQ(soundCount("playEff sounds/S282-64.mp3"), 1);
    EXPECT_EQ(m_game->getBoss()->getState(), Boss::State::Clear);
    EXPECT_TRUE(m_game->getClearText()->isVisible());
    EXPECT_FALSE(m_game->acceptsInput(GameScene::Input::BoardTouch));
    const float atStart = m_game->getTimeRemaining();

    // With the frame above, 116 of the 120 frames have passed here, and 122 after the next six.
    runFrames(2 * kSecond - 5);
    EXPECT_FALSE(m_game->isEnded());
    EXPECT_EQ(soundCount("playEff sounds/S282-64.mp3"), 1) << "the sequence starts once";
    runFrames(6);
    ASSERT_TRUE(m_game->isEnded());
    EXPECT_FALSE(m_game->getClearText()->isVisible());
    EXPECT_NEAR(m_game->getTimeRemaining(), atStart - 2.0f, 0.05f) << "the clock kept running";
    EXPECT_EQ(UserEncryptionUtil::get("KEY_STAGE_SCORE4", -1), m_game->getScore());
    // The time is stored in whole seconds with the fraction cut off. The default of -1 would show
    // a key that was not written.
    EXPECT_EQ(UserEncryptionUtil::get("KEY_GAME_TIME_REMAINING", -1),
              static_cast<int>(m_game->getTimeRemaining()));

    // The board freezes under the result layer.
    const float frozen = m_game->getTimeRemaining();
    runFrames(kSecond);
    EXPECT_FLOAT_EQ(m_game->getTimeRemaining(), frozen);
}

TEST_F(GameSceneTest, TimeUpSequenceLeadsToTheGameOverScreen) {
    startPlaying(4);
    // Brings the clock to exactly 0; the next frame takes it below and starts the sequence.
    m_game->addTime(-m_game->getTimeRemaining());
    runFrames(1);
    ASSERT_TRUE(m_game->isTimeUpStarted());
    EXPECT_FALSE(m_game->isClearStarted());
    EXPECT_EQ(soundCount("playEff sounds/S231-73.mp3"), 1);
    EXPECT_EQ(m_game->getBoss()->getState(), Boss::State::GameOver);
    EXPECT_FALSE(m_game->acceptsInput(GameScene::Input::BoardTouch));
    EXPECT_FLOAT_EQ(m_game->getTimeBar()->getPercentage(), 0.0f);

    runFrames(2 * kSecond + 1);
    ASSERT_TRUE(m_game->isEnded());
    EXPECT_LT(m_game->getTimeRemaining(), 0.0f) << "the time goes on below 0";
    EXPECT_EQ(UserEncryptionUtil::get("KEY_STAGE_SCORE4", -1), m_game->getScore());
    // A lost stage stores its score but no remaining time, and the next test uses this to tell the
    // two endings apart.
    EXPECT_FALSE(hasStoredKey("KEY_GAME_TIME_REMAINING"));
}

TEST_F(GameSceneTest, ClearWinsWhenBothSequencesStartInOneFrame) {
    startPlaying(4);
    puyotest::cleanEveryPanel(*m_game->getPuyoManager());
    // Both causes are set up before one frame runs, so both sequences start and end together. The
    // outcome then depends on which ending is looked at first, and that has to be the clear.
    m_game->addTime(-m_game->getTimeRemaining());
    runFrames(1);
    ASSERT_TRUE(m_game->isClearStarted());
    ASSERT_TRUE(m_game->isTimeUpStarted());
    runFrames(2 * kSecond + 1);
    ASSERT_TRUE(m_game->isEnded());
    EXPECT_TRUE(m_game->getBoss()->clearEnd);
    EXPECT_TRUE(m_game->getBoss()->gameOverEnd);
    EXPECT_TRUE(hasStoredKey("KEY_GAME_TIME_REMAINING")) << "gameClear ran, not gameOver";
}

// --- touches ---------------------------------------------------------------

struct SwipeRow {
    const char* reason;
    engine::Vec2 delta;
    // The neighbour's offset from the pressed cell; not looked at when swaps is false.
    int di;
    int dj;
    bool swaps;
};

void PrintTo(const SwipeRow& row, std::ostream* os) {
    *os << row.reason;
}

class GameSceneSwipeTest : public GameSceneTest, public testing::WithParamInterface<SwipeRow> {};

TEST_P(GameSceneSwipeTest, ReleaseDirectionPicksTheNeighbour) {
    const SwipeRow& row = GetParam();
    startPlaying(4);
    int ci = 0;
    int cj = 0;
    ASSERT_TRUE(findSwappableCell(ci, cj));
    Puyo* mover = m_game->getPuyoManager()->getObject(ci, cj);
    const engine::Vec2 from = cellCentre(ci, cj);

    swipe(from, from + row.delta);
    if (!row.swaps) {
        // A gem that is not being swapped holds -1 in both fields, otherwise they name the cell it
        // is heading for.
        EXPECT_EQ(mover->swapI, -1);
        EXPECT_EQ(mover->swapJ, -1);
        EXPECT_EQ(soundCount("playEff sounds/S232-58.mp3"), 0);
        EXPECT_EQ(m_game->getSelectedPuyo(), mover) << "a tap leaves the gem chosen";
        return;
    }
    // Checked without running a frame, because the swap is accepted the moment the touch ends.
    EXPECT_EQ(mover->swapI, ci + row.di);
    EXPECT_EQ(mover->swapJ, cj + row.dj);
    EXPECT_EQ(soundCount("playEff sounds/S232-58.mp3"), 1);
    EXPECT_EQ(m_game->getSelectedPuyo(), nullptr);
}

// Angles run clockwise from straight up, and each diagonal belongs to just one side: 45 to right,
// 135 to down, -135 to left and -45 to up. A swipe has to be longer than 20 units: (12, 16) is
// √(144 + 256) = 20 and still a tap, 21 straight up is not.
INSTANTIATE_TEST_SUITE_P(
    Angles, GameSceneSwipeTest,
    testing::Values(SwipeRow{"straight up is 0 degrees", {0, 60}, 0, 1, true},
                    SwipeRow{"just short of 45 is still up", {40, 41}, 0, 1, true},
                    SwipeRow{"exactly 45 is right", {40, 40}, 1, 0, true},
                    SwipeRow{"just past 45 is right", {41, 40}, 1, 0, true},
                    SwipeRow{"straight right", {60, 0}, 1, 0, true},
                    SwipeRow{"just short of 135 is right", {41, -40}, 1, 0, true},
                    SwipeRow{"exactly 135 is down", {40, -40}, 0, -1, true},
                    SwipeRow{"just past 135 is down", {40, -41}, 0, -1, true},
                    SwipeRow{"straight down is 180 degrees", {0, -60}, 0, -1, true},
                    SwipeRow{"just beyond -135 is down", {-40, -41}, 0, -1, true},
                    SwipeRow{"exactly -135 is left", {-40, -40}, -1, 0, true},
                    SwipeRow{"just inside -135 is left", {-41, -40}, -1, 0, true},
                    SwipeRow{"straight left", {-60, 0}, -1, 0, true},
                    SwipeRow{"just short of -45 is left", {-41, 40}, -1, 0, true},
                    SwipeRow{"exactly -45 is up", {-40, 40}, 0, 1, true},
                    SwipeRow{"just inside -45 is up", {-40, 41}, 0, 1, true},
                    SwipeRow{"release at the press point is a tap", {0, 0}, 0, 0, false},
                    SwipeRow{"19 units up is still a tap", {0, 19}, 0, 0, false},
                    SwipeRow{"exactly 20 units is still a tap", {12, 16}, 0, 0, false},
                    SwipeRow{"a diagonal of 19.8 units is a tap", {14, 14}, 0, 0, false},
                    SwipeRow{"21 units up is a swipe", {0, 21}, 0, 1, true}));

TEST_F(GameSceneTest, TwoTapsOnNeighboursSwapThem) {
    startPlaying(4);
    int ci = 0;
    int cj = 0;
    ASSERT_TRUE(findSwappableCell(ci, cj));
    Puyo* first = m_game->getPuyoManager()->getObject(ci, cj);
    Puyo* second = m_game->getPuyoManager()->getObject(ci + 1, cj);

    tap(cellCentre(ci, cj));
    EXPECT_EQ(m_game->getSelectedPuyo(), first);
    EXPECT_EQ(first->swapI, -1);
    tap(cellCentre(ci, cj));
    EXPECT_EQ(m_game->getSelectedPuyo(), first) << "tapping the chosen gem again changes nothing";

    tap(cellCentre(ci + 1, cj));
    EXPECT_EQ(m_game->getSelectedPuyo(), nullptr);
    // Each gem gets the other's column as its target. The rows are equal, so the columns alone
    // show the swap.
    EXPECT_EQ(first->swapI, ci + 1);
    EXPECT_EQ(second->swapI, ci);
    EXPECT_EQ(soundCount("playEff sounds/S232-58.mp3"), 1);
}

TEST_F(GameSceneTest, TapOnAFarGemMovesTheChoice) {
    startPlaying(4);
    int ci = 0;
    int cj = 0;
    ASSERT_TRUE(findSwappableCell(ci, cj));
    // Three columns away is never a neighbour and stays on the board for ci from 1 to 6: 3 gives
    // 6, 4 gives 1.
    const int fi = ci <= 3 ? ci + 3 : ci - 3;
    Puyo* first = m_game->getPuyoManager()->getObject(ci, cj);
    Puyo* far = m_game->getPuyoManager()->getObject(fi, cj);
    ASSERT_NE(far, nullptr);
    tap(cellCentre(ci, cj));
    ASSERT_EQ(m_game->getSelectedPuyo(), first);
    tap(cellCentre(fi, cj));
    EXPECT_EQ(m_game->getSelectedPuyo(), far) << "a refused swap chooses the touched gem";
    EXPECT_EQ(first->swapI, -1);
}

TEST_F(GameSceneTest, SelectionOfAGemThatBrokeIsDropped) {
    startPlaying(4);
    int ci = 0;
    int cj = 0;
    ASSERT_TRUE(findSwappableCell(ci, cj));
    Puyo* chosen = m_game->getPuyoManager()->getObject(ci, cj);
    tap(cellCentre(ci, cj));
    ASSERT_EQ(m_game->getSelectedPuyo(), chosen);
    // Breaks the gem directly, without a swap or a tap, so the choice is still set when its gem
    // goes.
    chosen->combine();
    runFrames(kSecond);
    EXPECT_EQ(m_game->getSelectedPuyo(), nullptr);
    waitForRest();
    if (m_game->isItemHelpUp())
        tap({5, 5}); // the cascade after the break made a special gem
    // The lost choice still takes up one board touch: this tap chooses nothing, and the same tap
    // again chooses the gem.
    tap(cellCentre(ci + 1, cj));
    EXPECT_EQ(m_game->getSelectedPuyo(), nullptr) << "the next touch only clears the lost choice";
    tap(cellCentre(ci + 1, cj));
    EXPECT_EQ(m_game->getSelectedPuyo(), m_game->getPuyoManager()->getObject(ci + 1, cj));
}

struct LostChoiceRow {
    const char* reason;
    int specialKind;       // given to the gem touched after the loss; 0: plain
    bool touchBesideFirst; // a touch that misses the board comes first
};
void PrintTo(const LostChoiceRow& row, std::ostream* os) {
    *os << row.reason;
}

class GameSceneLostChoiceTest : public GameSceneTest,
                                public testing::WithParamInterface<LostChoiceRow> {};

// After a chosen gem has broken, the first touch on the board may only clear the lost choice. For
// a special gem this matters most, since a tap would otherwise fire it at once.
TEST_P(GameSceneLostChoiceTest, TheBoardTouchAfterTheLossOnlyClearsIt) {
    const LostChoiceRow& row = GetParam();
    startPlaying(4);
    int ci = 0;
    int cj = 0;
    ASSERT_TRUE(findSwappableCell(ci, cj));
    tap(cellCentre(ci, cj));
    m_game->getPuyoManager()->getObject(ci, cj)->combine();
    waitForRest();
    if (m_game->isItemHelpUp())
        tap({5, 5});
    ASSERT_EQ(m_game->getSelectedPuyo(), nullptr);
    // Fetched after the board has come to rest, because the refill may have put another gem into
    // this cell.
    Puyo* touched = m_game->getPuyoManager()->getObject(ci + 1, cj);
    ASSERT_NE(touched, nullptr);
    touched->setSpecialKind(row.specialKind);
    // The point lies below the lowest row, whose centres are at y = 137. Such a touch must leave
    // the clearing for the next one that meets the board.
    if (row.touchBesideFirst)
        tap({Util::POINT_CENTER.x, 20});

    const float time = m_game->getTimeRemaining();
    tap(cellCentre(ci + 1, cj));
    EXPECT_EQ(m_game->getSelectedPuyo(), nullptr);
    EXPECT_FALSE(touched->isBreaking()) << "a special gem must not fire";
    EXPECT_EQ(soundCount("playEff sounds/S232-21.mp3"), 0);
    // No frame has run since the time was read, so any difference would come from the gem.
    EXPECT_FLOAT_EQ(m_game->getTimeRemaining(), time);

    tap(cellCentre(ci + 1, cj));
    if (row.specialKind == 0)
        EXPECT_EQ(m_game->getSelectedPuyo(), touched) << "the touch after that acts again";
    else
        EXPECT_TRUE(touched->isBreaking()) << "the touch after that fires the gem";
}

INSTANTIATE_TEST_SUITE_P(
    Touches, GameSceneLostChoiceTest,
    testing::Values(LostChoiceRow{"a line gem is not fired", 23, false},
                    LostChoiceRow{"a time gem gives no time", 21, false},
                    LostChoiceRow{"a touch beside the board does not use up the clearing", 0,
                                  true}));

TEST_F(GameSceneTest, MultiGemTapFiresFortyAttackSpritesThatCleanUpAfterThemselves) {
    startPlaying(4);
    int ci = 0;
    int cj = 0;
    ASSERT_TRUE(findSwappableCell(ci, cj));
    Puyo* gem = m_game->getPuyoManager()->getObject(ci, cj);
    gem->setSpecialKind(20);
    tap(cellCentre(ci, cj));
    EXPECT_EQ(m_game->getEffectNodeCount(), 40u);
    EXPECT_EQ(m_game->getBoss()->getState(), Boss::State::Chain);
    EXPECT_GT(gem->breakTimer, 0.0f);
    EXPECT_EQ(m_game->getSelectedPuyo(), nullptr);
    runFrames(kSecond);
    // The attack takes 66 frames: after 60 all 40 sprites are still there, and after 75 all are
    // gone.
    EXPECT_EQ(m_game->getEffectNodeCount(), 40u) << "the 1.1 s attack is still running";
    runFrames(kSecond / 4);
    EXPECT_EQ(m_game->getEffectNodeCount(), 0u);
}

// --- item help -----------------------------------------------------------------

// Which inputs play takes in each state: board touches, ends of touches and
// buttons, as "1" or "0" in that order.
TEST_F(GameSceneTest, InputsTakenFollowTheStateOfPlay) {
    // One character for each input, so a whole state can be compared as a single string.
    const auto taken = [this] {
        std::string answer;
        for (const auto input :
             {GameScene::Input::BoardTouch, GameScene::Input::TouchEnd, GameScene::Input::Button})
            answer += m_game->acceptsInput(input) ? '1' : '0';
        return answer;
    };
    startStage(1);
    runFrames(kSecond);
    // The middle character, for ends of touches, is left open before the start; only the two
    // inputs that must be refused are checked.
    EXPECT_EQ(taken()[0], '0') << "before the start";
    EXPECT_EQ(taken()[2], '0') << "before the start";

    m_game->btnCallBack(m_game->getStartButton());
    runFrames(kSecond);
    waitForRest();
    ASSERT_TRUE(m_game->isShortHelpUp());
    EXPECT_EQ(taken(), "011") << "under the short help";
    tap({5, 5});
    EXPECT_EQ(taken(), "111") << "playing";

    m_game->showItemHelp(3);
    runFrames(1);
    ASSERT_TRUE(m_game->isItemHelpUp());
    EXPECT_EQ(taken(), "011") << "under an item help";
    tap({5, 5});

    m_game->runPause();
    EXPECT_EQ(taken(), "000") << "paused";
    m_game->getPauseMenu()->btnCallback(m_game->getPauseMenu()->getResumeButton());
    // Closing the menu does not give the inputs back by itself. The next frame does, so a touch in
    // between is still refused.
    EXPECT_EQ(taken(), "000") << "resumed, until the next frame shows the gems";
    runFrames(1);
    EXPECT_EQ(taken(), "111") << "resumed";

    m_game->abandonPlay();
    EXPECT_EQ(taken(), "000") << "being left";
}

TEST_F(GameSceneTest, ItemHelpShowsOncePerKindAndHoldsOnlyTheBoard) {
    startPlaying(4);
    m_game->showItemHelp(3);
    // showItemHelp only asks for the help; the picture comes up with the next frame.
    runFrames(1);
    ASSERT_TRUE(m_game->isItemHelpUp());
    EXPECT_FALSE(m_game->acceptsInput(GameScene::Input::BoardTouch));
    // Stored as soon as the help is shown, not when it is dismissed.
    EXPECT_EQ(UserEncryptionUtil::get("KEY_ITEM_HELP_SHOW_HORIZONTAL", 0), 1);

    const float before = m_game->getTimeRemaining();
    runFrames(kSecond);
    EXPECT_NEAR(m_game->getTimeRemaining(), before - 1.0f, 1e-3) << "the clock keeps running";
    EXPECT_FALSE(m_game->isSuspended());

    // The tap meets a gem on purpose: its start is refused under the help and its end takes the
    // help away, so nothing may be chosen.
    tap(cellCentre(3, 3));
    EXPECT_FALSE(m_game->isItemHelpUp());
    EXPECT_EQ(m_game->getSelectedPuyo(), nullptr) << "the dismissing touch chose nothing";
    EXPECT_TRUE(m_game->acceptsInput(GameScene::Input::BoardTouch));

    m_game->showItemHelp(3);
    runFrames(2);
    EXPECT_FALSE(m_game->isItemHelpUp()) << "seen before";
}

TEST_F(GameSceneTest, ItemHelpSeenInAnEarlierPlayDoesNotHoldBackAnother) {
    UserEncryptionUtil::set("KEY_ITEM_HELP_SHOW_TIME", 1);
    startPlaying(4);
    // Kinds 0 and 5 name no help and cost no frame. One waiting request is then looked at per
    // frame: kind 1 was seen before and is dropped in the first, and kind 2 is shown in the
    // second.
    m_game->showItemHelp(0);
    m_game->showItemHelp(5);
    m_game->showItemHelp(1);
    m_game->showItemHelp(2);
    runFrames(1);
    EXPECT_FALSE(m_game->isItemHelpUp()) << "kind 1 was looked at and dropped";
    runFrames(1);
    ASSERT_TRUE(m_game->isItemHelpUp());
    EXPECT_EQ(UserEncryptionUtil::get("KEY_ITEM_HELP_SHOW_MULTI", 0), 1);
    EXPECT_FALSE(hasStoredKey("KEY_ITEM_HELP_SHOW_HORIZONTAL"));
}

// --- reshuffle ---------------------------------------------------------------

TEST_F(GameSceneTest, NoMoreMovesFlashesThePictureAndPausesTheRefill) {
    startPlaying(4);
    // Raises the chain count to 1, so that the 0 checked below can only come from doNoMore.
    m_game->doCombineCalculation(3, true, 1);
    m_game->doNoMore();
    EXPECT_EQ(m_game->getChainCount(), 0);
    EXPECT_FLOAT_EQ(m_game->getPuyoManager()->getRefillDelay(), 1.0f);
    EXPECT_EQ(m_game->getNoMoreSprite()->getOpacity(), 255);
    EXPECT_EQ(soundCount("playEff sounds/S071-0806.mp3"), 1);
    // The picture stays fully opaque for the first 59 frames and has faded out completely by frame
    // 67.
    runFrames(kSecond - 1);
    EXPECT_EQ(m_game->getNoMoreSprite()->getOpacity(), 255);
    runFrames(8);
    EXPECT_EQ(m_game->getNoMoreSprite()->getOpacity(), 0);
}

// --- building, registration and teardown -------------------------------------

struct StageRow {
    const char* reason;
    int stored;
    int played;
};

void PrintTo(const StageRow& row, std::ostream* os) {
    *os << row.reason;
}

class GameSceneStageTest : public GameSceneTest, public testing::WithParamInterface<StageRow> {};

// A stored number outside 1 to 80 is played as stage 1, not as the nearest valid stage: 81 gives
// 1, not 80.
TEST_P(GameSceneStageTest, StoredStageIsPlayedWithinOneToEighty) {
    const StageRow& row = GetParam();
    startStage(row.stored);
    EXPECT_EQ(m_game->getLevel(), row.played);
    EXPECT_TRUE(logged("myLevel:" + std::to_string(row.played)));
    EXPECT_TRUE(logged("ingggg"));
}

INSTANTIATE_TEST_SUITE_P(Stages, GameSceneStageTest,
                         testing::Values(StageRow{"first stage", 1, 1},
                                         StageRow{"last stage", 80, 80},
                                         StageRow{"zero is no stage", 0, 1},
                                         StageRow{"past the last stage", 81, 1},
                                         StageRow{"negative", -5, 1}));

TEST_F(GameSceneTest, LaterStagesStartAfterHalfASecond) {
    startStage(2);
    EXPECT_FALSE(m_game->isWaitingForStart());
    // Half a second is 30 frames, so the two looks, after 29 and after 31, close in on it from
    // both sides.
    runFrames(29);
    EXPECT_FALSE(m_game->isStarted());
    runFrames(2);
    EXPECT_TRUE(m_game->isStarted());
    EXPECT_EQ(soundCount("playBGM " + std::string(GameScene::bgmFileFor(m_game->getBgmChoice()))),
              1);
}

TEST_F(GameSceneTest, FirstStageWaitsForTheStartButton) {
    startStage(1);
    runFrames(2 * kSecond);
    EXPECT_TRUE(m_game->isWaitingForStart());
    EXPECT_FALSE(m_game->isStarted());
    // The clock has not lost even one frame in two seconds of waiting.
    EXPECT_FLOAT_EQ(m_game->getTimeRemaining(), 300.0f);
}

TEST_F(GameSceneTest, RegistrationEndsWithTheScene) {
    startStage(4);
    EXPECT_EQ(GameScene::getInstance(), m_game);
    // Cleared before the reset, which destroys the scene. TearDown resets the director once more,
    // so a reset with no scene left has to work.
    m_game = nullptr;
    engine::Director::reset();
    EXPECT_EQ(GameScene::getInstance(), nullptr);
}

} // namespace
