/*
 * Sends touches and back key presses through the director to recording layers and menus, and
 * checks who hears them and in which order. The recording layers write into one journal owned by
 * the fixture, so a single comparison covers the recipients, their order and the touch ids. The
 * ordering tests build a tree and touch it; the change tests alter the tree between two touches.
 * The others cover claiming, swallowing, the life of a touch and layers removed during a dispatch.
 * A layer has to be running to hear input, so most are added to a scene that has already started.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "SceneTestSupport.hpp"
#include "engine/Layer.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItem.hpp"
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
    // Touch is enabled last, so the mode, priority and swallowing already have their final values
    // when it takes effect.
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
    // Runs at the end of note, inside the dispatcher's call, so a test can change the tree in the
    // middle of a dispatch. The back key writes to the journal directly and does not trigger it.
    std::function<void()> onAny;

    // The event is noted before claim is asked, so a refused touch still leaves a "began" line.
    // The return value is what tells the dispatcher whether the layer takes the touch.
    bool onTouchBegan(Touch* t) override {
        note("began", {t});
        return claim(t);
    }
    void onTouchMoved(Touch* t) override { note("moved", {t}); }
    void onTouchEnded(Touch* t) override { note("ended", {t}); }
    void onTouchCancelled(Touch* t) override { note("cancelled", {t}); }
    // The capital letter tells the all-at-once callbacks from the single-touch ones: "multi Began
    // 2" against "left began 2".
    void onTouchesBegan(const std::vector<Touch*>& ts) override { note("Began", ts); }
    void onTouchesMoved(const std::vector<Touch*>& ts) override { note("Moved", ts); }
    void onTouchesEnded(const std::vector<Touch*>& ts) override { note("Ended", ts); }
    void onKeyBackClicked() override { m_journal.push_back(m_name + " back"); }

    // Borrowed pointers from the latest touch event of either mode, replaced at the next one. The
    // tests read them while the finger is still down.
    std::vector<Touch*> lastTouches;

private:
    // Writes one line per callback, however many touches it carries: fingers 2 and 3 lifted
    // together give "multi Ended 2 3". The touches are stored before onAny runs, so a hook can
    // already read them.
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

// Gives each test a started scene and a journal, with short ways to add a layer and to send an
// event. Layers added through it share the default z, so between equal priorities the one added
// later is on top.
class TouchDispatchTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        m_scene = startScene();
    }
    // The result may be ignored, since the scene keeps its children alive. A caller needs it just
    // to set a claim, hook or flag on the layer.
    RefPtr<RecordingLayer> add(const std::string& name, TouchMode mode, int priority = 0,
                               bool swallows = true) {
        auto layer = makeRef<RecordingLayer>(name, journal, mode, priority, swallows);
        m_scene->addChild(layer);
        return layer;
    }
    // Each point is a finger id with a position. Several points in one call form a single event,
    // which matters for layers that take touches all at once.
    void touch(TouchPhase phase, std::vector<std::pair<int, Vec2>> points) {
        director().dispatchTouches(phase, points);
    }

    std::vector<std::string> journal; // outlives the layers
    // Declared after the journal because members are destroyed in reverse order: this reference to
    // the scene is released first.
    RefPtr<engine::Scene> m_scene;
};

// Lower numbers hear first, so -10 comes before 0. The multi-touch layer has the lowest number of
// all, -500, and was added first, yet it still hears last: priority does not lift it over the
// single-touch layers.
TEST_F(TouchDispatchTest, SingleTouchLayersByPriorityThenTopmostThenMultiTouch) {
    add("multi", TouchMode::AllAtOnce, -500);
    add("below", TouchMode::OneByOne, 0);
    add("first", TouchMode::OneByOne, -10);
    add("above", TouchMode::OneByOne, 0); // same z, added later: drawn over "below"
    touch(TouchPhase::Began, {{3, {1, 1}}});
    EXPECT_EQ(journal, (std::vector<std::string>{"first began 3", "above began 3", "below began 3",
                                                 "multi Began 3"}));
    // Nobody claimed: the single-touch layers hear nothing more of it.
    journal.clear();
    touch(TouchPhase::Ended, {{3, {1, 1}}});
    EXPECT_EQ(journal, (std::vector<std::string>{"multi Ended 3"}));
}

// A piece of a scene tree: a single-touch layer that claims nothing (so the
// journal shows the order in which every layer hears the touch) or a plain
// node that holds others.
struct Piece {
    const char* name;
    const char* parent; // "": the scene; nullptr: running outside the scene
    int z = 0;
    bool layer = true;
    int priority = 0;
};

struct TieCase {
    const char* reason;
    std::vector<Piece> pieces;                       // added in this order
    // Applied once the whole tree stands and before the touch, so the layers have already
    // registered with their old z.
    std::vector<std::pair<const char*, int>> raised; // z changes after adding
    std::vector<std::string> heard;                  // layers, first to hear first
};
// GoogleTest finds this overload by the argument's type and shows the reason for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const TieCase& c, std::ostream* os) {
    *os << c.reason;
}

class TouchDispatchTieTest : public TouchDispatchTest,
                             public testing::WithParamInterface<TieCase> {};

// Builds the tree in the order listed, applies the z changes and sends one touch that nobody
// claims, so that it travels through all the layers. A piece must come after its parent in the
// list, because the lookup throws for a name not yet added, and names must be unique within a
// case, because they are the map's keys.
TEST_P(TouchDispatchTieTest, EqualPrioritiesGoToTheTopmostFirst) {
    const TieCase& c = GetParam();
    std::map<std::string, RefPtr<engine::Node>> nodes;
    std::vector<RefPtr<engine::Node>> loose;
    for (const Piece& piece : c.pieces) {
        RefPtr<engine::Node> node = engine::Node::create();
        if (piece.layer)
            node =
                makeRef<RecordingLayer>(piece.name, journal, TouchMode::OneByOne, piece.priority);
        if (!piece.parent) {
            // With no parent to pass the call on, the node is entered by hand; otherwise its layer
            // would not be running and would hear nothing.
            node->onEnter();
            loose.push_back(node);
        } else {
            // The first character decides: an empty name means the scene itself, a non-empty one
            // is looked up among the pieces already added.
            engine::Node* parent = *piece.parent ? nodes.at(piece.parent).get() : m_scene.get();
            parent->addChild(node, piece.z);
        }
        nodes[piece.name] = node;
    }
    for (const auto& [name, z] : c.raised)
        nodes.at(name)->setZOrder(z);

    touch(TouchPhase::Began, {{0, {1, 1}}});
    std::vector<std::string> expected;
    for (const std::string& name : c.heard)
        expected.push_back(name + " began 0");
    EXPECT_EQ(journal, expected);
    // Pairs the onEnter made by hand above, as these nodes have no parent to take them off stage.
    for (const auto& node : loose)
        node->onExit();
}

// Each row gives the reason, the pieces, the z changes and the expected order. In the subtree row
// "low in front" has z -100 and "high in back" has z 100, but the two are never compared: their
// holders are, and front at 2 is drawn over back at 1.
INSTANTIATE_TEST_SUITE_P(
    Trees, TouchDispatchTieTest,
    testing::Values(TieCase{"registered later and drawn above",
                            {{"under", "", 0}, {"over", "", 10}},
                            {},
                            {"over", "under"}},
                    TieCase{"registered later and drawn below",
                            {{"over", "", 10}, {"under", "", 0}},
                            {},
                            {"over", "under"}},
                    TieCase{"equal z: the later arrival is drawn over the earlier",
                            {{"first", "", 5}, {"second", "", 5}},
                            {},
                            {"second", "first"}},
                    TieCase{"a child at z 0 is drawn over its parent layer",
                            {{"parent", "", 0}, {"child", "parent", 0}},
                            {},
                            {"child", "parent"}},
                    TieCase{"a child below zero is drawn before its parent layer",
                            {{"parent", "", 0}, {"child", "parent", -1}},
                            {},
                            {"parent", "child"}},
                    TieCase{"a layer's z ranks it only among its siblings' subtrees",
                            {{"back", "", 1, false},
                             {"front", "", 2, false},
                             {"high in back", "back", 100},
                             {"low in front", "front", -100}},
                            {},
                            {"low in front", "high in back"}},
                    TieCase{"a z change after registering counts at the next touch",
                            {{"was above", "", 5}, {"raised", "", 0}},
                            {{"raised", 10}},
                            {"raised", "was above"}},
                    TieCase{"priority still comes before the drawing order",
                            {{"eager", "", 0, true, -5}, {"on top", "", 10, true, 0}},
                            {},
                            {"eager", "on top"}},
                    TieCase{"layers outside the scene come after, in registration order",
                            {{"loose one", nullptr}, {"in scene", ""}, {"loose two", nullptr}},
                            {},
                            {"in scene", "loose one", "loose two"}}));

// The ranking of a touch is kept for the next one until the layers' part of
// the tree changes. Each case touches once (ranking the tree below), changes
// the tree one way, and touches again:
//   back (z 1) { a }      front (z 2) { b { c (z 1) } }
// so that the first touch is heard by c, b, a in turn.
struct ChangeCase {
    const char* reason;
    // Receives the named nodes, the scene and the journal; the last is there for changes that
    // create a new recording layer.
    std::function<void(std::map<std::string, RefPtr<engine::Node>>&, engine::Scene&,
                       std::vector<std::string>&)>
        change;
    std::vector<std::string> heard; // at the second touch
};
void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.reason;
}

class TouchDispatchChangeTest : public TouchDispatchTest,
                                public testing::WithParamInterface<ChangeCase> {};

// The first touch makes the dispatcher rank the layers, so the second one shows whether the change
// was noticed. It uses finger id 1 instead of 0, which keeps its journal lines distinct from the
// first touch's.
TEST_P(TouchDispatchChangeTest, ATouchAfterTheTreeChangedGoesToTheNewTopmostFirst) {
    const ChangeCase& c = GetParam();
    std::map<std::string, RefPtr<engine::Node>> nodes;
    // Files the layer under its name before returning it, so that nodes["b"] exists by the time
    // "c" is added beneath it, and the change can find it later.
    auto layer = [&](const char* name) {
        RefPtr<engine::Node> node = makeRef<RecordingLayer>(name, journal, TouchMode::OneByOne);
        nodes[name] = node;
        return node;
    };
    nodes["back"] = engine::Node::create();
    nodes["front"] = engine::Node::create();
    m_scene->addChild(nodes["back"], 1);
    m_scene->addChild(nodes["front"], 2);
    nodes["back"]->addChild(layer("a"));
    nodes["front"]->addChild(layer("b"));
    nodes["b"]->addChild(layer("c"), 1);
    touch(TouchPhase::Began, {{0, {1, 1}}});
    touch(TouchPhase::Ended, {{0, {1, 1}}});
    // Checks the starting order first, since the second touch proves nothing if this one was
    // wrong. The Ended event left no line because no layer had claimed the touch.
    ASSERT_EQ(journal, (std::vector<std::string>{"c began 0", "b began 0", "a began 0"}));

    journal.clear();
    c.change(nodes, *m_scene, journal);
    touch(TouchPhase::Began, {{1, {1, 1}}});
    std::vector<std::string> expected;
    for (const std::string& name : c.heard)
        expected.push_back(name + " began 1");
    EXPECT_EQ(journal, expected);
}

using Nodes = std::map<std::string, RefPtr<engine::Node>>;
// In the first row back goes from z 1 to 3 and passes front at 2, so "a" is now heard first, while
// "c" and "b" keep their order inside front. With "c" at -1 only the order inside front turns
// round: "b", "c", then "a".
INSTANTIATE_TEST_SUITE_P(
    Changes, TouchDispatchChangeTest,
    testing::Values(
        ChangeCase{"a holder of a layer raised over the others",
                   [](Nodes& n, engine::Scene&, auto&) { n["back"]->setZOrder(3); },
                   {"a", "c", "b"}},
        ChangeCase{
            "a holder reordered by its parent",
            [](Nodes& n, engine::Scene& scene, auto&) { scene.reorderChild(n["front"].get(), 0); },
            {"a", "c", "b"}},
        ChangeCase{"a layer's child put below zero, so drawn before its parent",
                   [](Nodes& n, engine::Scene&, auto&) { n["c"]->setZOrder(-1); },
                   {"b", "c", "a"}},
        ChangeCase{"a layer added on top",
                   [](Nodes& n, engine::Scene& scene, auto& journal) {
                       n["d"] = makeRef<RecordingLayer>("d", journal, TouchMode::OneByOne);
                       scene.addChild(n["d"], 5);
                   },
                   {"d", "c", "b", "a"}},
        ChangeCase{"a layer added at the bottom of a holder",
                   [](Nodes& n, engine::Scene&, auto& journal) {
                       n["d"] = makeRef<RecordingLayer>("d", journal, TouchMode::OneByOne);
                       // At z -1 the new layer is drawn before "b", its sibling at 0, but front as
                       // a whole still lies over back. So "d" is heard after "c" and "b" and
                       // before "a".
                       n["front"]->addChild(n["d"], -1);
                   },
                   {"c", "b", "d", "a"}},
        ChangeCase{"the topmost layer removed",
                   [](Nodes& n, engine::Scene&, auto&) { n["c"]->removeFromParent(); },
                   {"b", "a"}},
        ChangeCase{"a holder of two layers removed",
                   [](Nodes& n, engine::Scene&, auto&) { n["front"]->removeFromParent(); },
                   {"a"}},
        ChangeCase{"a layer moved under another parent",
                   [](Nodes& n, engine::Scene&, auto&) {
                       // The map still holds a reference, so the layer survives between leaving
                       // one parent and joining the next. As a child of "c" it is drawn over it
                       // and is heard first.
                       n["a"]->removeFromParent();
                       n["c"]->addChild(n["a"]);
                   },
                   {"a", "c", "b"}},
        ChangeCase{"a subtree holding a layer moved whole",
                   [](Nodes& n, engine::Scene&, auto&) {
                       n["front"]->removeFromParent(false);
                       // Front becomes a sibling of "a", below it at -1 against 0, and takes "b"
                       // and "c" along: "a", "c", "b".
                       n["back"]->addChild(n["front"], -1);
                   },
                   {"a", "c", "b"}},
        ChangeCase{"a layer no longer registered",
                   [](Nodes& n, engine::Scene&, auto&) {
                       // The map stores plain node references, while the touch switch belongs to
                       // Layer. The cast holds because "c" was created as a RecordingLayer. The
                       // node stays in the tree and just stops hearing touches.
                       static_cast<engine::Layer*>(n["c"].get())->setTouchEnabled(false);
                   },
                   {"b", "a"}},
        ChangeCase{"nodes without layers added, raised and removed: nothing changes",
                   [](Nodes& n, engine::Scene& scene, auto&) {
                       auto effect = engine::Node::create();
                       n["b"]->addChild(effect, 7);
                       scene.addChild(engine::Node::create(), 9);
                       effect->setZOrder(-4);
                       effect->removeFromParent();
                   },
                   {"c", "b", "a"}},
        ChangeCase{"a hidden layer keeps its place: the ranking is the drawing order",
                   [](Nodes& n, engine::Scene&, auto&) { n["c"]->setVisible(false); },
                   {"c", "b", "a"}}));

// What makes the ranking stand across a game's frames: gems and effects come
// and go in every frame, and none of them holds a layer.
TEST_F(TouchDispatchTest, OnlyChangesToTheLayersPartOfTheTreeCountAsNewDrawingOrder) {
    auto holder = engine::Node::create();
    m_scene->addChild(holder, 1);
    auto a = add("a", TouchMode::OneByOne);
    // Read after the layer is in place, since adding a layer changes the revision too. The number
    // itself means nothing here; it is just compared for having changed or not.
    const auto revision = engine::Node::touchOrderRevision();
    auto effect = engine::Node::create();
    holder->addChild(effect);
    a->addChild(engine::Node::create(), 3);
    effect->setZOrder(5);
    effect->removeFromParent();
    // This moves holder from above "a" to below it, 1 to -2 against 0, and still does not count,
    // because there is no layer inside holder.
    holder->setZOrder(-2);
    EXPECT_EQ(engine::Node::touchOrderRevision(), revision);
    a->setZOrder(4);
    EXPECT_NE(engine::Node::touchOrderRevision(), revision);
}

// The case that matters on screen: a picture added over a button, at the
// buttons' priority, in a menu that registered after the button's.
TEST_F(TouchDispatchTest, TheMenuDrawnOnTopTakesATapOnOverlappingItems) {
    std::vector<std::string> fired;
    auto makeMenu = [&](const std::string& name, engine::Vec2 at) {
        // The name is copied into the callback, which runs after makeMenu has returned and its
        // parameters are gone.
        auto item =
            makeRef<engine::MenuItem>([&fired, name](engine::MenuItem*) { fired.push_back(name); });
        item->setContentSize({100, 100});
        item->setPosition(at);
        return engine::Menu::create({item});
    };
    m_scene->addChild(makeMenu("button", {100, 100}), 1);
    m_scene->addChild(makeMenu("cover", {150, 100}), 10);

    // Items are 100 wide and centred on their positions, so the button spans x 50 to 150 and the
    // cover 100 to 200. The tap at 120 hits both, 60 hits the button alone and 190 the cover
    // alone.
    for (const Vec2 at : {Vec2(120, 100), Vec2(60, 100), Vec2(190, 100)}) {
        touch(TouchPhase::Began, {{0, at}});
        touch(TouchPhase::Ended, {{0, at}});
    }
    EXPECT_EQ(fired, (std::vector<std::string>{"cover", "button", "cover"}))
        << "where they overlap the cover wins; the button still works beside it";
}

// The claimer goes first with priority -1 and swallows by default, so neither "after" nor "multi"
// hears even the beginning. The move and the end go straight to the claimer.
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

// With swallowing off, a claim still brings the layer the later events, but the touch also travels
// on. In each event the single-touch layer hears it before the multi-touch one.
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
    // Finger 1 at x 50 is claimed and swallowed, finger 2 at x 300 is refused and goes on to
    // "multi". The layer is asked about each finger separately, although both arrive in one event.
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
    // Fingers 2 and 3 were lifted and finger 1 never was, so one touch remains.
    EXPECT_EQ(director().getTouchDispatcher()->getActiveTouchCount(), 1u);
}

// A phone may report a finger down again without its lift: the old claim
// goes with the old touch, and the new one is claimed (or not) afresh.
TEST_F(TouchDispatchTest, AFingerThatBeginsAgainWithoutEndingIsClaimedAfresh) {
    // The first touch at x 50 is claimed and hidden from "multi"; the second, at x 300 with the
    // same id, is refused. If the old claim lingered, the move would go to "board" instead of
    // "multi".
    auto board = add("board", TouchMode::OneByOne);
    board->claim = [](Touch* t) { return t->getLocation().x < 100; };
    auto multi = add("multi", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{0, {50, 0}}});
    touch(TouchPhase::Began, {{0, {300, 0}}});
    touch(TouchPhase::Moved, {{0, {310, 0}}});
    EXPECT_EQ(multi->lastTouches.at(0)->getStartLocation(), Vec2(300, 0)) << "a new touch";
    touch(TouchPhase::Ended, {{0, {320, 0}}});
    EXPECT_EQ(journal, (std::vector<std::string>{"board began 0", "board began 0", "multi Began 0",
                                                 "multi Moved 0", "multi Ended 0"}));
}

TEST_F(TouchDispatchTest, TouchKeepsItsIdentityFromBeganToEnded) {
    auto multi = add("multi", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{7, {10, 20}}});
    Touch* began = multi->lastTouches.at(0);
    touch(TouchPhase::Moved, {{7, {15, 25}}});
    touch(TouchPhase::Moved, {{7, {18, 30}}});
    // The same object must serve the finger throughout. This is an ASSERT because the checks below
    // read through the pointer saved at the beginning.
    ASSERT_EQ(multi->lastTouches.at(0), began);
    EXPECT_EQ(began->getStartLocation(), Vec2(10, 20));
    EXPECT_EQ(began->getPreviousLocation(), Vec2(15, 25));
    EXPECT_EQ(began->getLocation(), Vec2(18, 30));
    // The delta is the last step, not the whole way: (18, 30) less (15, 25) gives (3, 5), while
    // the start stays at (10, 20).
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
        // The inner scope drops the test's own reference, and the hook captures a raw pointer so
        // that it does not keep the layer alive either. The layer is thus removed in mid-dispatch
        // with nothing in the test holding it. Send just one event here: the hook runs on each one
        // "first" hears, and the pointer must not be used after the removal.
        auto second = add("second", TouchMode::OneByOne, 0);
        engine::Layer* raw = second.get();
        first->onAny = [raw] { raw->removeFromParent(); };
    }
    add("multi", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{0, {0, 0}}});
    EXPECT_EQ(journal, (std::vector<std::string>{"first began 0", "multi Began 0"}));
}

TEST_F(TouchDispatchTest, OnlyRunningLayersReceiveInput) {
    // Never added to the scene, so it hears neither the touch nor the back key, although both are
    // enabled. "on" has no keypad enabled, hence no "on back" line.
    auto offstage = makeRef<RecordingLayer>("off", journal, TouchMode::AllAtOnce);
    offstage->setKeypadEnabled(true);
    auto onstage = add("on", TouchMode::AllAtOnce);
    touch(TouchPhase::Began, {{0, {0, 0}}});
    director().dispatchBackKey();
    EXPECT_EQ(journal, (std::vector<std::string>{"on Began 0"}));
    // Finger 0 is still down at this point, so its lift comes when the layer that heard it begin
    // is no longer listening.
    onstage->setTouchEnabled(false);
    onstage->removeFromParent();
    journal.clear();
    touch(TouchPhase::Ended, {{0, {0, 0}}});
    EXPECT_TRUE(journal.empty());
}

// "b" is added and enabled before "a", so neither alphabetical nor topmost-first order would give
// the expected result. "silent" is running but never enables the keypad, and so stays out of the
// journal.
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
