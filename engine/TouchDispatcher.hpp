#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Geometry.hpp"
#include "engine/Touch.hpp"

namespace engine {

class Layer;
class Node;

// Routes touches and the Back key to the layers registered for them (running
// layers only; Layer registers in onEnter and leaves in onExit and its
// destructor). Single-touch layers come first by ascending priority; a
// claiming layer that swallows takes the touch away from everyone after it.
// Multi-touch layers then get what is left, in the same order.
//
// Among equal priorities the layer drawn on top hears first, so a picture
// covering a button gets the tap meant for it. "On top" is the order the
// renderer draws the running scene in (children below zero, the node, then
// the other children; siblings by z, then by arrival), taken when a touch
// begins and kept for the moves and the end that follow; it is taken again
// only after the layers' part of the tree changed. Layers that
// were not in the running scene then come after the others, in order of
// registration. A Touch keeps its identity per finger id from Began to Ended
// or Cancelled.
//
// Handlers may register, unregister or destroy layers while an event is
// delivered: each event walks a snapshot and skips layers that have left.
class TouchDispatcher {
public:
    TouchDispatcher() = default;
    ~TouchDispatcher();
    TouchDispatcher(const TouchDispatcher&) = delete;
    TouchDispatcher& operator=(const TouchDispatcher&) = delete;

    void addTouchLayer(Layer* layer);
    void removeTouchLayer(Layer* layer);
    // Re-sorts after a priority change; keeps the registration order.
    void updatePriority(Layer* layer);
    void addKeypadLayer(Layer* layer);
    void removeKeypadLayer(Layer* layer);
    [[nodiscard]] bool isTouchRegistered(const Layer* layer) const;

    // `scene` is the running scene, whose drawing order ranks equal
    // priorities; none ranks every layer by registration alone.
    void dispatchTouches(TouchPhase phase, const std::vector<std::pair<int, Vec2>>& points,
                         const Node* scene);
    void dispatchBackKey();
    // Forgets every registration, finger and claim.
    void clear();
    [[nodiscard]] std::size_t getActiveTouchCount() const { return m_touches.size(); }

private:
    struct Handler {
        Layer* layer = nullptr;
        std::uint64_t order = 0; // registration sequence
        // Place in the running scene's drawing order at the last touch-began,
        // counted from 1 so that 0 can mean "not in the scene".
        std::uint64_t drawnAt = 0;
        std::vector<int> claimed; // finger ids claimed (single-touch)
    };
    // Handlers in the order an event walks them: (layer, registration).
    using Order = std::vector<std::pair<Layer*, std::uint64_t>>;

    [[nodiscard]] std::vector<Touch*> touchesFor(TouchPhase phase,
                                                 const std::vector<std::pair<int, Vec2>>& points);
    [[nodiscard]] Order snapshot(bool singleTouch) const;
    Handler* live(Layer* layer, std::uint64_t order);
    void rankByDrawingOrder(const Node* scene);
    void dispatchSingle(TouchPhase phase, std::vector<Touch*>& touches, const Order& handlers);
    void dispatchMulti(TouchPhase phase, const std::vector<Touch*>& touches, const Order& handlers);

    std::vector<Handler> m_handlers;
    std::vector<std::pair<Layer*, std::uint64_t>> m_keypad;
    std::map<int, std::unique_ptr<Touch>> m_touches;
    std::uint64_t m_nextOrder = 1;
    // What the handlers' drawnAt were ranked against.
    bool m_ranked = false;
    const Node* m_rankedScene = nullptr;
    std::uint64_t m_rankedRevision = 0;
    // The walking order of each kind, kept until a registration, a priority
    // or the ranking changes (m_orderDue); m_depth counts events under way.
    Order m_single;
    Order m_multi;
    bool m_orderDue = true;
    int m_depth = 0;
};

} // namespace engine
