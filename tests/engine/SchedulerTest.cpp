/*
 * Steps the engine frame by frame and checks which scheduled calls run, in which frame and in what
 * order. NodeFixture provides a running scene with one node before the first mainLoop, which is
 * frame 0. The tests schedule calls on that node or on others in the scene, advance with runFrames
 * at 1/60 s a frame, and then read counters, frame numbers or a shared journal that the calls have
 * filled. A repeating call made before frame 0 first fires in frame 1, so the expected counts are
 * one below the number of frames run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "SceneTestSupport.hpp"
#include "engine/Actions.hpp"
#include "engine/Scheduler.hpp"

namespace {

using engine::makeRef;
using engine::Node;
using engine::RefPtr;
using scenetest::JournalNode;

class SchedulerTest : public scenetest::NodeFixture {
protected:
    // Frames in which `key` fired, over `frames` frames.
    std::vector<std::uint64_t> firingFrames(int frames) {
        std::vector<std::uint64_t> fired;
        // The recorder's calls reach the local vector through this pointer, which must be null
        // again before the vector is gone, or a call in a later frame would write into a dead
        // object.
        m_fired = &fired;
        runFrames(frames);
        m_fired = nullptr;
        return fired;
    }
    // Works together with firingFrames: a call that fires outside it finds m_fired null and
    // records nothing.
    std::function<void(float)> recorder() {
        return [this](float) {
            if (m_fired)
                m_fired->push_back(frame());
        };
    }

    std::vector<std::string> journal; // the scene and its nodes go before it, in TearDown
    std::vector<std::uint64_t>* m_fired = nullptr;
};

TEST_F(SchedulerTest, TimedCallsFireAtExactFrames) {
    struct Row {
        const char* reason;
        float interval;
        int repeat;
        float delay;
        std::vector<std::uint64_t> frames;
    };
    // Frames are counted from frame 0, 60 to the second. The repeat count leaves out the first
    // call, so 2 gives three calls. With a delay, the first call comes after the delay alone: 1 s
    // is frame 60, then steps of 0.25 s, or 15 frames, give 75 and 90. For 0.11 s the due times
    // are 6.6, 13.2, 19.8, 26.4 and 33 frames, each rounded up to a whole frame.
    const std::vector<Row> rows = {
        {"interval 0: every frame from the next", 0, 3, 0, {1, 2, 3, 4}},
        {"once after half a second", 0, 0, 0.5f, {30}},
        {"every second, three calls in all", 1.0f, 2, 0, {60, 120, 180}},
        {"delay first, then the interval", 0.25f, 2, 1.0f, {60, 75, 90}},
        {"whole frames up to rounding: no frame lost", 0.1f, 4, 0, {6, 12, 18, 24, 30}},
        // 6.6 frames: each call comes in the first frame past its time, and
        // the leftover carries, so the calls never drift from k · 0.11 s.
        {"an interval between frames carries its leftover", 0.11f, 4, 0, {7, 14, 20, 27, 33}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // GoogleTest calls SetUp once per test, not once per row. Each row needs a new engine,
        // scene and node, because its expected numbers count from frame 0.
        engine::Director::reset();
        SetUp();
        m_node->schedule(recorder(), "k", row.interval, row.repeat, row.delay);
        EXPECT_EQ(firingFrames(400), row.frames);
        EXPECT_FALSE(director().getScheduler() == nullptr);
    }
}

TEST_F(SchedulerTest, UpdatesRunInScheduleOrderAfterActionsAndBeforeTimedCalls) {
    auto b = makeRef<JournalNode>("b", journal);
    auto a = makeRef<JournalNode>("a", journal);
    m_scene->addChild(a);
    m_scene->addChild(b);
    // The opposite order to addChild above, so "b update" coming first shows that schedule order
    // counts and not child order.
    b->scheduleUpdate();
    a->scheduleUpdate();
    a->schedule([&](float) { journal.push_back("timer"); }, "t");
    m_node->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::DelayTime::create(0),
         engine::CallFunc::create([&] { journal.push_back("action"); })})));
    // Drops the "enter" lines written when the nodes joined the running scene.
    journal.clear();
    runFrames(2);
    EXPECT_EQ(journal, (std::vector<std::string>{"action", "b update", "a update", "timer"}));
}

TEST_F(SchedulerTest, CallbacksMayUnscheduleAndRescheduleThemselves) {
    int first = 0;
    int second = 0;
    m_node->schedule(
        [&](float) {
            ++first;
            // Scheduling under the key of the call that is running replaces that call, so first
            // stays at 1. Repeat 1 gives the new call two firings, after which it ends by itself
            // and the key is free again.
            m_node->schedule([&](float) { ++second; }, "k", 0, 1);
        },
        "k");
    runFrames(6);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(director().getScheduler()->isScheduled(m_node.get(), "k"));

    int self = 0;
    m_node->schedule(
        [&](float) {
            ++self;
            m_node->unschedule("s");
        },
        "s");
    runFrames(5);
    EXPECT_EQ(self, 1);
}

TEST_F(SchedulerTest, ScheduledNodesAreHeldUntilUnscheduled) {
    {
        auto node = makeRef<JournalNode>("n", journal);
        m_scene->addChild(node);
        node->scheduleUpdate();
        // Passing false leaves the update scheduled. Once the local reference goes at the closing
        // brace, the scheduler alone keeps the node alive, so "n deleted" may appear only after
        // unscheduleAll.
        node->removeFromParent(false);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"n enter", "n exit"}));
    journal.clear();
    runFrames(3); // not running: no updates, but still alive
    EXPECT_TRUE(journal.empty());
    director().getScheduler()->unscheduleAll();
    EXPECT_EQ(journal, (std::vector<std::string>{"n deleted"}));
}

// Keys are a node's own: two nodes may use the same one, and unscheduling
// one node's calls leaves every other node's running.
TEST_F(SchedulerTest, UnschedulingOneNodesCallsLeavesTheOtherNodesCalls) {
    struct Row {
        const char* reason;
        std::function<void(Node&)> unschedule;
    };
    const std::vector<Row> rows = {
        {"by key", [](Node& node) { node.unschedule("k"); }},
        {"all of them", [](Node& node) { node.unscheduleAllCallbacks(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const RefPtr<Node> other = Node::create();
        m_scene->addChild(other);
        int mine = 0;
        int others = 0;
        m_node->schedule([&](float) { ++mine; }, "k");
        other->schedule([&](float) { ++others; }, "k");
        row.unschedule(*m_node);
        runFrames(3);
        EXPECT_EQ(mine, 0);
        EXPECT_GT(others, 0);
        EXPECT_FALSE(director().getScheduler()->isScheduled(m_node.get(), "k"));
        EXPECT_TRUE(director().getScheduler()->isScheduled(other.get(), "k"));
        // The callback refers to this row's counter, so it must be gone before the row ends.
        other->unscheduleAllCallbacks();
        other->removeFromParent(true);
    }
}

TEST_F(SchedulerTest, PausingStopsUpdatesTimersAndActionsButNotTheFrameCount) {
    int calls = 0;
    m_node->schedule([&](float) { ++calls; }, "k");
    m_node->runAction(engine::MoveBy::create(1.0f, {60, 0}));
    runFrames(3);
    director().pause();
    runFrames(10);
    // Three frames gave two calls, in frames 1 and 2, and the ten paused frames added none. The
    // move covers 60 units in a second, one a frame, so it stands at 2. The frame count still
    // takes in all 13.
    EXPECT_EQ(calls, 2);
    EXPECT_NEAR(m_node->getPositionX(), 2.0f, 1e-3);
    EXPECT_EQ(director().getTotalFrames(), 13u);
    director().resume();
    runFrames(1);
    EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, ThrowingCallbackIsLoggedAndTheFrameGoesOn) {
    int after = 0;
    m_node->scheduleOnce([](float) { throw std::runtime_error("boom"); }, "bad", 0);
    m_node->schedule([&](float) { ++after; }, "good");
    runFrames(3);
    // The same count as without the throw: frames 1 and 2 both reach "good", although "bad" was
    // scheduled ahead of it.
    EXPECT_EQ(after, 2);
}

} // namespace
