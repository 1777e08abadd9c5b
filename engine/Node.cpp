/*
 * Keeps the scene tree and the state that hangs on it: links between parents and children, sibling
 * order, transforms and the running flag. Parents hold their children by reference, while a child
 * points back with a plain pointer that add, detach and the destructor keep in step. Enter, exit
 * and cleanup spread from a node down through copies of the child lists, because callbacks may
 * change the lists meanwhile. Actions and timed calls are handed to the director's action manager
 * and scheduler together with the current frame number. Touch-layer counts travel the other way,
 * up the parent chain.
 */
#include "engine/Node.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Action.hpp"
#include "engine/ActionManager.hpp"
#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/Scheduler.hpp"

namespace engine {

namespace {
// Shared by all parents: only the relative order among siblings matters.
std::uint64_t g_nextArrival = 0;
// Only a change in this value means anything, not its size: one addChild of a subtree holding
// touch layers raises it twice, in countTouchLayers and in insertChild.
std::uint64_t g_touchOrderRevision = 0;

Director& director() {
    return *Director::getInstance();
}
std::uint64_t currentFrame() {
    return director().getTotalFrames();
}
} // namespace

RefPtr<Node> Node::create() {
    return makeRef<Node>();
}

Node::Node() = default;

// A child may outlive its parent when something else holds it, so its plain back pointer is
// cleared here rather than left dangling.
Node::~Node() {
    for (auto& child : m_children)
        child->m_parent = nullptr;
}

// --- tree -------------------------------------------------------------------

void Node::addChild(const RefPtr<Node>& child) {
    if (child)
        addChild(child, child->m_zOrder, child->m_tag);
}

void Node::addChild(const RefPtr<Node>& child, int zOrder) {
    if (child)
        addChild(child, zOrder, child->m_tag);
}

// The other overloads end here, filling in the child's stored z-order and tag. A null child, or
// the node itself, is ignored silently; a child that has a parent must be removed from it first.
void Node::addChild(const RefPtr<Node>& child, int zOrder, int tag) {
    if (!child || child.get() == this)
        return;
    if (child->m_parent) {
        Log::print("addChild: node already has a parent; ignored");
        return;
    }
    child->m_tag = tag;
    child->m_parent = this;
    // The child arrives with the count of its whole subtree, so this node and its ancestors grow
    // by that number at once.
    if (child->m_touchLayers > 0)
        countTouchLayers(child->m_touchLayers);
    insertChild(child, zOrder);
    // Entered last, so that onEnter finds the child already linked and in its place among its
    // siblings.
    if (m_running && !child->m_running)
        child->onEnter();
}

std::uint64_t Node::touchOrderRevision() {
    return g_touchOrderRevision;
}

void Node::countTouchLayers(int delta) {
    for (Node* n = this; n; n = n->m_parent)
        n->m_touchLayers += delta;
    ++g_touchOrderRevision;
}

void Node::insertChild(const RefPtr<Node>& child, int zOrder) {
    // Reordering moves only this child's subtree; it matters to touches
    // only when a layer registered for them is in it.
    if (child->m_touchLayers > 0)
        ++g_touchOrderRevision;
    child->m_zOrder = zOrder;
    // A reordered child gets a new number too, and so goes behind siblings that already have the
    // same z.
    child->m_arrival = ++g_nextArrival;
    // After every sibling of lower or equal z: equal z keeps arrival order.
    const auto at = std::upper_bound(m_children.begin(), m_children.end(), zOrder,
                                     [](int z, const RefPtr<Node>& n) { return z < n->m_zOrder; });
    m_children.insert(at, child);
}

void Node::removeChild(Node* child, bool cleanup) {
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [child](const RefPtr<Node>& n) { return n.get() == child; });
    if (it != m_children.end())
        detachChild(static_cast<std::size_t>(it - m_children.begin()), cleanup);
}

void Node::detachChild(std::size_t index, bool cleanup) {
    // Held here so the child outlives its own onExit even when we were its
    // last holder.
    const RefPtr<Node> child = m_children[index];
    // The child leaves while still linked, so its onExit can reach its parent and ancestors.
    if (child->m_running)
        child->onExit();
    if (cleanup)
        child->cleanup();
    // onExit may have changed the list; find the child again.
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    // If onExit or cleanup already removed the child, the list and counts were settled then;
    // taking the layers off twice would spoil the ancestors' counts.
    if (it != m_children.end() && child->m_parent == this) {
        child->m_parent = nullptr;
        m_children.erase(it);
        if (child->m_touchLayers > 0)
            countTouchLayers(-child->m_touchLayers);
    }
}

void Node::removeAllChildren(bool cleanup) {
    // Walks a copy, since each removal edits m_children. The parent check skips a child that an
    // earlier one's exit has already taken away.
    const std::vector<RefPtr<Node>> children = m_children;
    for (const auto& child : children)
        if (child->m_parent == this)
            removeChild(child.get(), cleanup);
}

void Node::removeFromParent(bool cleanup) {
    if (m_parent)
        m_parent->removeChild(this, cleanup);
}

Node* Node::getChildByTag(int tag) const {
    for (const auto& child : m_children)
        if (child->m_tag == tag)
            return child.get();
    return nullptr;
}

void Node::reorderChild(Node* child, int zOrder) {
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [child](const RefPtr<Node>& n) { return n.get() == child; });
    if (it == m_children.end())
        return;
    // The list may be the last holder, so this reference keeps the child alive between erase and
    // insert. The child is neither exited nor entered again.
    const RefPtr<Node> keep = *it;
    m_children.erase(it);
    insertChild(keep, zOrder);
}

void Node::setZOrder(int zOrder) {
    // Without a parent the value is just stored, and addChild without a z-order uses it later.
    if (m_parent)
        m_parent->reorderChild(this, zOrder);
    else
        m_zOrder = zOrder;
}

// --- geometry ---------------------------------------------------------------

Vec2 Node::getAnchorPointInPoints() const {
    return {m_anchorPoint.x * m_contentSize.width, m_anchorPoint.y * m_contentSize.height};
}

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->m_parent)
        if (!n->m_visible)
            return false;
    return true;
}

AffineTransform Node::getNodeToParentTransform() const {
    // translate(position) · rotate (clockwise) · scale · translate(−anchor)
    const double radians = static_cast<double>(m_rotation) * std::numbers::pi / 180.0;
    const auto cs = static_cast<float>(std::cos(radians));
    const auto sn = static_cast<float>(std::sin(radians));
    AffineTransform t;
    // At 90 degrees and scale 1, a = 0, b = -1, c = 1, d = 0, so the point (1, 0) goes to (0, -1):
    // clockwise with y pointing up.
    t.a = cs * m_scaleX;
    t.b = -sn * m_scaleX;
    t.c = sn * m_scaleY;
    t.d = cs * m_scaleY;
    const Vec2 anchor = m_ignoreAnchor ? Vec2{} : getAnchorPointInPoints();
    // Shifts the origin so that the anchor lands on the position. A 100 by 40 node anchored at
    // (0.5, 0.5), unrotated at scale 1 and placed at (200, 100), gets tx = 150 and ty = 80.
    t.tx = m_position.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = m_position.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    for (const Node* p = m_parent; p; p = p->m_parent)
        t = p->getNodeToParentTransform().concat(t);
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const {
    return getNodeToWorldTransform().inverted().apply(world);
}

Vec2 Node::convertToWorldSpace(const Vec2& local) const {
    return getNodeToWorldTransform().apply(local);
}

Rect Node::getBoundingBox() const {
    const AffineTransform t = getNodeToParentTransform();
    const float w = m_contentSize.width;
    const float h = m_contentSize.height;
    // All four corners are needed, as rotation or a negative scale can make any of them the
    // outermost. A 100 by 40 node turned by 90 degrees gives a box 40 wide and 100 high.
    const Vec2 corners[] = {t.apply({0, 0}), t.apply({w, 0}), t.apply({0, h}), t.apply({w, h})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// --- actions ----------------------------------------------------------------

Action* Node::runAction(const RefPtr<Action>& action) {
    if (!action)
        return nullptr;
    action->startWithTarget(this);
    director().getActionManager()->addAction(action, this, currentFrame());
    return action.get();
}

void Node::stopAllActions() {
    director().getActionManager()->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    // The target check keeps a node from stopping an action that runs on another node.
    if (action && action->getTarget() == this)
        director().getActionManager()->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    director().getActionManager()->removeActionByTag(tag, this);
}

// --- scheduling -------------------------------------------------------------

void Node::scheduleUpdate() {
    director().getScheduler()->scheduleUpdate(this, currentFrame());
}

void Node::unscheduleUpdate() {
    director().getScheduler()->unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, const std::string& key, float interval,
                    int repeat, float delay) {
    director().getScheduler()->schedule(this, std::move(callback), key, interval, repeat, delay,
                                        currentFrame());
}

void Node::scheduleOnce(std::function<void(float)> callback, const std::string& key, float delay) {
    // No repeats after the first call, so it fires once when the delay is over.
    schedule(std::move(callback), key, 0.0f, 0, delay);
}

void Node::unschedule(const std::string& key) {
    director().getScheduler()->unschedule(this, key);
}

// Like the engines the game was written for, this also ends the per-frame update.
void Node::unscheduleAllCallbacks() {
    director().getScheduler()->unscheduleAllForNode(this);
}

void Node::cleanup() {
    stopAllActions();
    director().getScheduler()->unscheduleAllForNode(this);
    const std::vector<RefPtr<Node>> children = m_children;
    for (const auto& child : children)
        child->cleanup();
}

// --- lifecycle --------------------------------------------------------------

void Node::onEnter() {
    // Set before the children are entered: a child added by one of their callbacks is then entered
    // by addChild itself, and the loop skips any already running.
    m_running = true;
    const std::vector<RefPtr<Node>> children = m_children;
    for (const auto& child : children)
        if (child->m_parent == this && !child->m_running)
            child->onEnter();
}

void Node::onExit() {
    // Cleared first, so that a child added during the exit is not entered. The running check below
    // spares a child that a sibling's exit has already removed from a second onExit.
    m_running = false;
    const std::vector<RefPtr<Node>> children = m_children;
    for (const auto& child : children)
        if (child->m_running)
            child->onExit();
}

} // namespace engine
