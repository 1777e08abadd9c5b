#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Runs an interval action again and again; never done.
class RepeatForever : public Action {
public:
    static RefPtr<RepeatForever> create(const RefPtr<ActionInterval>& action);
    explicit RepeatForever(const RefPtr<ActionInterval>& action);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    [[nodiscard]] bool isDone() const override { return false; }

private:
    RefPtr<ActionInterval> m_inner;
    bool m_innerStarted = false;
};

} // namespace engine
