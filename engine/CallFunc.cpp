/*
 * Wraps a function as an instant action; an empty function is accepted and execute then does
 * nothing.
 */
#include "engine/CallFunc.hpp"

namespace engine {

RefPtr<CallFunc> CallFunc::create(std::function<void()> callback) {
    return makeRef<CallFunc>(std::move(callback));
}

CallFunc::CallFunc(std::function<void()> callback) : m_callback(std::move(callback)) {}

void CallFunc::execute() {
    if (m_callback)
        m_callback();
}

} // namespace engine
