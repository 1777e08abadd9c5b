#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

class Action;

// A node of the scene tree. Children are held by reference count, so a node
// removed from its parent stays valid while something else still holds it.
// Children are kept ordered by z-order; equal z keeps the order of arrival.
//
// Lifetime notes: the action manager and the scheduler hold a reference to a
// node while it has running actions or a scheduled update, exactly as a
// parent does. removeFromParent / removeChild with cleanup stop both, so a
// removed node can die as soon as its last holder lets go.
class Node : public Ref {
public:
    static RefPtr<Node> create();
    Node();
    ~Node() override;

    // --- tree -------------------------------------------------------------
    void addChild(const RefPtr<Node>& child);
    void addChild(const RefPtr<Node>& child, int zOrder);
    void addChild(const RefPtr<Node>& child, int zOrder, int tag);
    void removeChild(Node* child, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    [[nodiscard]] Node* getParent() const { return m_parent; }
    [[nodiscard]] Node* getChildByTag(int tag) const;
    // Children in drawing order (z ascending, then arrival).
    [[nodiscard]] const std::vector<RefPtr<Node>>& getChildren() const { return m_children; }
    [[nodiscard]] std::size_t getChildrenCount() const { return m_children.size(); }
    void reorderChild(Node* child, int zOrder);
    void setZOrder(int zOrder); // reorders inside the parent when there is one
    [[nodiscard]] int getZOrder() const { return m_zOrder; }
    // Changes whenever the drawing order among the layers registered for
    // touches may have changed: a subtree holding one added, removed or
    // reordered, or a layer registered or unregistered. Changes elsewhere in
    // the tree (a gem, an effect) leave it alone, so the touch dispatcher's
    // ranking of the layers stands across them.
    [[nodiscard]] static std::uint64_t touchOrderRevision();
    // Whether a layer registered for touches is in this subtree.
    [[nodiscard]] bool holdsTouchLayers() const { return m_touchLayers > 0; }

    // --- geometry -----------------------------------------------------------
    void setPosition(const Vec2& p) { m_position = p; }
    void setPosition(float x, float y) { m_position = {x, y}; }
    [[nodiscard]] const Vec2& getPosition() const { return m_position; }
    [[nodiscard]] float getPositionX() const { return m_position.x; }
    [[nodiscard]] float getPositionY() const { return m_position.y; }
    void setPositionX(float x) { m_position.x = x; }

    void setAnchorPoint(const Vec2& a) { m_anchorPoint = a; }
    [[nodiscard]] const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    // Anchor in points: anchor × content size.
    [[nodiscard]] Vec2 getAnchorPointInPoints() const;
    // Scenes and layers are placed by their origin, not by their anchor.
    void setIgnoreAnchorPointForPosition(bool ignore) { m_ignoreAnchor = ignore; }

    virtual void setContentSize(const Size& s) { m_contentSize = s; }
    [[nodiscard]] const Size& getContentSize() const { return m_contentSize; }

    void setScale(float s) { m_scaleX = m_scaleY = s; }
    void setScale(float sx, float sy) {
        m_scaleX = sx;
        m_scaleY = sy;
    }
    void setScaleX(float s) { m_scaleX = s; }
    // Uniform scale; meaningful when x and y agree (x is returned).
    [[nodiscard]] float getScale() const { return m_scaleX; }
    [[nodiscard]] float getScaleX() const { return m_scaleX; }
    [[nodiscard]] float getScaleY() const { return m_scaleY; }

    // Degrees, clockwise positive.
    void setRotation(float degrees) { m_rotation = degrees; }
    [[nodiscard]] float getRotation() const { return m_rotation; }

    void setVisible(bool v) { m_visible = v; }
    [[nodiscard]] bool isVisible() const { return m_visible; }
    // Visible itself and every ancestor visible.
    [[nodiscard]] bool isVisibleInTree() const;

    // 0 … 255; applies to this node only (children keep their own).
    virtual void setOpacity(std::uint8_t o) { m_opacity = o; }
    [[nodiscard]] std::uint8_t getOpacity() const { return m_opacity; }
    void setColor(const Color3B& c) { m_color = c; }
    [[nodiscard]] const Color3B& getColor() const { return m_color; }

    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] int getTag() const { return m_tag; }
    // What the node is for ("retry" for a button that retries), where its
    // picture alone does not say: for tools and stand-in artwork.
    void setName(std::string name) { m_name = std::move(name); }
    [[nodiscard]] const std::string& getName() const { return m_name; }

    // Transform from this node's space to its parent's, and to the world
    // (the running scene's space, in design units).
    [[nodiscard]] AffineTransform getNodeToParentTransform() const;
    [[nodiscard]] AffineTransform getNodeToWorldTransform() const;
    [[nodiscard]] Vec2 convertToNodeSpace(const Vec2& world) const;
    [[nodiscard]] Vec2 convertToWorldSpace(const Vec2& local) const;
    // Box in the parent's space (content rect through the node's transform).
    [[nodiscard]] Rect getBoundingBox() const;

    // --- actions -----------------------------------------------------------
    // Actions, updates and timed calls run only while the node is running; one
    // started during frame F gets its first step in frame F + 1 (input handled
    // before a frame's update belongs to that frame).
    Action* runAction(const RefPtr<Action>& action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    [[nodiscard]] int getNumberOfRunningActions() const { return m_runningActions; }

    // --- scheduling --------------------------------------------------------
    // Per-frame update: calls update(dt) every frame while the node is
    // running (between onEnter and onExit) and the frame loop is not paused.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);
    // Timed calls: fires `callback` every `interval` seconds (0: every
    // frame), `repeat` more times after the first (-1: forever), after
    // `delay`. `key` names the call for unschedule.
    void schedule(std::function<void(float)> callback, const std::string& key, float interval = 0,
                  int repeat = -1, float delay = 0);
    void scheduleOnce(std::function<void(float)> callback, const std::string& key, float delay);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();

    // Stops actions and scheduled calls of this node and all its children.
    virtual void cleanup();

    // --- lifecycle ---------------------------------------------------------
    // Called when the node enters / leaves a running scene.
    virtual void onEnter();
    virtual void onExit();
    [[nodiscard]] bool isRunning() const { return m_running; }

private:
    void insertChild(const RefPtr<Node>& child, int zOrder);
    void detachChild(std::size_t index, bool cleanup);
    // Adds `delta` to the touch-layer count of this node and its ancestors.
    void countTouchLayers(int delta);

    Node* m_parent = nullptr;
    std::vector<RefPtr<Node>> m_children;
    Vec2 m_position;
    Vec2 m_anchorPoint;
    Size m_contentSize;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_rotation = 0.0f;
    std::uint8_t m_opacity = 255;
    Color3B m_color;
    bool m_visible = true;
    bool m_ignoreAnchor = false;
    bool m_running = false;
    int m_zOrder = 0;
    int m_tag = -1;
    std::string m_name;
    std::uint64_t m_arrival = 0; // order of arrival among siblings
    // Kept by the action manager as it adds and stops this node's actions:
    // the game asks for it of many nodes in every frame.
    int m_runningActions = 0;
    // Live targets an action manager holds for this node: most nodes whose
    // actions are stopped have none, and need no look-up to tell.
    int m_actionTargets = 0;
    // Layers registered for touches in this subtree, this node included;
    // kept by the touch dispatcher and by the tree operations.
    int m_touchLayers = 0;
    friend class ActionManager;
    friend class TouchDispatcher;
};

} // namespace engine
