/*
 * Pins down how nodes order their children, enter and leave a running scene, keep or lose actions
 * and scheduled calls on removal, and map points between local, parent and world space. Tests that
 * need time to pass start a scene and step it with runFrames at 1/60 s a frame; the ordering and
 * geometry tests work on detached nodes and run no frame. JournalNode writes lifecycle events into
 * a vector owned by the test, so callback order and the moment of deletion are compared as plain
 * strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SceneTestSupport.hpp"
#include "engine/Actions.hpp"
#include "engine/Node.hpp"
#include "engine/Sprite.hpp"

namespace {

using engine::makeRef;
using engine::Node;
using engine::RefPtr;
using engine::Vec2;
using scenetest::JournalNode;

class NodeTest : public scenetest::SceneFixture {};

// Reads the tags in the order the parent stores its children, so one comparison checks sorting and
// membership together.
std::vector<int> tagsOf(const Node& parent) {
    std::vector<int> tags;
    for (const auto& child : parent.getChildren())
        tags.push_back(child->getTag());
    return tags;
}

TEST_F(NodeTest, ChildrenSortByZAndKeepArrivalOrderWithinEqualZ) {
    auto parent = Node::create();
    const struct {
        int z;
        int tag;
    } adds[] = {{5, 1}, {0, 2}, {5, 3}, {-1, 4}, {0, 5}, {5, 6}};
    for (const auto& a : adds)
        parent->addChild(Node::create(), a.z, a.tag);
    // Z -1 holds tag 4, z 0 holds 2 then 5, and z 5 holds 1, 3, 6, each group in order of adding.
    EXPECT_EQ(tagsOf(*parent), (std::vector<int>{4, 2, 5, 1, 3, 6}));

    // A reordered child counts as arriving now among its new equals.
    parent->reorderChild(parent->getChildByTag(2), 5);
    EXPECT_EQ(tagsOf(*parent), (std::vector<int>{4, 5, 1, 3, 6, 2}));
    // Setting z on the child itself must re-sort the parent's list too. Tag 6 joins z -1 behind 4,
    // which was there first.
    parent->getChildByTag(6)->setZOrder(-1);
    EXPECT_EQ(tagsOf(*parent), (std::vector<int>{4, 6, 5, 1, 3, 2}));
}

TEST_F(NodeTest, RemovedNodeLivesWhileHeldAndDiesWithItsLastHolder) {
    // Declared before the nodes: JournalNode keeps a reference to it and writes from its
    // destructor, and locals are destroyed in reverse order.
    std::vector<std::string> journal;
    auto parent = Node::create();
    RefPtr<Node> held = makeRef<JournalNode>("child", journal);
    parent->addChild(held);
    held->removeFromParent();
    EXPECT_EQ(held->getParent(), nullptr);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    // No enter or exit line either, since the parent was never in a running scene.
    EXPECT_TRUE(journal.empty());
    held = nullptr;
    EXPECT_EQ(journal, (std::vector<std::string>{"child deleted"}));
}

TEST_F(NodeTest, EnterAndExitReachTheWholeSubtreeAndLateChildrenEnter) {
    std::vector<std::string> journal;
    auto scene = engine::Scene::create();
    auto a = makeRef<JournalNode>("a", journal);
    a->addChild(makeRef<JournalNode>("a1", journal));
    scene->addChild(a);
    // Nothing has entered up to here. Starting the scene enters the tree at once, without a frame,
    // and a comes before a1 because JournalNode writes its line before calling Node::onEnter.
    director().runWithScene(scene);
    EXPECT_EQ(journal, (std::vector<std::string>{"a enter", "a1 enter"}));
    EXPECT_TRUE(a->isRunning());

    journal.clear();
    a->addChild(makeRef<JournalNode>("late", journal));
    EXPECT_EQ(journal, (std::vector<std::string>{"late enter"}));

    journal.clear();
    a->removeFromParent();
    EXPECT_EQ(journal, (std::vector<std::string>{"a exit", "a1 exit", "late exit"}));
    EXPECT_FALSE(a->isRunning());
    // a1 is still attached to a, but leaving the scene has cleared the running state of the whole
    // subtree.
    EXPECT_FALSE(a->getChildren()[0]->isRunning());
}

TEST_F(NodeTest, RemovingWithCleanupStopsTheSubtreesActionsAndCalls) {
    auto scene = startScene();
    auto parent = Node::create();
    auto child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    int calls = 0;
    child->schedule([&](float) { ++calls; }, "tick");
    child->runAction(engine::MoveBy::create(1.0f, {100, 0}));
    parent->runAction(engine::RepeatForever::create(engine::RotateBy::create(1.0f, 90)));
    // The first frame makes no call, so three frames give two.
    runFrames(3);
    EXPECT_EQ(calls, 2);

    parent->removeFromParent(true);
    EXPECT_EQ(parent->getNumberOfRunningActions(), 0);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0);
    // Even put back on screen, nothing resumes.
    scene->addChild(parent);
    // Sampled after the removal, so the exact comparison below fails if a leftover move takes even
    // one step.
    const float x = child->getPositionX();
    runFrames(5);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(child->getPositionX(), x);
}

TEST_F(NodeTest, RemovingWithoutCleanupPausesAndResumesOnReturn) {
    auto scene = startScene();
    auto node = Node::create();
    scene->addChild(node);
    // 60 units in one second is one unit per frame, so x counts the steps taken. The first frame
    // only starts the action, hence 11 frames for 10 steps.
    node->runAction(engine::MoveBy::create(1.0f, {60, 0}));
    runFrames(11); // 10 steps
    node->removeFromParent(false);
    runFrames(10); // not running: no steps
    EXPECT_NEAR(node->getPositionX(), 10.0f, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    scene->addChild(node);
    // The action was paused, not restarted, so no starting frame is spent again: 10 + 10 = 20.
    runFrames(10);
    EXPECT_NEAR(node->getPositionX(), 20.0f, 1e-3);
}

TEST_F(NodeTest, CallbackThatRemovesItsOwnNodeWithCleanupIsSafe) {
    auto scene = startScene();
    std::vector<std::string> journal;
    {
        auto node = makeRef<JournalNode>("self", journal);
        scene->addChild(node);
        // The callbacks capture a raw pointer because a RefPtr inside them would itself count as a
        // holder of the node.
        Node* raw = node.get();
        node->runAction(engine::Sequence::create({
            engine::DelayTime::create(0.1f),
            engine::CallFunc::create([raw] { raw->removeFromParent(true); }),
            engine::MoveBy::create(1.0f, {10, 0}),
        }));
        // 0.05 s is three frames and the sequence's delay of 0.1 s is six, so cleanup runs inside
        // this callback while the sequence is still waiting.
        raw->scheduleOnce([raw](float) { raw->removeFromParent(true); }, "again", 0.05f);
    }
    runFrames(4); // the timed call removes it first (frame 3)
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    runFrames(1);
    // Nothing but the managers held it; cleanup let it go.
    EXPECT_EQ(journal.back(), "self deleted");
}

TEST_F(NodeTest, TransformAppliesAnchorScaleAndClockwiseRotation) {
    struct Row {
        const char* reason;
        Vec2 position, anchor;
        float scale, rotation;
        Vec2 local, expectedInParent;
    };
    // For the scale row, the anchor is local (20, 10). The point (40, 20) lies (20, 10) away from
    // it, doubled to (40, 20), and adding the position (100, 100) gives (140, 120).
    const Row rows[] = {
        {"anchor zero: origin at position", {10, 20}, {0, 0}, 1, 0, {0, 0}, {10, 20}},
        {"centred anchor: centre at position",
         {100, 100},
         {0.5f, 0.5f},
         1,
         0,
         {20, 10},
         {100, 100}},
        {"scale about the anchor", {100, 100}, {0.5f, 0.5f}, 2, 0, {40, 20}, {140, 120}},
        {"90 clockwise turns +x to -y", {0, 0}, {0, 0}, 1, 90, {10, 0}, {0, -10}},
        {"90 clockwise turns +y to +x", {0, 0}, {0, 0}, 1, 90, {0, 10}, {10, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        auto node = Node::create();
        node->setContentSize({40, 20});
        node->setPosition(row.position);
        node->setAnchorPoint(row.anchor);
        node->setScale(row.scale);
        node->setRotation(row.rotation);
        const Vec2 p = node->getNodeToParentTransform().apply(row.local);
        EXPECT_NEAR(p.x, row.expectedInParent.x, 1e-4);
        EXPECT_NEAR(p.y, row.expectedInParent.y, 1e-4);
    }
}

TEST_F(NodeTest, WorldConversionRoundTripsThroughNestedNodes) {
    auto outer = Node::create();
    outer->setPosition(200, 300);
    outer->setScale(2.0f);
    outer->setRotation(30);
    auto inner = engine::Sprite::create();
    inner->setContentSize({50, 50});
    inner->setPosition(10, 20);
    inner->setRotation(-75);
    outer->addChild(inner);
    // A round trip shows only that the two conversions are inverse to each other, so the centre
    // check below ties them to the parent's transform.
    const Vec2 world = inner->convertToWorldSpace({5, 7});
    const Vec2 back = inner->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, 5.0f, 1e-3);
    EXPECT_NEAR(back.y, 7.0f, 1e-3);
    // The sprite's centre is its position, seen through the parent.
    const Vec2 centre = inner->convertToWorldSpace({25, 25});
    // With the sprite's anchor at its middle, (25, 25) is the pivot of the -75 rotation and does
    // not move; both sides name the point (10, 20) inside outer.
    const Vec2 expected = outer->convertToWorldSpace({10, 20});
    EXPECT_NEAR(centre.x, expected.x, 1e-3);
    EXPECT_NEAR(centre.y, expected.y, 1e-3);
}

TEST_F(NodeTest, IgnoredAnchorPlacesLayersByTheirOrigin) {
    auto layer = engine::Layer::create();
    // On an ordinary node this anchor would move the origin half the content size left and down
    // from (10, 10).
    layer->setAnchorPoint({0.5f, 0.5f});
    layer->setPosition(10, 10);
    const Vec2 origin = layer->getNodeToParentTransform().apply({0, 0});
    EXPECT_EQ(origin, Vec2(10, 10));
    EXPECT_EQ(layer->getContentSize(), director().getVisibleSize());
}

TEST_F(NodeTest, BoundingBoxAndVisibilityInTree) {
    auto parent = Node::create();
    auto child = engine::Sprite::create();
    child->setContentSize({40, 20});
    child->setPosition(100, 100);
    child->setRotation(90);
    parent->addChild(child);
    // A quarter turn about the centre (100, 100) makes the 40 by 20 sprite 20 wide and 40 high, so
    // the box starts at (100 - 10, 100 - 20).
    const engine::Rect box = child->getBoundingBox();
    EXPECT_NEAR(box.origin.x, 90.0f, 1e-4);
    EXPECT_NEAR(box.origin.y, 80.0f, 1e-4);
    EXPECT_NEAR(box.size.width, 20.0f, 1e-4);
    EXPECT_NEAR(box.size.height, 40.0f, 1e-4);

    EXPECT_TRUE(child->isVisibleInTree());
    // Hiding the parent leaves the child's own flag alone; only the query that also looks at
    // ancestors changes.
    parent->setVisible(false);
    EXPECT_TRUE(child->isVisible());
    EXPECT_FALSE(child->isVisibleInTree());
}

} // namespace
