/*
 * Drives ScreenNavigator against the real Director: a test registers scene factories, calls show
 * and steps the main loop by hand until the fade is over. The Director and the factories are
 * static state, so the fixture resets both around each test and starts from a scene of its own.
 * Outcomes are read from the running scene, the number of scenes built and the captured log.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Director.hpp"
#include "engine/Layer.hpp"
#include "engine/Scene.hpp"
#include "engine/TransitionFade.hpp"
#include "screen/ScreenNavigator.hpp"
#include "tests/support/LogCapture.hpp"

namespace {

using Screen = ScreenNavigator::Screen;

class ScreenNavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::reset();
        m_first = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(m_first);
        frames(1);
    }
    // The factories go first: those made by counting() hold a pointer to this fixture and must not
    // stay registered after it is destroyed.
    void TearDown() override {
        ScreenNavigator::clearFactories();
        engine::Director::reset();
    }

    // Steps a fixed 1/60 s per frame instead of real time, so 20 frames are about 0.33 s, just
    // more than the 0.3 s fade.
    static void frames(int count) {
        for (int i = 0; i < count; ++i)
            engine::Director::getInstance()->mainLoop(1 / 60.f);
    }
    static engine::Scene* running() { return engine::Director::getInstance()->getRunningScene(); }

    // A factory that counts its scenes and keeps the last one.
    ScreenNavigator::Factory counting() {
        return [this]() -> engine::RefPtr<engine::Scene> {
            ++m_built;
            m_last = engine::Scene::create();
            return m_last;
        };
    }

    // Holding a reference keeps the scene alive, so comparing its address with the running scene
    // stays meaningful.
    engine::RefPtr<engine::Scene> m_first;
    engine::RefPtr<engine::Scene> m_last;
    int m_built = 0;
    testsupport::LogCapture m_logs;
};

TEST_F(ScreenNavigatorTest, FadesToAFreshSceneOfTheScreenInAThirdOfASecond) {
    ScreenNavigator::setFactory(Screen::StageMap, counting());
    ASSERT_TRUE(ScreenNavigator::show(Screen::StageMap));
    // The factory runs inside show itself, before any frame; only the change of scene waits for
    // the main loop.
    EXPECT_EQ(m_built, 1);
    frames(1);
    const auto* fade = dynamic_cast<engine::TransitionFade*>(running());
    ASSERT_NE(fade, nullptr) << "the change goes through the fade";
    EXPECT_FLOAT_EQ(fade->getDuration(), 0.3f);
    EXPECT_EQ(fade->getInScene(), m_last.get());
    frames(20);
    EXPECT_EQ(running(), m_last.get());

    // Used for its address only, as the scene may be gone after the second visit. The new scene is
    // created while m_last still holds the old one, so the two addresses must differ.
    const engine::Scene* before = m_last.get();
    ASSERT_TRUE(ScreenNavigator::show(Screen::StageMap));
    frames(20);
    EXPECT_EQ(m_built, 2);
    EXPECT_NE(running(), before) << "every visit builds the screen anew";
    EXPECT_EQ(running(), m_last.get());
    EXPECT_EQ(m_logs.size(), 0u);
}

TEST_F(ScreenNavigatorTest, EachScreenHasItsOwnFactory) {
    int titles = 0;
    ScreenNavigator::setFactory(Screen::Title, [&titles]() -> engine::RefPtr<engine::Scene> {
        ++titles;
        return engine::Scene::create();
    });
    ScreenNavigator::setFactory(Screen::Game, counting());
    ASSERT_TRUE(ScreenNavigator::show(Screen::Game));
    EXPECT_EQ(m_built, 1);
    EXPECT_EQ(titles, 0);
    // No frame runs between the two calls, so this show comes while the first change is still
    // pending.
    ASSERT_TRUE(ScreenNavigator::show(Screen::Title));
    EXPECT_EQ(titles, 1);
    EXPECT_EQ(m_built, 1);
}

struct MissingRow {
    const char* reason;
    bool registerNullFactory;
    bool clearAfterwards;
    // A missing factory writes a log line; a factory that returns a null scene fails without one.
    bool logged;
};

class ScreenNavigatorMissingTest : public ScreenNavigatorTest,
                                   public ::testing::WithParamInterface<MissingRow> {};

TEST_P(ScreenNavigatorMissingTest, StaysOnTheScreenItIsOn) {
    const MissingRow& row = GetParam();
    if (row.registerNullFactory)
        ScreenNavigator::setFactory(Screen::Help, [] { return engine::RefPtr<engine::Scene>(); });
    // Registers a counting factory and forgets it again. Had it survived, m_built would be 1
    // instead of 0.
    if (row.clearAfterwards) {
        ScreenNavigator::setFactory(Screen::Help, counting());
        ScreenNavigator::clearFactories();
    }
    EXPECT_FALSE(ScreenNavigator::show(Screen::Help));
    // Half a second, longer than the fade, so a change started by mistake would have replaced the
    // first scene by now.
    frames(30);
    EXPECT_EQ(running(), m_first.get());
    EXPECT_EQ(m_built, 0);
    EXPECT_EQ(m_logs.size(), row.logged ? 1u : 0u);
    EXPECT_EQ(m_logs.count("no help screen"), row.logged ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Missing, ScreenNavigatorMissingTest,
    ::testing::Values(MissingRow{"nothing registered", false, false, true},
                      MissingRow{"a factory that builds no scene", true, false, false},
                      MissingRow{"factories forgotten when the application went", false, true,
                                 true}));

} // namespace
