/*
 * Sends a launched application to the background and back and compares the sound operations, the
 * loop's pause state, the host calls and the myDidEnterBackground flag. What the return does
 * depends on the screen: the title and the map restart their music, the help screen does nothing,
 * a running play is paused with its sound stopped, and a play already suspended gets its sound
 * back. Each test launches into one scene, then calls background() and foreground() in that order.
 * Both clear the trace first, so what they return belongs to that half of the trip alone.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "app/AppMain.hpp"
#include "app/HelpScene.hpp"
#include "app/TitleScene.hpp"
#include "engine/Director.hpp"
#include "engine/KeyValueStore.hpp"
#include "play/GameScene.hpp"
#include "play/PauseMenu.hpp"
#include "play/PuyoManager.hpp"
#include "progress/StageMapScene.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Game.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/play/BoardSteps.hpp"

namespace {

using Ops = std::vector<std::string>;

class LifecycleTest : public shelltest::ShellFixture {
protected:
    void launchInto(AppMain::SceneFactory start) {
        launch(640, 960, std::move(start));
        frames(2);
    }

    // A play of stage 2, which starts by itself after half a second.
    GameScene& startPlay() {
        // The stage is stored before the launch because the game scene is built during it.
        UserEncryptionUtil::setIntegerForKey(engine::KeyValueStore::getInstance(),
                                             "KEY_SELECTED_STAGE", "KEY_SELECTED_STAGE", 2);
        launchInto([] { return GameScene::createScene(); });
        seconds(1);
        GameScene* play = GameScene::getInstance();
        EXPECT_NE(play, nullptr);
        EXPECT_TRUE(play->isStarted());
        return *play;
    }

    // Runs frames until `done` holds, for at most `limit` frames.
    bool runUntil(const std::function<bool()>& done, int limit = 1200) {
        // The condition is asked before each frame, so one that already holds runs no frame. The
        // default limit of 1200 frames is 20 seconds at 60 frames a second.
        for (int i = 0; i < limit && !done(); ++i)
            frames(1);
        // Asked once more, so a condition met by the very last frame still counts.
        return done();
    }

    Ops background() {
        clearTrace();
        app->applicationDidEnterBackground();
        return soundOps();
    }
    Ops foreground() {
        clearTrace();
        app->applicationWillEnterForeground();
        return soundOps();
    }
};

// The order inside these lists matters: effects come before music, and the tests compare whole
// lists, so an extra operation fails them as well.
const Ops kPaused = {"pauseEffects", "pauseBGM"};
const Ops kStopped = {"stopEffects", "stopBGM"};
const Ops kResumed = {"resumeEffects", "resumeBGM"};
const Ops kMenuMusic = {"playBGM sounds/V708-08.mp3"};

TEST_F(LifecycleTest, EveryTripPausesTheLoopAndTellsTheHost) {
    launchInto([] { return TitleScene::createScene(); });
    auto* director = engine::Director::getInstance();

    background();
    EXPECT_TRUE(director->isPaused());
    EXPECT_EQ(hostCalls("stopAidSDKLoading").size(), 1u);

    foreground();
    EXPECT_FALSE(director->isPaused());
    // foreground() cleared the trace, so this line was logged on the return and not on the way
    // out.
    EXPECT_TRUE(logged("myDidEnterBackground:0"));
    const Ops methods = hostMethods();
    ASSERT_FALSE(methods.empty());
    EXPECT_EQ(methods.back(), "startAidSDKLoading");
}

TEST_F(LifecycleTest, TitleRestartsTheMenuMusic) {
    launchInto([] { return TitleScene::createScene(); });
    EXPECT_EQ(background(), kPaused);
    EXPECT_EQ(app->game->myDidEnterBackground, 0);
    EXPECT_EQ(foreground(), kMenuMusic);
}

TEST_F(LifecycleTest, StageMapRestartsTheMenuMusic) {
    launchInto([] { return StageMapScene::createScene(); });
    EXPECT_EQ(background(), kPaused);
    EXPECT_EQ(app->game->myDidEnterBackground, 0);
    EXPECT_EQ(foreground(), kMenuMusic);
}

TEST_F(LifecycleTest, HelpScreenLeavesTheMusicPausedUntilTheTitle) {
    launchInto([] { return TitleScene::createScene(); });
    TitleScene::getInstance()->helpBtnCallback(nullptr);
    seconds(1);
    // The title must be gone before the trip; while it was still registered, the return could be
    // taken for a return to the title.
    ASSERT_EQ(TitleScene::getInstance(), nullptr);
    ASSERT_EQ(runningScreen(), "HelpScene");

    EXPECT_EQ(background(), kPaused);
    EXPECT_EQ(app->game->myDidEnterBackground, 0);
    EXPECT_EQ(foreground(), Ops{});
    EXPECT_TRUE(logged("myDidEnterBackground:0"));
}

TEST_F(LifecycleTest, RunningPlayIsPausedAndItsMusicStopped) {
    GameScene& play = startPlay();
    EXPECT_EQ(background(), kPaused);
    EXPECT_EQ(app->game->myDidEnterBackground, 1);

    const Ops ops = foreground();
    ASSERT_GE(ops.size(), 2u);
    // Only the first two operations are fixed. Others may follow them, as long as none begins with
    // "resume" or "play".
    EXPECT_EQ(Ops(ops.begin(), ops.begin() + 2), kStopped);
    EXPECT_TRUE(std::none_of(ops.begin(), ops.end(), [](const std::string& op) {
        return op.rfind("resume", 0) == 0 || op.rfind("play", 0) == 0;
    })) << "the music stays stopped until the pause menu closes";
    EXPECT_TRUE(logged("myDidEnterBackground:1"));
    EXPECT_TRUE(play.getPauseMenu()->getPauseFlag());
    EXPECT_TRUE(play.isSuspended());
    // The pause menu consumes the flag when it closes, not before.
    EXPECT_EQ(app->game->myDidEnterBackground, 1);
}

TEST_F(LifecycleTest, PausedPlayGetsItsSoundBack) {
    GameScene& play = startPlay();
    play.runPause();
    frames(1);
    EXPECT_EQ(background(), kPaused);
    // The flag is 1 just as for a running play. What differs on the return is that this play is
    // already suspended, so its sound is resumed and not stopped.
    EXPECT_EQ(app->game->myDidEnterBackground, 1);
    EXPECT_EQ(foreground(), kResumed);
    EXPECT_TRUE(play.getPauseMenu()->getPauseFlag());
}

TEST_F(LifecycleTest, PlayWithItsHelpPictureUpGetsItsSoundBack) {
    GameScene& play = startPlay();
    play.btnCallBack(play.getHelpButton());
    frames(1);
    ASSERT_TRUE(play.isSuspended());
    background();
    EXPECT_EQ(foreground(), kResumed);
    // The help picture suspends the play without the pause menu, and the return must not open that
    // menu on top of it.
    EXPECT_FALSE(play.getPauseMenu()->getPauseFlag());
}

TEST_F(LifecycleTest, TimedUpPlayStopsTheSoundWithoutAPauseMenu) {
    GameScene& play = startPlay();
    play.addTime(-400);
    // The time-up sequence begins in a later frame, so frames run until the play reports it; the
    // trip has to start after that point.
    ASSERT_TRUE(runUntil([&] { return play.isTimeUpStarted(); }));
    EXPECT_EQ(background(), kPaused);
    EXPECT_EQ(app->game->myDidEnterBackground, 1);
    EXPECT_EQ(foreground(), kStopped);
    EXPECT_FALSE(play.getPauseMenu()->getPauseFlag());
}

TEST_F(LifecycleTest, ClearedPlayStopsTheSoundWithoutAPauseMenu) {
    GameScene& play = startPlay();
    // Clearing the board only prepares the end of the stage. The play notices it while frames run.
    puyotest::cleanEveryPanel(*play.getPuyoManager());
    ASSERT_TRUE(runUntil([&] { return play.isClearStarted(); }));
    background();
    EXPECT_EQ(foreground(), kStopped);
    EXPECT_FALSE(play.getPauseMenu()->getPauseFlag());
}

TEST_F(LifecycleTest, FlagIsRecomputedOnEveryTrip) {
    GameScene& play = startPlay();
    background();
    foreground(); // the pause menu is up now
    // The first return opened the pause menu, which suspended the play. The same trip now ends in
    // a resume where it ended in a stop before.
    EXPECT_EQ(background(), kPaused);
    EXPECT_EQ(app->game->myDidEnterBackground, 1);
    EXPECT_EQ(foreground(), kResumed) << "the second return finds the play suspended";
    EXPECT_TRUE(play.getPauseMenu()->getPauseFlag());
}

TEST_F(LifecycleTest, SoundOffTouchesNoSound) {
    struct Row {
        const char* reason;
        AppMain::SceneFactory start;
    };
    const std::vector<Row> rows = {
        {"title", [] { return TitleScene::createScene(); }},
        {"stage map", [] { return StageMapScene::createScene(); }},
        {"help", [] { return HelpScene::createScene(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Saved again for each row and before the launch, so the scene already starts with the
        // sound off.
        AudioManager::saveSoundSettings(false);
        launchInto(row.start);
        EXPECT_EQ(background(), Ops{});
        EXPECT_EQ(foreground(), Ops{});
        // Each row needs an application of its own. The scenes go first and the application after
        // them, the same order as in the fixture's TearDown.
        engine::Director::reset();
        app.reset();
    }
}

TEST_F(LifecycleTest, SoundOffPlayIsStillPaused) {
    AudioManager::saveSoundSettings(false);
    GameScene& play = startPlay();
    EXPECT_EQ(background(), Ops{});
    EXPECT_EQ(foreground(), Ops{});
    // Turning the sound off silences the trip but must not skip the pause itself.
    EXPECT_TRUE(play.getPauseMenu()->getPauseFlag());
}

} // namespace
