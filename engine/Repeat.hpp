/*
 * Declares an interval action that counts finished rounds of one inner action and is done when the
 * count reaches the requested number.
 */
#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Runs an action a number of times in a row.
class Repeat : public ActionInterval {
public:
    static RefPtr<Repeat> create(const RefPtr<FiniteTimeAction>& action, unsigned times);
    Repeat(const RefPtr<FiniteTimeAction>& action, unsigned times);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    [[nodiscard]] bool isDone() const override;
    void update(float t) override;

private:
    RefPtr<FiniteTimeAction> m_inner;
    unsigned m_times;
    unsigned m_completed = 0;
    // True from the inner action's start to its stop, so stop() leaves an unstarted one alone.
    bool m_innerStarted = false;
};

} // namespace engine
