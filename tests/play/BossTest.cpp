/*
 * Checks which sprite, state and end flags the boss shows while its animations play. The fixture
 * puts one boss in a running scene and steps the director by fixed sixtieths of a second, so
 * durations become frame counts. A test starts a show, runs frames, and then reads the boss's
 * state, the name of the displayed frame or the captured log.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/Scene.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrame.hpp"
#include "engine/View.hpp"
#include "play/Boss.hpp"
#include "tests/support/EngineFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class BossTest : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        setView(640, 960);
        auto* director = engine::Director::getInstance();
        auto scene = engine::Scene::create();
        m_boss = Boss::create();
        // The position is given before setUpBoss, and the boss is complete before it joins the
        // scene that starts running.
        m_boss->setPos(320, 805);
        m_boss->setUpBoss(nullptr);
        scene->addChild(m_boss);
        director->runWithScene(scene);
        // Lines logged during the setup are dropped, so a test sees only what its own calls wrote.
        m_log.clear();
    }

    void TearDown() override {
        // The fixture's own reference to the boss is given up before the engine it belongs to is
        // taken down.
        m_boss = nullptr;
        EngineFixture::TearDown();
    }

    static void runFrames(int frames) {
        for (int n = 0; n < frames; ++n)
            engine::Director::getInstance()->mainLoop(kFrame);
    }

    // Returns a readable marker when there is no sprite or frame, so that a comparison fails with
    // a message instead of crashing.
    [[nodiscard]] std::string frameName() const {
        const engine::Sprite* sprite = m_boss->getSprite();
        if (!sprite || !sprite->getDisplayFrame())
            return "<none>";
        return sprite->getDisplayFrame()->getName();
    }

    [[nodiscard]] bool logged(const std::string& line) const { return m_log.has(line); }

    engine::RefPtr<Boss> m_boss;
    testsupport::LogCapture m_log;
};

struct ShowCase {
    const char* name;
    std::function<void(Boss&)> show;
    const char* logLine;
    Boss::State state;
    const char* firstFrame;
};

TEST_F(BossTest, EveryShowReplacesTheSpriteAtTheAnchor) {
    const std::vector<ShowCase> cases = {
        {"normal", &Boss::showNormalAnimation, "boss show normal", Boss::State::Normal,
         "boss_normal_01.png"},
        {"chain", &Boss::showChainAnimation, "boss show chain", Boss::State::Chain,
         "boss_chain_01.png"},
        {"gameover", &Boss::showGameOverAnimation, "boss show gameover", Boss::State::GameOver,
         "boss_gameover_01.png"},
        {"clear", &Boss::showClearAnimation, "boss show clear", Boss::State::Clear,
         "boss_clear_01.png"},
    };
    // The anchor is moved after the setup to show that each new sprite takes the current position,
    // not the one from SetUp.
    m_boss->setPos(100, 200);
    for (const ShowCase& row : cases) {
        SCOPED_TRACE(row.name);
        m_log.clear();
        row.show(*m_boss);
        EXPECT_TRUE(logged(row.logLine));
        EXPECT_EQ(m_boss->getState(), row.state);
        ASSERT_EQ(m_boss->getChildrenCount(), 1u) << "one sprite at a time";
        EXPECT_EQ(frameName(), row.firstFrame);
        EXPECT_EQ(m_boss->getSprite()->getPosition(), engine::Vec2(100, 200));
    }
}

// One ending, given as member pointers: the call that starts it, the flag it has to raise and the
// flag of the other ending, which has to stay down.
struct EndingRow {
    const char* name;
    void (Boss::*show)();
    bool Boss::*flag;
    bool Boss::*otherFlag;
    const char* logLine;
};

class BossEndingTest : public BossTest, public testing::WithParamInterface<EndingRow> {};

TEST_P(BossEndingTest, FlagRisesAfterExactlyTwoSeconds) {
    const EndingRow& row = GetParam();
    (m_boss.get()->*row.show)();
    // Started between frames, the ending's clock starts with the next frame.
    runFrames(1);
    // 119 counted frames are 1.983 s, just short of the limit; the single frame further down makes
    // it 120, exactly 2 s.
    runFrames(119);
    EXPECT_FALSE((*m_boss).*row.flag) << "raised before 2 s";
    EXPECT_FALSE(logged(row.logLine));
    runFrames(1);
    EXPECT_TRUE((*m_boss).*row.flag);
    EXPECT_FALSE((*m_boss).*row.otherFlag);
    EXPECT_TRUE(logged(row.logLine));
}

// The last argument turns the row's name into the test's suffix, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Endings, BossEndingTest,
    testing::Values(
        // the clear animation is over at 1.3 s and its fade at 1.7 s; the flag still waits
        EndingRow{"clear", &Boss::showClearAnimation, &Boss::clearEnd, &Boss::gameOverEnd,
                  "isclear"},
        EndingRow{"gameover", &Boss::showGameOverAnimation, &Boss::gameOverEnd, &Boss::clearEnd,
                  "isgameover"}),
    [](const testing::TestParamInfo<EndingRow>& info) { return std::string(info.param.name); });

TEST_F(BossTest, ClearSpriteShrinksAndFades) {
    m_boss->showClearAnimation();
    // The extra frame is the one on which the clock starts. After 2 s both effects are long over,
    // so the end values and the last picture must have been kept.
    runFrames(1 + 120);
    const engine::Sprite* sprite = m_boss->getSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_FLOAT_EQ(sprite->getScale(), 0.2f);
    EXPECT_EQ(sprite->getOpacity(), 20);
    EXPECT_EQ(frameName(), "boss_clear_13.png");
}

TEST_F(BossTest, AttackReturnsToNormalWhenItEnds) {
    m_boss->showChainAnimation();
    runFrames(120); // 21 frames of 0.1 s: still attacking at 2.0 s
    EXPECT_EQ(m_boss->getState(), Boss::State::Chain);
    // 2.1 s is 126 frames. The checks stand at 120 and 132, six frames to either side, so rounding
    // can't decide the result.
    runFrames(12);
    EXPECT_EQ(m_boss->getState(), Boss::State::Normal);
    EXPECT_EQ(m_boss->getChildrenCount(), 1u);
    // rfind with position 0 tests for a prefix; the normal animation may already have moved past
    // its first picture.
    EXPECT_EQ(frameName().rfind("boss_normal_", 0), 0u) << frameName();
}

TEST_F(BossTest, SecondAttackRestartsFromTheFirstFrame) {
    m_boss->showChainAnimation();
    runFrames(90);
    ASSERT_NE(frameName(), "boss_chain_01.png");
    m_boss->showChainAnimation();
    EXPECT_EQ(m_boss->getChildrenCount(), 1u);
    EXPECT_EQ(frameName(), "boss_chain_01.png");
    // The restarted attack lasts its full 2.1 s from here.
    runFrames(120);
    EXPECT_EQ(m_boss->getState(), Boss::State::Chain);
}

TEST_F(BossTest, EndingDuringAttackIsNotUndoneByTheAttackRule) {
    m_boss->showChainAnimation();
    runFrames(10);
    m_boss->showGameOverAnimation();
    EXPECT_EQ(frameName(), "boss_gameover_01.png");
    // 3 s goes past both the end of the broken-off attack at 2.1 s and the ending's flag at 2 s,
    // so a late return to normal would show here.
    runFrames(180);
    EXPECT_EQ(m_boss->getState(), Boss::State::GameOver);
    EXPECT_EQ(frameName().rfind("boss_gameover_", 0), 0u) << frameName();
    EXPECT_TRUE(m_boss->gameOverEnd);
    EXPECT_FALSE(m_boss->clearEnd);
}

} // namespace
