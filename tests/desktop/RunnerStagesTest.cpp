// Whole attempts by the built-in player, through the real runner: every stage
// ends in a result with its progress saved, and a default run walks from the
// splash to a game by scripted taps.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "RunnerProcess.hpp"
#include "desktop/window/PlaceholderArt.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/TextureCache.hpp"
#include "engine/View.hpp"
#include "progress/StageMapScene.hpp"
#include "shell/TitleScene.hpp"
#include "shell/Util.hpp"

namespace {

using runner_test::Outcome;

// Runs the runner from its command line and judges it by the events it traces to standard output.
// The parameterised test lets the built-in player finish one stage per case, then checks the
// result event against the store events seen along the way. The flow test first lays out the title
// and the map inside the test's own process, through the shared director and texture cache, to
// learn where to tap. It then feeds those points to a separate run as a script and compares the
// scenes that run entered.
class RunnerStageTest : public runner_test::RunnerProcessFixture,
                        public testing::WithParamInterface<int> {};

TEST_P(RunnerStageTest, AutoplayEndsInAResultWithProgressSaved) {
    const int stage = GetParam();
    const Outcome o =
        run({"--headless", "--start", "game", "--stage", std::to_string(stage), "--seed", "1",
             "--epoch", "0", "--autoplay", "--exit-on-result", "--trace", "-"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto events = lines(o.out);
    // Stays empty when no result event comes, so a missing result fails by name below instead of
    // reading a null value.
    std::optional<nlohmann::json> result;
    std::set<std::string> stored;
    for (const auto& e : events) {
        if (e["event"] == "result")
            result = e;
        if (e["event"] == "store")
            stored.insert(e["key"].get<std::string>());
    }
    ASSERT_TRUE(result) << "stage " << stage << " ended without a result";
    EXPECT_EQ((*result)["stage"], stage);
    const std::string n = std::to_string(stage);
    EXPECT_TRUE(stored.count("KEY_STAGE_SCORE" + n));
    EXPECT_TRUE(stored.count("KEY_GAME_PLAY_TIME"));
    // Either outcome passes: the player need not win, but what was saved must fit how the attempt
    // ended.
    if ((*result)["outcome"] == "clear") {
        EXPECT_GE((*result)["stars"].get<int>(), 1);
        EXPECT_TRUE(stored.count("KEY_GAME_TIME_REMAINING"));
        EXPECT_TRUE(stored.count("KEY_STAGE_STATUS" + n));
        EXPECT_TRUE(stored.count("KEY_GAME_STARS_GOT" + n));
    } else {
        EXPECT_EQ((*result)["outcome"], "timeup");
        EXPECT_EQ((*result)["stars"], 0);
        EXPECT_EQ((*result)["timeLeft"], 0);
    }
    // The trace has to be closed by its end event, so a run that stops right after the result is
    // not enough.
    EXPECT_EQ(events.back()["event"], "end");
}

// Range leaves its upper bound out, so this makes 80 tests, for stages 1 to 80.
INSTANTIATE_TEST_SUITE_P(EveryStage, RunnerStageTest, testing::Range(1, 81));

// Where the title's start button and the first marker of a fresh map are, as
// the game lays them out for a 640 × 960 frame with placeholder art.
struct FlowPoints {
    engine::Vec2 start;
    engine::Vec2 firstMarker;
};

FlowPoints layoutPoints(const std::filesystem::path& dataDir) {
    PlaceholderArt art;
    auto* director = engine::Director::getInstance();
    director->getView()->setFrameSize(640, 960);
    director->getView()->setDesignResolutionSize(640, 960, engine::ResolutionPolicy::FixedWidth);
    engine::TextureCache::getInstance()->setPlaceholderProvider(&art);
    // The caller passes a directory of its own, so the map found here has no earlier progress and
    // opens fresh.
    engine::FileUtils::getInstance()->setWritablePath(dataDir.string());
    Util::init();
    FlowPoints points;
    director->runWithScene(TitleScene::createScene());
    director->mainLoop(1 / 60.f);
    points.start = TitleScene::getInstance()->getStartButtonPosition();
    director->replaceScene(StageMapScene::createScene());
    // The map settles on the current stage in its first frames.
    for (int frame = 0; frame < 30; ++frame)
        director->mainLoop(1 / 60.f);
    points.firstMarker = StageMapScene::getInstance()->getMarkerWorldPosition(1);
    engine::Director::reset();
    engine::KeyValueStore::destroyInstance();
    // The cache holds a plain pointer to the local art, which dies on return, so it is cleared
    // here.
    engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
    return points;
}

using RunnerFlowTest = runner_test::RunnerProcessFixture;

TEST_F(RunnerFlowTest, SplashTitleMapAndGameByScriptedTaps) {
    const FlowPoints p = layoutPoints(m_dir / "probe");
    std::ostringstream script;
    // The title arrives after the splash's 3 seconds and its fade.
    script << "230 tap " << p.start.x << ' ' << p.start.y << '\n'
           << "300 tap " << p.firstMarker.x << ' ' << p.firstMarker.y << '\n'
           << "400 dump\n";
    // No start scene is named, so the run begins at the splash. At 60 frames a second its 3
    // seconds take 180 frames, which leaves 50 for the fade before the tap at 230; the dump at 400
    // comes before the run stops at 420.
    const Outcome o = run({"--headless", "--seed", "1", "--epoch", "0", "--frames", "420",
                           "--trace", "-", "--script", "-"},
                          script.str());
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> scenes;
    std::string dumped;
    for (const auto& e : lines(o.out)) {
        if (e["event"] == "scene")
            scenes.push_back(e["name"]);
        if (e["event"] == "state")
            dumped = e["scene"];
    }
    const std::vector<std::string> expected = {"SplashScene", "TitleScene", "StageMapScene",
                                               "GameScene"};
    // The whole list is compared, so a scene entered twice or out of turn fails as well as a
    // missing one.
    EXPECT_EQ(scenes, expected);
    EXPECT_EQ(dumped, "GameScene");
}

} // namespace
