#include "engine/Layer.hpp"

#include "engine/Director.hpp"
#include "engine/TouchDispatcher.hpp"

namespace engine {

namespace {
TouchDispatcher* dispatcher() {
    return Director::getInstance()->getTouchDispatcher();
}
} // namespace

RefPtr<Layer> Layer::create() {
    return makeRef<Layer>();
}

Layer::Layer() {
    setIgnoreAnchorPointForPosition(true);
    setContentSize(Director::getInstance()->getVisibleSize());
}

Layer::~Layer() {
    // A layer is normally unregistered by onExit; this covers one dropped
    // while still running (a scene released without exiting).
    unregisterInput();
}

void Layer::setTouchEnabled(bool enabled) {
    if (m_touchEnabled == enabled)
        return;
    m_touchEnabled = enabled;
    if (!isRunning())
        return;
    if (enabled)
        dispatcher()->addTouchLayer(this);
    else
        dispatcher()->removeTouchLayer(this);
}

void Layer::setTouchMode(TouchMode mode) {
    if (m_touchMode == mode)
        return;
    m_touchMode = mode;
    // Claims of the old mode mean nothing in the new one: register afresh.
    if (isRunning() && m_touchEnabled) {
        dispatcher()->removeTouchLayer(this);
        dispatcher()->addTouchLayer(this);
    }
}

void Layer::setTouchPriority(int priority) {
    m_touchPriority = priority;
    if (isRunning() && m_touchEnabled)
        dispatcher()->updatePriority(this);
}

void Layer::setSwallowsTouches(bool swallows) {
    m_swallows = swallows;
}

void Layer::setKeypadEnabled(bool enabled) {
    if (m_keypadEnabled == enabled)
        return;
    m_keypadEnabled = enabled;
    if (!isRunning())
        return;
    if (enabled)
        dispatcher()->addKeypadLayer(this);
    else
        dispatcher()->removeKeypadLayer(this);
}

void Layer::onTouchesBegan(const std::vector<Touch*>&) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&) {}
bool Layer::onTouchBegan(Touch*) {
    return false;
}
void Layer::onTouchMoved(Touch*) {}
void Layer::onTouchEnded(Touch*) {}
void Layer::onTouchCancelled(Touch*) {}

void Layer::onEnter() {
    // Registered before the children enter: where the drawing order cannot
    // rank them (outside the running scene), a parent layer comes first.
    registerInput();
    Node::onEnter();
}

void Layer::onExit() {
    unregisterInput();
    Node::onExit();
}

void Layer::registerInput() {
    if (m_touchEnabled)
        dispatcher()->addTouchLayer(this);
    if (m_keypadEnabled)
        dispatcher()->addKeypadLayer(this);
}

void Layer::unregisterInput() {
    dispatcher()->removeTouchLayer(this);
    dispatcher()->removeKeypadLayer(this);
}

} // namespace engine
