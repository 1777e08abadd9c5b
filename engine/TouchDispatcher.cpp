/*
 * Delivers touch and Back key events to registered layers. An event first turns finger ids into
 * Touch objects, then offers them to the single-touch layers, which may take some away, and passes
 * the remainder to the multi-touch layers. Callbacks can change the registrations, so delivery
 * runs over copied pairs of layer and order number and checks each pair against the current list
 * before using it. Claims made at Began decide who hears the rest of a finger's events; they and
 * the Touch objects go once Ended or Cancelled has been delivered.
 */
#include "engine/TouchDispatcher.hpp"

#include <algorithm>
#include <unordered_map>

#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

namespace {
bool isSingle(const Layer* layer) {
    return layer->getTouchMode() == TouchMode::OneByOne;
}

// The renderer's order: children below zero, the node itself, then the other
// children (a node's children are kept sorted by z, then arrival).
template <typename Visit> void visitInDrawingOrder(const Node& node, Visit& visit) {
    // Relies on the children being sorted by z: the first loop stops at the first child that is
    // not below zero, and k carries on from there. With z of -1, 0 and 2 the visits go child,
    // node, child, child.
    const auto& children = node.getChildren();
    std::size_t k = 0;
    for (; k < children.size() && children[k]->getZOrder() < 0; ++k)
        visitInDrawingOrder(*children[k], visit);
    visit(node);
    for (; k < children.size(); ++k)
        visitInDrawingOrder(*children[k], visit);
}
} // namespace

TouchDispatcher::~TouchDispatcher() = default;

void TouchDispatcher::addTouchLayer(Layer* layer) {
    if (!layer || isTouchRegistered(layer))
        return;
    // A fresh order number tells this registration from an earlier one of the same layer or
    // address. The drawing rank starts at 0, so until the next Began the layer comes after ranked
    // layers of equal priority.
    m_handlers.push_back({layer, m_nextOrder++, 0, {}});
}

void TouchDispatcher::removeTouchLayer(Layer* layer) {
    std::erase_if(m_handlers, [layer](const Handler& h) { return h.layer == layer; });
}

void TouchDispatcher::updatePriority(Layer*) {
    // Priorities are read when an event is dispatched; nothing is cached.
}

void TouchDispatcher::addKeypadLayer(Layer* layer) {
    if (!layer)
        return;
    const bool known = std::any_of(m_keypad.begin(), m_keypad.end(),
                                   [layer](const auto& k) { return k.first == layer; });
    if (!known)
        m_keypad.emplace_back(layer, m_nextOrder++);
}

void TouchDispatcher::removeKeypadLayer(Layer* layer) {
    std::erase_if(m_keypad, [layer](const auto& k) { return k.first == layer; });
}

bool TouchDispatcher::isTouchRegistered(const Layer* layer) const {
    return std::any_of(m_handlers.begin(), m_handlers.end(),
                       [layer](const Handler& h) { return h.layer == layer; });
}

void TouchDispatcher::clear() {
    m_handlers.clear();
    m_keypad.clear();
    m_touches.clear();
}

// Finds a registration only if both layer and order match; a layer that left and registered again
// during the event has a new number and is not found. The pointer holds only until m_handlers
// changes.
TouchDispatcher::Handler* TouchDispatcher::live(Layer* layer, std::uint64_t order) {
    for (auto& h : m_handlers)
        if (h.layer == layer && h.order == order)
            return &h;
    return nullptr;
}

void TouchDispatcher::rankByDrawingOrder(const Node* scene) {
    std::unordered_map<const Node*, Handler*> byNode;
    for (auto& h : m_handlers) {
        // Clears the rank from the previous touch, so a layer no longer in the scene does not keep
        // its old place.
        h.drawnAt = 0;
        byNode.emplace(h.layer, &h);
    }
    if (!scene || byNode.empty())
        return;
    std::uint64_t drawn = 0;
    auto rank = [&](const Node& node) {
        // Every visited node counts, registered or not; only the relative order matters.
        ++drawn;
        if (const auto it = byNode.find(&node); it != byNode.end())
            it->second->drawnAt = drawn;
    };
    visitInDrawingOrder(*scene, rank);
}

std::vector<std::pair<Layer*, std::uint64_t>> TouchDispatcher::snapshot(bool singleTouch) const {
    std::vector<const Handler*> chosen;
    for (const auto& h : m_handlers)
        if (isSingle(h.layer) == singleTouch)
            chosen.push_back(&h);
    // Priority decides first, then drawing rank from high to low with 0 last, then registration.
    // At equal priority, ranks 2, 0 and 5 are served as 5, 2, 0; a layer of priority -1 precedes
    // them all whatever its rank.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Handler* a, const Handler* b) {
        if (a->layer->getTouchPriority() != b->layer->getTouchPriority())
            return a->layer->getTouchPriority() < b->layer->getTouchPriority();
        if (a->drawnAt != b->drawnAt) {
            if (a->drawnAt == 0 || b->drawnAt == 0)
                return b->drawnAt == 0;
            return a->drawnAt > b->drawnAt; // topmost first
        }
        return a->order < b->order;
    });
    // Copies pairs rather than handler pointers, which would dangle once a callback adds or
    // removes a layer.
    std::vector<std::pair<Layer*, std::uint64_t>> out;
    out.reserve(chosen.size());
    for (const Handler* h : chosen)
        out.emplace_back(h->layer, h->order);
    return out;
}

std::vector<Touch*> TouchDispatcher::touchesFor(TouchPhase phase,
                                                const std::vector<std::pair<int, Vec2>>& points) {
    std::vector<Touch*> touches;
    for (const auto& [id, location] : points) {
        if (phase == TouchPhase::Began) {
            // A finger that begins again without having ended starts afresh.
            for (auto& h : m_handlers)
                h.claimed.erase(id);
            // The map owns the Touch; the returned pointers are borrowed and stay good until the
            // id's entry is erased or replaced.
            auto& slot = m_touches[id];
            slot = std::make_unique<Touch>(id, location);
            touches.push_back(slot.get());
            continue;
        }
        const auto it = m_touches.find(id);
        if (it == m_touches.end())
            continue; // a finger we never saw begin (e.g. it began during a fade)
        // Ended and Cancelled move the touch too, so handlers see the final location.
        it->second->moveTo(location);
        touches.push_back(it->second.get());
    }
    return touches;
}

void TouchDispatcher::dispatchTouches(TouchPhase phase,
                                      const std::vector<std::pair<int, Vec2>>& points,
                                      const Node* scene) {
    std::vector<Touch*> touches = touchesFor(phase, points);
    if (touches.empty())
        return;
    // A further finger going down ranks the layers anew, also for fingers already held.
    if (phase == TouchPhase::Began)
        rankByDrawingOrder(scene);
    // The ids are copied before delivery because dispatchSingle removes swallowed touches from the
    // list, and those fingers need cleaning up as well.
    std::vector<int> ids;
    for (const Touch* t : touches)
        ids.push_back(t->getId());
    dispatchSingle(phase, touches);
    if (!touches.empty())
        dispatchMulti(phase, touches);
    // Cleanup waits until after delivery, as the callbacks use the Touch objects and the claims
    // select who is called.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        for (int id : ids) {
            for (auto& h : m_handlers)
                h.claimed.erase(id);
            m_touches.erase(id);
        }
    }
}

void TouchDispatcher::dispatchSingle(TouchPhase phase, std::vector<Touch*>& touches) {
    // Taken once for all touches of the event, so a layer that registers meanwhile first hears the
    // next event.
    const auto handlers = snapshot(true);
    if (handlers.empty())
        return;
    std::vector<Touch*> left;
    for (Touch* touch : touches) {
        bool swallowed = false;
        for (const auto& [layer, order] : handlers) {
            Handler* h = live(layer, order);
            if (!h)
                continue; // left during this event
            // Keeps the layer alive if its callback drops the last other reference;
            // isSwallowsTouches is still read afterwards.
            const RefPtr<Layer> keep = retainRef(layer);
            const int id = touch->getId();
            bool claimed = false;
            if (phase == TouchPhase::Began) {
                claimed = layer->onTouchBegan(touch);
                if (claimed) {
                    // Looked up again because the callback may have changed m_handlers and left h
                    // dangling. If the layer has left, no claim is stored, but it can still
                    // swallow this Began.
                    if (Handler* again = live(layer, order))
                        again->claimed.insert(id);
                }
            } else if (h->claimed.count(id) != 0) {
                // Only layers that claimed the finger at Began get here; one that declined hears
                // no more of it.
                claimed = true;
                if (phase == TouchPhase::Moved)
                    layer->onTouchMoved(touch);
                else if (phase == TouchPhase::Ended)
                    layer->onTouchEnded(touch);
                else
                    layer->onTouchCancelled(touch);
            }
            if (claimed && layer->isSwallowsTouches()) {
                swallowed = true;
                break;
            }
        }
        if (!swallowed)
            left.push_back(touch);
    }
    // What remains is for the multi-touch layers: touches nobody claimed, or claimed only by
    // layers that do not swallow.
    touches = std::move(left);
}

void TouchDispatcher::dispatchMulti(TouchPhase phase, const std::vector<Touch*>& touches) {
    // Each layer gets the whole remaining list in one call, and none can withhold it from the
    // next.
    for (const auto& [layer, order] : snapshot(false)) {
        if (!live(layer, order))
            continue;
        const RefPtr<Layer> keep = retainRef(layer);
        switch (phase) {
        case TouchPhase::Began:
            layer->onTouchesBegan(touches);
            break;
        case TouchPhase::Moved:
            layer->onTouchesMoved(touches);
            break;
        case TouchPhase::Ended:
            layer->onTouchesEnded(touches);
            break;
        case TouchPhase::Cancelled:
            layer->onTouchesCancelled(touches);
            break;
        }
    }
}

void TouchDispatcher::dispatchBackKey() {
    // Works on a copy, as a callback may change m_keypad. Layers are called in registration order,
    // and none can stop the key from reaching the others.
    const auto layers = m_keypad;
    for (const auto& entry : layers) {
        // Plain variables: clang 14 cannot capture structured bindings in a lambda.
        Layer* const layer = entry.first;
        const auto order = entry.second;
        // Comparing the order as well skips a layer that left and came back during this key press.
        const bool stillThere = std::any_of(m_keypad.begin(), m_keypad.end(), [&](const auto& k) {
            return k.first == layer && k.second == order;
        });
        if (!stillThere)
            continue;
        const RefPtr<Layer> keep = retainRef(layer);
        layer->onKeyBackClicked();
    }
}

} // namespace engine
