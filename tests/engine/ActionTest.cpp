/*
 * Checks the engine's actions by running the director's loop a counted number of frames and
 * comparing the node with the state it should have by then. An action run between two frames is
 * not stepped in the very next one, so n steps take n + 1 frames, which is why many counts here
 * are one more than a duration suggests. The first tests cover timing and end values, two of them
 * calling update directly without the loop. The later ones use probe actions to check that the
 * node's count, the manager's entries and the references held agree when actions stop, fail or
 * start others.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "SceneTestSupport.hpp"
#include "engine/ActionManager.hpp"
#include "engine/Actions.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrameCache.hpp"

namespace {

using engine::Node;
using engine::RefPtr;
using engine::Vec2;

// Every test runs its actions on a node inside a running scene, started in
// frame 0 before the first mainLoop: the first step comes in frame 1, so an
// action of n frames finishes in frame n.
class ActionTest : public scenetest::NodeFixture {
protected:
    // Runs frames until the action is done; answers the frame it finished in.
    std::uint64_t finishFrame(int limit = 1000) {
        // The frame number is read before the frame runs, so it names the frame in which the count
        // of actions fell to zero. Other actions still running on the node would delay the answer.
        for (int i = 0; i < limit; ++i) {
            const std::uint64_t f = frame();
            runFrames(1);
            if (m_node->getNumberOfRunningActions() == 0)
                return f;
        }
        // Zero means the limit ran out. It cannot be mistaken for a finish, since no action is
        // stepped in frame 0.
        return 0;
    }
};

TEST_F(ActionTest, IntervalActionsFinishInTheFrameTheirTimeIsReached) {
    struct Row {
        const char* reason;
        float duration;
        std::uint64_t frame;
    };
    const Row rows[] = {
        {"30 frames of 1/60 make 0.5 s despite rounding", 0.5f, 30},
        {"one frame", 1.0f / 60.0f, 1},
        {"zero duration ends on its first step", 0.0f, 1},
        {"0.3 s fade", 0.3f, 18},
        {"a long one accumulates in double", 5.0f, 300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // The expected frames are absolute, so each row needs a new director, counting from frame
        // 0, and a new scene and node. SetUp has to follow the reset, because the old scene
        // belonged to the old director.
        engine::Director::reset();
        SetUp();
        m_node->runAction(engine::DelayTime::create(row.duration));
        EXPECT_EQ(finishFrame(), row.frame);
    }
}

TEST_F(ActionTest, MovesFadesAndScalesLandExactlyOnTheirTargets) {
    m_node->setPosition(10, 10);
    m_node->setOpacity(200);
    m_node->runAction(engine::MoveTo::create(0.5f, {110, 210}));
    m_node->runAction(engine::FadeOut::create(0.5f));
    m_node->runAction(engine::ScaleTo::create(0.5f, 2.0f, 3.0f));
    // Half of 30 steps: x goes from 10 to 10 + 100 / 2 = 60 and the opacity from 200 to 100.
    // Tolerances are allowed only on the way; the end values below are compared exactly.
    runFrames(16); // 15 steps: half way
    EXPECT_NEAR(m_node->getPositionX(), 60.0f, 0.01f);
    EXPECT_NEAR(m_node->getOpacity(), 100, 1);
    runFrames(15);
    EXPECT_EQ(m_node->getPosition(), Vec2(110, 210));
    EXPECT_EQ(m_node->getOpacity(), 0);
    EXPECT_EQ(m_node->getScaleX(), 2.0f);
    EXPECT_EQ(m_node->getScaleY(), 3.0f);
    EXPECT_EQ(m_node->getNumberOfRunningActions(), 0);

    // Relative actions start from where the node stands when they start.
    m_node->runAction(engine::MoveBy::create(0.1f, {-10, 5}));
    // The factor applies to the scale at the start, 2.0, so x ends at 2.0 × 0.5 = 1.0. In the same
    // way the move counts from (110, 210) and ends at (100, 215). Seven frames give the six steps
    // that 0.1 s needs.
    m_node->runAction(engine::ScaleBy::create(0.1f, 0.5f));
    m_node->runAction(engine::FadeIn::create(0.1f));
    runFrames(7);
    EXPECT_EQ(m_node->getPosition(), Vec2(100, 215));
    EXPECT_EQ(m_node->getScaleX(), 1.0f);
    EXPECT_EQ(m_node->getOpacity(), 255);
}

TEST_F(ActionTest, FadeToGoesFromTheCurrentOpacity) {
    m_node->setOpacity(50);
    m_node->runAction(engine::FadeTo::create(0.2f, 150));
    runFrames(7); // 6 of 12 steps
    EXPECT_NEAR(m_node->getOpacity(), 100, 1);
    runFrames(6);
    EXPECT_EQ(m_node->getOpacity(), 150);
}

// The turn is reduced to at most half a circle and added to the starting angle, and the result is
// not brought back into 0 … 360. From 350 to 10 the difference of -340 becomes +20, so the node
// passes 360 and ends at 370. Each row runs 13 frames, 12 of them steps, so the action is over
// before the next row sets its own start.
TEST_F(ActionTest, RotateToTurnsTheShortWay) {
    struct Row {
        const char* reason;
        float from, to, halfway, end;
    };
    const Row rows[] = {
        {"plain quarter turn", 0, 90, 45, 90},
        {"across zero forwards", 350, 10, 360, 370},
        {"across zero backwards", 10, 350, 0, -10},
        {"more than half a turn goes the other way", 0, 270, -45, -90},
        {"full turns are dropped", 720, 45, 742.5f, 765},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_node->setRotation(row.from);
        m_node->runAction(engine::RotateTo::create(0.2f, row.to));
        runFrames(7);
        EXPECT_NEAR(m_node->getRotation(), row.halfway, 1e-3);
        runFrames(6);
        EXPECT_NEAR(m_node->getRotation(), row.end, 1e-3);
    }
}

TEST_F(ActionTest, SequenceHandsOverLeftoverTimeAndRunsBoundaryCallbacksInTheSameFrame) {
    std::vector<std::uint64_t> calls;
    m_node->runAction(engine::Sequence::create({
        engine::MoveBy::create(0.5f, {30, 0}),
        engine::CallFunc::create([&] { calls.push_back(frame()); }),
        engine::CallFunc::create([&] { calls.push_back(frame()); }),
        engine::MoveBy::create(0.25f, {0, 15}),
        engine::CallFunc::create([&] { calls.push_back(frame()); }),
    }));
    // Thirty steps reach 0.5 s, where both callbacks must run within frame 30 and not one frame
    // each. The second move starts in that frame as well, so its 0.25 s end 15 frames later, in
    // frame 45; a start delayed to the next frame would show as 46.
    runFrames(31); // frames 0 … 30
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{30, 30}));
    EXPECT_EQ(m_node->getPositionX(), 30.0f);
    // The second move got the sliver of frame 30 left after 0.5 s.
    EXPECT_NEAR(m_node->getPositionY(), 0.0f, 1e-4);
    runFrames(15);
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{30, 30, 45}));
    EXPECT_EQ(m_node->getPosition(), Vec2(30, 15));
    EXPECT_EQ(m_node->getNumberOfRunningActions(), 0);
}

TEST_F(ActionTest, LeftoverTimeCarriesAcrossOddBoundaries) {
    // 0.025 s steps end mid-frame; the rest of the frame goes to the next one,
    // so the whole sequence takes exactly 0.1 s = 6 frames.
    std::vector<std::uint64_t> calls;
    // A lambda, so that each place in the sequence gets a delay of its own; one shared object
    // would hold a single elapsed time for four parts. Each lasts 1.5 frames: two end in frame 3,
    // where the callback runs, and four in frame 6. Rounded up to whole frames they would take 8.
    auto quarter = [] { return engine::DelayTime::create(0.025f); };
    m_node->runAction(engine::Sequence::create(
        {quarter(), quarter(), engine::CallFunc::create([&] { calls.push_back(frame()); }),
         quarter(), quarter()}));
    EXPECT_EQ(finishFrame(), 6u);
    EXPECT_EQ(calls, (std::vector<std::uint64_t>{3}));
}

TEST_F(ActionTest, RepeatAndRepeatForeverCountRoundsAtExactFrames) {
    std::vector<std::uint64_t> rounds;
    // Builds a new body for each use, as the finished Repeat and the RepeatForever must not share
    // one. A round is 0.25 s, or 15 frames.
    auto round = [&] {
        return engine::Sequence::create(
            {engine::DelayTime::create(0.25f),
             engine::CallFunc::create([&] { rounds.push_back(frame()); })});
    };
    m_node->runAction(engine::Repeat::create(round(), 3));
    EXPECT_EQ(finishFrame(), 45u);
    EXPECT_EQ(rounds, (std::vector<std::uint64_t>{15, 30, 45}));

    rounds.clear();
    // The next frame to run is 46, and it brings no step yet, so the rounds end at 61, 76, 91,
    // 106, 121 and 136. The 100 frames stop at 145, before the seventh round at 151, hence six.
    const std::uint64_t start = frame();
    auto* forever = m_node->runAction(engine::RepeatForever::create(round()));
    runFrames(100);
    ASSERT_EQ(rounds.size(), 6u);
    for (std::size_t k = 0; k < rounds.size(); ++k)
        EXPECT_EQ(rounds[k], start + 15 * (k + 1));
    EXPECT_FALSE(forever->isDone());
    m_node->stopAction(forever);
    EXPECT_EQ(m_node->getNumberOfRunningActions(), 0);
}

// A body without duration uses up none of a step's time, so repeating until the time is spent
// would never end. One round a step is the rule: five frames, the first without a step, give four
// calls.
TEST_F(ActionTest, RepeatForeverOfInstantOnlyBodyRunsOncePerFrame) {
    int calls = 0;
    m_node->runAction(engine::RepeatForever::create(
        engine::Sequence::create({engine::CallFunc::create([&] { ++calls; })})));
    runFrames(5);
    EXPECT_EQ(calls, 4);
}

TEST_F(ActionTest, SpawnLastsAsLongAsItsLongestPart) {
    engine::Action* spawn = m_node->runAction(engine::Spawn::create(
        {engine::MoveBy::create(0.1f, {10, 0}), engine::RotateBy::create(0.5f, 90),
         engine::FadeTo::create(0.2f, 0)}));
    // Twelve steps are 0.2 s: the move and the fade have ended and hold their end values while the
    // rotation goes on. The spawn may report itself done only at 0.5 s, in frame 30.
    runFrames(13);
    EXPECT_EQ(m_node->getPositionX(), 10.0f);
    EXPECT_EQ(m_node->getOpacity(), 0);
    EXPECT_FALSE(spawn->isDone());
    EXPECT_EQ(finishFrame(), 30u);
    EXPECT_EQ(m_node->getRotation(), 90.0f);
}

// A composite is an interval like any other: driven by the fraction of its
// time, as an enclosing action may drive it, it puts the node where its
// steps would.
TEST_F(ActionTest, CompositesDrivenByTheFractionOfTheirTimeGoWhereTheirStepsGo) {
    using engine::MoveBy;
    struct Row {
        const char* reason;
        RefPtr<engine::ActionInterval> action;
        std::vector<std::pair<float, Vec2>> positions; // after update(fraction)
    };
    const std::vector<Row> rows = {
        {"a sequence",
         engine::Sequence::create({MoveBy::create(1, {10, 0}), MoveBy::create(1, {0, 10})}),
         {{0.25f, {5, 0}}, {0.75f, {10, 5}}, {1, {10, 10}}}},
        {"a spawn",
         engine::Spawn::create({MoveBy::create(1, {10, 0}), engine::RotateBy::create(2, 90)}),
         {{0.25f, {5, 0}}, {1, {10, 0}}}},
        {"a repeat",
         engine::Repeat::create(MoveBy::create(1, {10, 0}), 2),
         {{0.25f, {5, 0}}, {0.75f, {15, 0}}, {1, {20, 0}}}},
    };
    // The loop is not involved: the action is started by hand and update gets a fraction of the
    // whole duration. For the sequence of two seconds, 0.75 means 1.5 s, so the first move is
    // complete and the second half done, at (10, 5). The fractions rise within a row and end at 1,
    // after which the action must be done.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        m_node->setPosition({0, 0});
        row.action->startWithTarget(m_node.get());
        for (const auto& [fraction, position] : row.positions) {
            row.action->update(fraction);
            EXPECT_NEAR(m_node->getPositionX(), position.x, 1e-4f) << fraction;
            EXPECT_NEAR(m_node->getPositionY(), position.y, 1e-4f) << fraction;
        }
        EXPECT_TRUE(row.action->isDone());
    }
}

TEST_F(ActionTest, ActionRunDuringAFrameFirstStepsInTheNextOne) {
    RefPtr<engine::MoveBy> inner = engine::MoveBy::create(1.0f / 60.0f, {1, 0});
    std::uint64_t startedIn = 0;
    m_node->runAction(engine::CallFunc::create([&] {
        startedIn = frame();
        m_node->runAction(inner);
    }));
    // Frames 0 and 1 run. Had the new action been stepped in the frame that started it, its single
    // step would already have moved the node to 1; it comes in frame 2 instead.
    runFrames(2); // the callback runs in frame 1
    EXPECT_EQ(startedIn, 1u);
    EXPECT_EQ(m_node->getPositionX(), 0.0f);
    runFrames(1);
    EXPECT_EQ(m_node->getPositionX(), 1.0f);
}

TEST_F(ActionTest, StopByTagAndStopAllLeaveTheNodeWhereItIs) {
    auto move = engine::MoveBy::create(1.0f, {60, 0});
    move->setTag(7);
    m_node->runAction(move);
    m_node->runAction(engine::RotateBy::create(1.0f, 60));
    // Ten steps of 60 move the node by 10 and turn it by 10 degrees. After the stop only the
    // rotation continues, so ten frames later the angle is 20 and x is still 10. A stopped action
    // neither jumps to its end nor goes back.
    runFrames(11);
    m_node->stopActionByTag(7);
    EXPECT_EQ(m_node->getNumberOfRunningActions(), 1);
    runFrames(10);
    EXPECT_NEAR(m_node->getPositionX(), 10.0f, 1e-3);
    EXPECT_NEAR(m_node->getRotation(), 20.0f, 1e-3);
    m_node->stopAllActions();
    EXPECT_EQ(m_node->getNumberOfRunningActions(), 0);
    EXPECT_EQ(move->getTarget(), nullptr);
}

TEST_F(ActionTest, AnimateShowsEachFrameForItsDelayAndCanRestore) {
    std::vector<RefPtr<engine::SpriteFrame>> frames;
    for (const char* name : {"a.png", "b.png", "c.png"})
        frames.push_back(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
    auto original = engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("idle.png");
    auto sprite = engine::Sprite::createWithSpriteFrame(original);
    m_scene->addChild(sprite);
    auto animation = engine::Animation::create(frames, 0.1f, 2);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.6f);
    // Without this the sprite would be left on the last frame, c. Three frames of 0.1 s shown
    // twice make 0.6 s, so the restore comes in frame 36.
    animation->setRestoreOriginalFrame(true);
    sprite->runAction(engine::Animate::create(animation));

    std::string shown;
    for (int i = 0; i < 37; ++i) {
        runFrames(1);
        // The loop index equals the frame number. One sample is taken at the first step of each
        // unit of six frames, and only the first letter of the frame's name is kept.
        if (i > 0 && (i - 1) % 6 == 0)
            shown += sprite->getDisplayFrame()->getName().substr(0, 1);
    }
    // Frames 1, 7, 13, …, 31 land in successive 0.1 s units; at frame 36 it ends.
    EXPECT_EQ(shown, "abcabc");
    EXPECT_EQ(sprite->getDisplayFrame(), original.get());
}

// The frame a step shows is the one its progress falls in, however the steps
// come: small or uneven ones landing near a unit's end, and progress that
// goes back (a caller driving update itself).
TEST_F(ActionTest, AnimateShowsTheFrameOfEachStepsProgress) {
    std::vector<RefPtr<engine::SpriteFrame>> frames;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png"})
        frames.push_back(engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
    struct Row {
        const char* reason;
        std::size_t count;
        float delay;
        unsigned loops;
        std::vector<float> ts;
    };
    std::vector<float> fine;
    for (int k = 0; k <= 1000; ++k)
        fine.push_back(static_cast<float>(k) / 1000.0f);
    std::vector<float> back;
    // As 41 is prime, this visits each of 0 … 40 once, out of order: 0, 7, 14, 21, 28, 35, then
    // back to 1. An Animate that only ever moves forward would fail here.
    for (int k = 0; k <= 40; ++k)
        back.push_back(static_cast<float>((k * 7) % 41) / 40.0f);
    const Row rows[] = {
        {"every thousandth, seven frames of 0.15 s", 7, 0.15f, 1, fine},
        {"every thousandth, three frames looped twice", 3, 0.1f, 2, fine},
        {"one frame", 1, 0.05f, 1, fine},
        {"progress back and forth", 7, 0.05f, 3, back},
        {"a unit's ends exactly", 4, 0.25f, 1, {0.0f, 0.25f, 0.5f, 0.499999f, 0.75f, 1.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const std::vector<RefPtr<engine::SpriteFrame>> used(frames.begin(),
                                                            frames.begin() + row.count);
        auto animation = engine::Animation::create(used, row.delay, row.loops);
        // The sprite starts on g, which the shorter rows do not use, so their first check passes
        // only if update has set a frame.
        auto sprite = engine::Sprite::createWithSpriteFrame(frames[6]);
        auto animate = engine::Animate::create(animation);
        animate->startWithTarget(sprite.get());
        const auto units = static_cast<long>(row.count * row.loops);
        const double duration = animation->getDuration();
        for (const float t : row.ts) {
            // The expected frame is worked out apart from the engine. Progress times duration,
            // divided by the delay, is the unit, and the remainder by the frame count handles
            // loops: three frames looped twice at t = 0.5 give 0.3 s, unit 3, frame a again. The
            // small addition keeps a product that rounding left just short of a boundary in the
            // right unit. At t = 1 the unit would lie past the end, so the last one is taken.
            long unit = units - 1;
            if (t < 1.0f)
                unit = std::min(units - 1,
                                static_cast<long>(std::floor((t * duration + 1e-6) / row.delay)));
            animate->update(t);
            EXPECT_EQ(sprite->getDisplayFrame(),
                      used[static_cast<std::size_t>(unit) % row.count].get())
                << "t = " << t;
        }
    }
}

TEST_F(ActionTest, ActionsDoNotRunOnNodesOutsideTheRunningScene) {
    auto offstage = Node::create();
    offstage->runAction(engine::MoveBy::create(0.1f, {10, 0}));
    runFrames(20);
    EXPECT_EQ(offstage->getPositionX(), 0.0f);
    m_scene->addChild(offstage);
    // Six frames are enough here, not seven: the action was started long before, so it is stepped
    // in the first frame after its node joins the scene. The 20 frames spent outside must not
    // count towards its time.
    runFrames(6);
    EXPECT_EQ(offstage->getPositionX(), 10.0f);
}

} // namespace

namespace {

// An action that can fail its step, finish after some steps, or run one more
// action on its target when it is stopped: the paths on which a node's count
// of running actions could drift from the manager's entries.
class ProbeAction : public engine::Action {
public:
    // Steps are counted, not time. With `throws` set, a step fails before it is counted, so the
    // action could never finish by itself. `onStop` is run on the target at the first stop,
    // whether that comes from a finish or from outside.
    ProbeAction(int steps, bool throws, RefPtr<engine::Action> onStop)
        : m_steps(steps), m_throws(throws), m_onStop(std::move(onStop)) {}
    void step(float /*dt*/) override {
        if (m_throws)
            throw std::runtime_error("probe");
        --m_steps;
    }
    [[nodiscard]] bool isDone() const override { return m_steps <= 0; }
    void stop() override {
        // The target is read first because the base class's stop clears it. Emptying m_onStop
        // while handing it over means that a second stop starts nothing.
        Node* target = getTarget();
        Action::stop();
        if (m_onStop && target)
            target->runAction(std::exchange(m_onStop, nullptr));
    }

private:
    int m_steps;
    bool m_throws;
    RefPtr<engine::Action> m_onStop;
};

RefPtr<engine::Action> probe(int steps, bool throws = false,
                             RefPtr<engine::Action> onStop = nullptr) {
    return engine::makeRef<ProbeAction>(steps, throws, std::move(onStop));
}

} // namespace

// Each row acts on a new node in frame 0, then three frames give two steps. A probe of 100 steps
// therefore outlasts the row, while one of 1 or 2 steps finishes within it.
TEST_F(ActionTest, TheNodesCountOfRunningActionsFollowsTheManager) {
    struct Row {
        const char* reason;
        std::function<void(Node&)> act;
        int expected;
    };
    const Row rows[] = {
        {"two running",
         [](Node& n) {
             n.runAction(probe(100));
             n.runAction(probe(100));
         },
         2},
        {"one finishes by itself",
         [](Node& n) {
             n.runAction(probe(2));
             n.runAction(probe(100));
         },
         1},
        {"a failing step ends only that action",
         [](Node& n) {
             // The exception from the first step must stay inside the manager's loop: it ends this
             // action, and the one after it is still stepped and counted.
             n.runAction(probe(100, true));
             n.runAction(probe(100));
         },
         1},
        {"stopped by tag",
         [](Node& n) {
             auto tagged = probe(100);
             tagged->setTag(3);
             n.runAction(tagged);
             n.runAction(probe(100));
             n.stopActionByTag(3);
         },
         1},
        {"stopped by itself",
         [](Node& n) {
             n.stopAction(n.runAction(probe(100)));
             n.runAction(probe(100));
         },
         1},
        {"stop all, while a stop runs a new one on the node",
         [](Node& n) {
             // The new action is started while the node's actions are being stopped, and it must
             // be stopped with them, so nothing is left. In the next row a finish starts one in
             // the same way, but there it stays and the count is 1.
             n.runAction(probe(100, false, probe(100)));
             n.stopAllActions();
         },
         0},
        {"a finish that runs a new one on the node",
         [](Node& n) { n.runAction(probe(1, false, probe(100))); }, 1},
        {"all stopped, then one more",
         [](Node& n) {
             n.runAction(probe(100));
             n.stopAllActions();
             n.runAction(probe(100));
         },
         1},
        {"all stopped twice, each time with one more after",
         [](Node& n) {
             n.runAction(probe(100));
             n.stopAllActions();
             n.runAction(probe(100));
             n.stopAllActions();
             n.stopAllActions();
             n.runAction(probe(100));
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        engine::Director::reset();
        SetUp();
        row.act(*m_node);
        runFrames(3);
        EXPECT_EQ(m_node->getNumberOfRunningActions(), row.expected);
        // The node keeps a count of its own besides the manager's entries. Comparing the two
        // catches a drift even where both rows' totals look plausible.
        EXPECT_EQ(m_node->getNumberOfRunningActions(),
                  director().getActionManager()->getNumberOfRunningActionsInTarget(m_node.get()));
    }
    // The last row left one action running. The fixture still holds the node, so its count can be
    // read after the reset.
    engine::Director::reset();
    EXPECT_EQ(m_node->getNumberOfRunningActions(), 0) << "a reset stops every action";
}

namespace {

// Stopping it stops every action of another node.
class StopsOthersAction : public engine::Action {
public:
    // The other node is not owned, so it must outlive this action. The action never finishes, so
    // its effect comes only when something stops it.
    explicit StopsOthersAction(Node* other) : m_other(other) {}
    void step(float /*dt*/) override {}
    [[nodiscard]] bool isDone() const override { return false; }
    void stop() override {
        Action::stop();
        m_other->stopAllActions();
    }

private:
    Node* m_other;
};

} // namespace

// A stop that empties another node's actions must not cut short the stops
// still to come: once, the other node's target was swept from under the loop,
// and the actions after the first were dropped without being stopped.
TEST_F(ActionTest, AStopThatStopsAnotherNodesActionsLeavesNoneRunning) {
    auto other = Node::create();
    m_scene->addChild(other);
    other->runAction(probe(100)); // the other node's target comes first
    // This is the first of three actions on the node, so its stop empties the other node while two
    // stops are still due. The order of the runAction calls matters: with this one last, no stop
    // would be left to lose.
    m_node->runAction(engine::makeRef<StopsOthersAction>(other.get()));
    m_node->runAction(probe(100));
    m_node->runAction(probe(100));
    runFrames(2);
    m_node->stopAllActions();
    EXPECT_EQ(m_node->getNumberOfRunningActions(), 0);
    EXPECT_EQ(other->getNumberOfRunningActions(), 0);
    EXPECT_EQ(director().getActionManager()->getTargetCount(), 0u);
}

// Stopping all of a node's actions leaves its target for the frame's sweep: the
// node is held until then and no longer, and actions run on it meanwhile step
// from the next frame as on any node.
TEST_F(ActionTest, ANodeWhoseActionsAllStoppedIsReleasedByTheNextFrame) {
    auto* const manager = director().getActionManager();
    RefPtr<Node> node = Node::create();
    m_scene->addChild(node);
    node->runAction(probe(100));
    node->runAction(probe(100));
    runFrames(1);
    // Taken while the manager holds the node for its running actions, so the count includes that
    // one reference. After the sweep it must be exactly one lower.
    const int heldByOthers = node->getReferenceCount();
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    // The manager stops counting the target at once, although its reference to the node goes only
    // in the next frame.
    EXPECT_EQ(manager->getTargetCount(), 0u);
    runFrames(1);
    EXPECT_EQ(node->getReferenceCount(), heldByOthers - 1) << "released by the frame's sweep";

    node->runAction(probe(100));
    node->stopAllActions();
    // The node gets a new action while its emptied target still waits for the sweep. If both were
    // served, the move would be stepped twice a frame; one step of three puts x at 1.
    node->runAction(engine::MoveBy::create(3.0f / 60.0f, {3, 0}));
    EXPECT_EQ(manager->getTargetCount(), 1u);
    runFrames(2);
    EXPECT_NEAR(node->getPositionX(), 1.0f, 0.01f) << "one step, not one per target";
    runFrames(2);
    EXPECT_EQ(node->getPosition(), Vec2(3, 0));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    EXPECT_EQ(node->getReferenceCount(), heldByOthers - 1);
}
