/*
 * Drives the Director through scene changes and checks in which frame each one happens. A test
 * sets the first scene with runWithScene, asks for another with replaceScene, runs frames, then
 * looks at the running scene, at the "scene" trace events and at a journal. PlayScreen writes its
 * enter, exit, touch and deletion into that journal, so the order of these calls can be compared
 * as a list. The last tests cover what a reset clears and how the pinned clock follows game time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneTestSupport.hpp"
#include "engine/Clock.hpp"
#include "engine/Layer.hpp"
#include "engine/TransitionFade.hpp"
#include "engine/View.hpp"
#include "tests/support/TraceCapture.hpp"

// Screens are named after their layer class.
class TitleScreen : public engine::Layer {};
// Like TitleScreen, it stands outside the unnamed namespace, and the tests expect the bare class
// name as the screen name. It keeps a reference to the journal and writes to it even from its
// destructor, so the journal must outlive the layer.
class PlayScreen : public engine::Layer {
public:
    explicit PlayScreen(std::vector<std::string>& journal) : m_journal(journal) {
        setTouchMode(engine::TouchMode::OneByOne);
        setTouchEnabled(true);
    }
    ~PlayScreen() override { m_journal.push_back("play deleted"); }
    void onEnter() override {
        m_journal.push_back("play enter");
        Layer::onEnter();
    }
    void onExit() override {
        m_journal.push_back("play exit");
        Layer::onExit();
    }
    bool onTouchBegan(engine::Touch*) override {
        m_journal.push_back("play touch");
        return true;
    }

private:
    std::vector<std::string>& m_journal;
};

namespace {

using engine::makeRef;
using engine::RefPtr;
using engine::Scene;

class DirectorTest : public scenetest::SceneFixture {
protected:
    template <class L, class... Args> static RefPtr<Scene> sceneWith(Args&&... args) {
        auto scene = Scene::create();
        auto layer = makeRef<L>(std::forward<Args>(args)...);
        // A plain node comes first, so the layer is child 1. The screen name therefore has to come
        // from a search for a layer and not from the first child, and child 0 is free for tests
        // that need a node to schedule on.
        scene->addChild(engine::Node::create());
        scene->addChild(layer);
        return scene;
    }
    std::vector<std::string> m_journal;
};

TEST_F(DirectorTest, ScreenNameIsTheFirstLayerClass) {
    EXPECT_EQ(sceneWith<TitleScreen>()->getScreenName(), "TitleScreen");
    EXPECT_EQ(Scene::create()->getScreenName(), "Scene");
    // A fade answers with the name of the scene it leads to, not with its own class.
    EXPECT_EQ(engine::TransitionFade::create(0.3f, sceneWith<TitleScreen>())->getScreenName(),
              "TitleScreen");
}

TEST_F(DirectorTest, ReplaceSceneTakesEffectAtTheEndOfTheFrame) {
    testsupport::TraceCapture trace;
    director().runWithScene(sceneWith<TitleScreen>());
    // The first scene is set and traced at once, before any frame has run.
    ASSERT_EQ(trace.eventLines("scene").size(), 1u);
    EXPECT_NE(trace.eventLines("scene")[0].find(R"("name":"TitleScreen")"), std::string::npos);

    // This reference keeps the old scene alive after the change, so that its state can be checked
    // further down.
    RefPtr<Scene> old = retainRef(director().getRunningScene());
    RefPtr<Scene> next = sceneWith<PlayScreen>(m_journal);
    old->getChildren()[0]->scheduleOnce(
        [&](float) {
            director().replaceScene(next);
            m_journal.push_back("asked");
            // Still the old scene while the callback runs: code that asks for a change can finish
            // its work before its own scene is exited.
            EXPECT_EQ(director().getRunningScene(), old.get());
        },
        "go", 0.1f);
    runFrames(7);
    EXPECT_EQ(m_journal, (std::vector<std::string>{"asked", "play enter"}));
    EXPECT_EQ(director().getRunningScene(), next.get());
    EXPECT_FALSE(old->isRunning());
    EXPECT_EQ(trace.eventLines("scene").size(), 2u);
    // The old scene was cleaned up: its timed call is gone.
    EXPECT_EQ(old->getChildren()[0]->getReferenceCount(), 1);
}

TEST_F(DirectorTest, FadeEntersHalfWayAndFinishesAfterPointThreeSeconds) {
    testsupport::TraceCapture trace;
    director().runWithScene(sceneWith<TitleScreen>());
    Scene* out = director().getRunningScene();
    std::vector<std::string> outJournal;
    {
        // The inner block ends this reference, so the new scene then lives through the fade alone.
        RefPtr<Scene> in = sceneWith<PlayScreen>(m_journal);
        director().replaceScene(engine::TransitionFade::create(0.3f, in));
    }
    runFrames(1); // frame 0: the fade starts at its end
    auto* fade = dynamic_cast<engine::TransitionFade*>(director().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->getOutScene(), out);
    EXPECT_TRUE(out->isRunning());

    runFrames(8); // frames 1 … 8: still darkening
    EXPECT_FALSE(fade->isShowingInScene());
    EXPECT_TRUE(m_journal.empty());
    // After 8 frames the darkening half of 0.15 s is 8/9 done, and 255 × 8/9 is about 227.
    EXPECT_GT(fade->getFadeOpacity(), 200);

    runFrames(1); // frame 9 = 0.15 s: the new scene enters
    EXPECT_TRUE(fade->isShowingInScene());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"play enter"}));
    EXPECT_EQ(fade->getFadeOpacity(), 255);

    // Input during the fade goes nowhere.
    director().dispatchTouches(engine::TouchPhase::Began, {{0, {10, 10}}});
    // The journal still holds just "play enter": the new scene has entered, but its layer hears no
    // touch until the fade is over.
    EXPECT_EQ(m_journal.size(), 1u);

    runFrames(8); // frames 10 … 17
    EXPECT_EQ(director().getRunningScene(), fade);
    runFrames(1); // frame 18 = 0.3 s
    Scene* now = director().getRunningScene();
    EXPECT_NE(dynamic_cast<PlayScreen*>(now->getChildren()[1].get()), nullptr);
    const auto scenes = trace.eventLines("scene");
    // Two events for title, fade and play: the fade itself is not reported as a scene, and the
    // second event carries the name of the screen it leads to.
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_NE(scenes[1].find(R"("name":"PlayScreen")"), std::string::npos);

    director().dispatchTouches(engine::TouchPhase::Began, {{1, {10, 10}}});
    EXPECT_EQ(m_journal.back(), "play touch");
}

TEST_F(DirectorTest, ReplacedSceneIsExitedAndReleased) {
    director().runWithScene(sceneWith<PlayScreen>(m_journal));
    director().replaceScene(engine::TransitionFade::create(0.3f, sceneWith<TitleScreen>()));
    runFrames(19);
    // No reference to the first scene is held here, so "play deleted" shows that the director and
    // the fade both let it go. The exit comes before the deletion.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"play enter", "play exit", "play deleted"}));
}

TEST_F(DirectorTest, ChangeAskedDuringAFadeWaitsForItsEnd) {
    director().runWithScene(sceneWith<TitleScreen>());
    director().replaceScene(engine::TransitionFade::create(0.3f, Scene::create()));
    runFrames(5);
    // Asked after frames 0 to 4, in the middle of the darkening half. The fade is neither cut
    // short nor started again.
    RefPtr<Scene> last = sceneWith<PlayScreen>(m_journal);
    director().replaceScene(last);
    runFrames(14); // the fade ends in frame 18, and the queued change with it
    EXPECT_EQ(director().getRunningScene(), last.get());
    EXPECT_EQ(m_journal, (std::vector<std::string>{"play enter"}));
}

TEST_F(DirectorTest, ResetDropsScenesCountersAndTheView) {
    director().getView()->setFrameSize(720, 1280);
    director().runWithScene(sceneWith<PlayScreen>(m_journal));
    runFrames(5);
    // The running scene has to be exited before it is released, which the journal below checks,
    // and the view goes back from 720 × 1280 to 640 × 960.
    engine::Director::reset();
    EXPECT_EQ(director().getRunningScene(), nullptr);
    EXPECT_EQ(director().getTotalFrames(), 0u);
    EXPECT_EQ(director().getElapsedTime(), 0.0);
    EXPECT_EQ(director().getView()->getFrameSize(), engine::Size(640, 960));
    EXPECT_EQ(m_journal, (std::vector<std::string>{"play enter", "play exit", "play deleted"}));
}

TEST_F(DirectorTest, PinnedClockAdvancesWithWholeSecondsOfGameTime) {
    engine::Clock::setEpoch(1'000'000);
    // 59 frames are 59/60 s, not yet a whole second, so the clock stands still; the 60th frame
    // moves it on by one. No scene is needed for time to pass.
    runFrames(59);
    EXPECT_EQ(engine::Clock::now(), 1'000'000);
    runFrames(1);
    EXPECT_EQ(engine::Clock::now(), 1'000'001);
    EXPECT_TRUE(engine::Clock::isPinned());
    // Without an epoch the clock no longer follows game time. The pin is static state, so leaving
    // it set would carry over into later tests.
    engine::Clock::setEpoch(std::nullopt);
    EXPECT_FALSE(engine::Clock::isPinned());
    EXPECT_GT(engine::Clock::now(), 1'600'000'000);
}

} // namespace
