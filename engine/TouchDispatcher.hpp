#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/Geometry.hpp"
#include "engine/Touch.hpp"

namespace engine {

class Layer;

// Routes touches and the Back key to the layers registered for them (running
// layers only; Layer registers in onEnter and leaves in onExit and its
// destructor). Single-touch layers come first by ascending priority, equal
// priorities in order of registration; a claiming layer that swallows takes
// the touch away from everyone after it. Multi-touch layers then get what is
// left. A Touch keeps its identity per finger id from Began to Ended or
// Cancelled.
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

    void dispatchTouches(TouchPhase phase, const std::vector<std::pair<int, Vec2>>& points);
    void dispatchBackKey();
    // Forgets every registration, finger and claim.
    void clear();
    [[nodiscard]] std::size_t getActiveTouchCount() const { return m_touches.size(); }

private:
    struct Handler {
        Layer* layer = nullptr;
        std::uint64_t order = 0; // registration sequence
        std::set<int> claimed;   // finger ids claimed (single-touch)
    };

    [[nodiscard]] std::vector<Touch*> touchesFor(TouchPhase phase,
                                                 const std::vector<std::pair<int, Vec2>>& points);
    [[nodiscard]] std::vector<std::pair<Layer*, std::uint64_t>> snapshot(bool singleTouch) const;
    Handler* live(Layer* layer, std::uint64_t order);
    void dispatchSingle(TouchPhase phase, std::vector<Touch*>& touches);
    void dispatchMulti(TouchPhase phase, const std::vector<Touch*>& touches);
    void sortHandlers();

    std::vector<Handler> m_handlers;
    std::vector<std::pair<Layer*, std::uint64_t>> m_keypad;
    std::map<int, std::unique_ptr<Touch>> m_touches;
    std::uint64_t m_nextOrder = 1;
};

} // namespace engine
