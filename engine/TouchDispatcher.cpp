#include "engine/TouchDispatcher.hpp"

#include <algorithm>

#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

namespace {
bool isSingle(const Layer* layer) {
    return layer->getTouchMode() == TouchMode::OneByOne;
}

// The renderer's order: children below zero, the node itself, then the other
// children (a node's children are kept sorted by z, then arrival). Subtrees
// without a layer registered for touches are passed over: leaving them out
// keeps the relative order of the layers, which is all the ranking uses.
template <typename Visit> void visitLayersInDrawingOrder(const Node& node, Visit& visit) {
    const auto& children = node.getChildren();
    std::size_t k = 0;
    for (; k < children.size() && children[k]->getZOrder() < 0; ++k)
        if (children[k]->holdsTouchLayers())
            visitLayersInDrawingOrder(*children[k], visit);
    visit(node);
    for (; k < children.size(); ++k)
        if (children[k]->holdsTouchLayers())
            visitLayersInDrawingOrder(*children[k], visit);
}
} // namespace

TouchDispatcher::~TouchDispatcher() = default;

void TouchDispatcher::addTouchLayer(Layer* layer) {
    if (!layer || isTouchRegistered(layer))
        return;
    m_handlers.push_back({layer, m_nextOrder++, 0, {}});
    m_orderDue = true;
    layer->countTouchLayers(1);
}

void TouchDispatcher::removeTouchLayer(Layer* layer) {
    if (std::erase_if(m_handlers, [layer](const Handler& h) { return h.layer == layer; }) > 0) {
        m_orderDue = true;
        layer->countTouchLayers(-1);
    }
}

void TouchDispatcher::updatePriority(Layer*) {
    m_orderDue = true;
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
    for (const Handler& h : m_handlers)
        h.layer->countTouchLayers(-1);
    m_handlers.clear();
    m_orderDue = true;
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
    // The ranking stands until a layer comes or goes or a subtree holding one
    // moves in the tree (Node::touchOrderRevision); a new handler always
    // brings a new revision.
    if (m_ranked && m_rankedScene == scene && m_rankedRevision == Node::touchOrderRevision())
        return;
    m_ranked = true;
    m_orderDue = true;
    m_rankedScene = scene;
    m_rankedRevision = Node::touchOrderRevision();
    for (auto& h : m_handlers)
        h.drawnAt = 0;
    if (!scene || m_handlers.empty())
        return;
    std::uint64_t drawn = 0;
    auto rank = [&](const Node& node) {
        ++drawn;
        for (auto& h : m_handlers)
            if (h.layer == &node)
                h.drawnAt = drawn;
    };
    visitLayersInDrawingOrder(*scene, rank);
}

TouchDispatcher::Order TouchDispatcher::snapshot(bool singleTouch) const {
    std::vector<const Handler*> chosen;
    for (const auto& h : m_handlers)
        if (isSingle(h.layer) == singleTouch)
            chosen.push_back(&h);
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
    Order out;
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
                std::erase(h.claimed, id);
            auto& slot = m_touches[id];
            slot = std::make_unique<Touch>(id, location);
            touches.push_back(slot.get());
            continue;
        }
        const auto it = m_touches.find(id);
        if (it == m_touches.end())
            continue; // a finger we never saw begin (e.g. it began during a fade)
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
    if (phase == TouchPhase::Began)
        rankByDrawingOrder(scene);
    {
        // The walk goes over the kept order, so it is made again only between
        // events; one due inside an event (a handler registered a layer, or
        // dispatched touches itself) is taken afresh for that walk.
        struct Depth {
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
            Depth(const Depth&) = delete;
            Depth& operator=(const Depth&) = delete;
        };
        if (m_orderDue && m_depth == 0) {
            m_single = snapshot(true);
            m_multi = snapshot(false);
            m_orderDue = false;
        }
        const Depth depth(m_depth);
        Order fresh;
        if (m_orderDue)
            fresh = snapshot(true);
        dispatchSingle(phase, touches, m_orderDue ? fresh : m_single);
        if (!touches.empty()) {
            if (m_orderDue)
                fresh = snapshot(false);
            dispatchMulti(phase, touches, m_orderDue ? fresh : m_multi);
        }
    }
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        // By the event's own ids: touches no longer holds the swallowed ones.
        for (const auto& point : points) {
            const int id = point.first;
            for (auto& h : m_handlers)
                std::erase(h.claimed, id);
            m_touches.erase(id);
        }
    }
}

void TouchDispatcher::dispatchSingle(TouchPhase phase, std::vector<Touch*>& touches,
                                     const Order& handlers) {
    if (handlers.empty())
        return;
    std::size_t kept = 0;
    for (Touch* touch : touches) {
        bool swallowed = false;
        // By index: the kept order is not changed during an event, but a
        // fresh one is a copy that the caller holds alike.
        for (std::size_t k = 0; k < handlers.size(); ++k) {
            Layer* const layer = handlers[k].first;
            const std::uint64_t order = handlers[k].second;
            Handler* h = live(layer, order);
            if (!h)
                continue; // left during this event
            const RefPtr<Layer> keep = retainRef(layer);
            const int id = touch->getId();
            bool claimed = false;
            if (phase == TouchPhase::Began) {
                claimed = layer->onTouchBegan(touch);
                if (claimed) {
                    if (Handler* again = live(layer, order))
                        again->claimed.push_back(id);
                }
            } else if (std::find(h->claimed.begin(), h->claimed.end(), id) != h->claimed.end()) {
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
            touches[kept++] = touch;
    }
    touches.resize(kept);
}

void TouchDispatcher::dispatchMulti(TouchPhase phase, const std::vector<Touch*>& touches,
                                    const Order& handlers) {
    for (std::size_t k = 0; k < handlers.size(); ++k) {
        Layer* const layer = handlers[k].first;
        if (!live(layer, handlers[k].second))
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
