#pragma once

#include <vector>

#include "engine/Node.hpp"
#include "engine/Touch.hpp"

namespace engine {

enum class TouchMode {
    AllAtOnce, // multi-touch: onTouchesBegan/Moved/Ended/Cancelled with every touch of the event
    OneByOne,  // single-touch: onTouchBegan claims one touch; the rest of its events follow it
};

// A screen layer: sized to the visible area, placed by its origin, and the
// node kind that receives input. Touch and keypad registrations are active
// only while the layer is running (in the running scene).
//
// Dispatch order for one touch event: single-touch layers first, by
// ascending priority (lower value first; among equal priorities the layer
// drawn on top first, see TouchDispatcher); a single-touch layer that claims
// a touch (onTouchBegan true) with swallowing on removes it from the event
// for everyone after it. Then multi-touch layers, by the same order, get the
// touches that are left.
class Layer : public Node {
public:
    static RefPtr<Layer> create();
    Layer();
    ~Layer() override;

    void setTouchEnabled(bool enabled);
    void setTouchMode(TouchMode mode);
    [[nodiscard]] TouchMode getTouchMode() const { return m_touchMode; }
    void setTouchPriority(int priority);
    [[nodiscard]] int getTouchPriority() const { return m_touchPriority; }
    void setSwallowsTouches(bool swallows);
    [[nodiscard]] bool isSwallowsTouches() const { return m_swallows; }

    // Back key: delivered to every keypad-enabled running layer.
    void setKeypadEnabled(bool enabled);
    virtual void onKeyBackClicked() {}

    // Multi-touch callbacks.
    virtual void onTouchesBegan(const std::vector<Touch*>& touches);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches);
    // Single-touch callbacks.
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);

    void onEnter() override;
    void onExit() override;

private:
    void registerInput();
    void unregisterInput();

    bool m_touchEnabled = false;
    bool m_keypadEnabled = false;
    bool m_swallows = true;
    TouchMode m_touchMode = TouchMode::AllAtOnce;
    int m_touchPriority = 0;
};

} // namespace engine
