#pragma once

#include <functional>

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Calls a function once. The function must not outlive what it captures: capture the target node by
// reference-counted pointer or rely on the action dying with the node.
class CallFunc : public ActionInstant {
public:
    static RefPtr<CallFunc> create(std::function<void()> callback);
    explicit CallFunc(std::function<void()> callback);

    void execute() override;

private:
    std::function<void()> m_callback;
};

} // namespace engine
