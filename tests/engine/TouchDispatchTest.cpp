#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SceneTestSupport.hpp"
#include "engine/Layer.hpp"
#include "engine/TouchDispatcher.hpp"

namespace {

using engine::makeRef;
using engine::RefPtr;
using engine::Touch;
using engine::TouchMode;
using engine::TouchPhase;
using engine::Vec2;

// Records every event as "<name> <what> <ids>".
class RecordingLayer : public engine::Layer {
public:
    RecordingLayer(std::string name, std::vector<std::string>& journal, TouchMode mode,
                   int priority = 0, bool swallows = true)
        : m_name(std::move(name)), m_journal(journal) {
        setTouchMode(mode);
        setTouchPriority(priority);
        setSwallowsTouches(swallows);
        setTouchEnabled(true);
    }
    // Which touches onTouchBegan claims; none by default.
    std::function<bool(Touch*)> claim = [](Touch*) { return false; };
    std::function<void()> onAny;

    bool onTouchBegan(Touch* t) override {
        note("began", {t});
        return claim(t);
    }
    void onTouchMoved(Touch* t) override { note("moved", {t}); }
    void onTouchEnded(Touch* t) override { note("ended", {t}); }
    void onTouchCancelled(Touch* t) override { note("cancelled", {t}); }
    void onTouchesBegan(const std::vector<Touch*>& ts) override { note("Began", ts); }
    void onTouchesMoved(const std::vector<Touch*>& ts) override { note("Moved", ts); }
    void onTouchesEnded(const std::vector<Touch*>& ts) override { note("Ended", ts); }
    void onKeyBackClicked() override { m_journal.push_back(m_name + " back"); }

    std::vector<Touch*> lastTouches;

private:
    void note(const std::string& what, const std::vector<Touch*>& ts) {
        std::string line = m_name + " " + what;
        for (const Touch* t : ts)
            line += " " + std::to_string(t->getId());
        m_journal.push_back(line);
        lastTouches = ts;
        if (onAny)
            onAny();
    }
    std::string m_name;
    std::vector<std::string>& m_journal;
};

class TouchDispatchTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        m_scene = startScene();
    }
    RefPtr<RecordingLayer> add(const std::string& name, TouchMode mode, int priority = 0,
                               bool swallows = true) {
        auto layer = makeRef<RecordingLayer>(name, journal, mode, priority, swallows);
        m_scene->addChild(layer);
        return layer;
    }
    void touch(TouchPhase phase, std::vector<std::pair<int, Vec2>> points) {
        director().dispatchTouches(phase, points);
    }

    std::vector<std::string> journal; // outlives the layers
    RefPtr<engine::Scene> m_scene;
};

TEST_F(TouchDispatchTest, SingleTouchLayersByPriorityThenRegistrationThenMultiTouch) {
    add("multi", TouchMode::AllAtOnce, -500);
    add("late", TouchMode::OneByOne, 0);
    add("first", TouchMode::OneByOne, -10);
    add("early", TouchMode::OneByOne, 0);
    touch(TouchPhase::Began, {{3, {1, 1}}});
    EXPECT_EQ(journal, (std::vector<std::string>{"first began 3", "late began 3", "early began 3",
                                                 "multi Began 3"}));
    // Nobody claimed: the single-touch layers hear nothing more of it.
    journal.clear();
    touch(TouchPhase::Ended, {{3, {1, 1}}});
    EXPECT_EQ(journal, (std::vector<std::string>{"multi Ended 3"}));
}

TEST_F(TouchDispatchTest, SwallowingClaimerTakesTheTouchAndItsLaterEvents) {
    auto claimer = add("claimer", TouchMode::OneByOne, -1);
    claimer->claim = [](Touch*) { return true; };
    add("after", TouchMode::OneByOne, 0);
    add("multi", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{0, {5, 5}}});
    touch(TouchPhase::Moved, {{0, {6, 5}}});
    touch(TouchPhase::Ended, {{0, {7, 5}}});
    EXPECT_EQ(journal,
              (std::vector<std::string>{"claimer began 0", "claimer moved 0", "claimer ended 0"}));
}

TEST_F(TouchDispatchTest, NonSwallowingClaimerSharesTheTouch) {
    auto watcher = add("watcher", TouchMode::OneByOne, -1, false);
    watcher->claim = [](Touch*) { return true; };
    add("multi", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{0, {5, 5}}});
    touch(TouchPhase::Ended, {{0, {5, 5}}});
    EXPECT_EQ(journal, (std::vector<std::string>{"watcher began 0", "multi Began 0",
                                                 "watcher ended 0", "multi Ended 0"}));
}

TEST_F(TouchDispatchTest, TwoFingersInOneEventSplitBetweenClaimerAndMultiTouch) {
    auto left = add("left", TouchMode::OneByOne);
    left->claim = [](Touch* t) { return t->getLocation().x < 100; };
    auto multi = add("multi", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{1, {50, 0}}, {2, {300, 0}}});
    touch(TouchPhase::Moved, {{1, {60, 0}}, {2, {310, 0}}});
    EXPECT_EQ(journal, (std::vector<std::string>{"left began 1", "left began 2", "multi Began 2",
                                                 "left moved 1", "multi Moved 2"}));
    journal.clear();
    touch(TouchPhase::Began, {{3, {400, 0}}});
    touch(TouchPhase::Ended, {{2, {320, 0}}, {3, {400, 0}}});
    EXPECT_EQ(journal,
              (std::vector<std::string>{"left began 3", "multi Began 3", "multi Ended 2 3"}));
    EXPECT_EQ(director().getTouchDispatcher()->getActiveTouchCount(), 1u);
}

TEST_F(TouchDispatchTest, TouchKeepsItsIdentityFromBeganToEnded) {
    auto multi = add("multi", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{7, {10, 20}}});
    Touch* began = multi->lastTouches.at(0);
    touch(TouchPhase::Moved, {{7, {15, 25}}});
    touch(TouchPhase::Moved, {{7, {18, 30}}});
    ASSERT_EQ(multi->lastTouches.at(0), began);
    EXPECT_EQ(began->getStartLocation(), Vec2(10, 20));
    EXPECT_EQ(began->getPreviousLocation(), Vec2(15, 25));
    EXPECT_EQ(began->getLocation(), Vec2(18, 30));
    EXPECT_EQ(began->getDelta(), Vec2(3, 5));
    touch(TouchPhase::Ended, {{7, {18, 30}}});
    EXPECT_EQ(director().getTouchDispatcher()->getActiveTouchCount(), 0u);
    // Events of a finger never seen to begin are dropped.
    journal.clear();
    touch(TouchPhase::Moved, {{7, {1, 1}}});
    EXPECT_TRUE(journal.empty());
}

TEST_F(TouchDispatchTest, LayerRemovedByAnEarlierHandlerHearsNothing) {
    auto first = add("first", TouchMode::OneByOne, -1);
    {
        auto second = add("second", TouchMode::OneByOne, 0);
        engine::Layer* raw = second.get();
        first->onAny = [raw] { raw->removeFromParent(); };
    }
    add("multi", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{0, {0, 0}}});
    EXPECT_EQ(journal, (std::vector<std::string>{"first began 0", "multi Began 0"}));
}

TEST_F(TouchDispatchTest, OnlyRunningLayersReceiveInput) {
    auto offstage = makeRef<RecordingLayer>("off", journal, TouchMode::AllAtOnce);
    offstage->setKeypadEnabled(true);
    auto onstage = add("on", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{0, {0, 0}}});
    director().dispatchBackKey();
    EXPECT_EQ(journal, (std::vector<std::string>{"on Began 0"}));
    onstage->setTouchEnabled(false);
    onstage->removeFromParent();
    journal.clear();
    touch(TouchPhase::Ended, {{0, {0, 0}}});
    EXPECT_TRUE(journal.empty());
}

TEST_F(TouchDispatchTest, BackKeyReachesEveryKeypadLayerInRegistrationOrder) {
    auto b = add("b", TouchMode::AllAtOnce);
    auto a = add("a", TouchMode::AllAtOnce);
    add("silent", TouchMode::AllAtOnce);
    b->setKeypadEnabled(true);
    a->setKeypadEnabled(true);
    director().dispatchBackKey();
    EXPECT_EQ(journal, (std::vector<std::string>{"b back", "a back"}));
}

} // namespace
