#pragma once

#include <vector>

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Runs actions one after another; an action that ends inside a frame hands the rest of that frame's
// time to the next one, and instant actions at the boundary run in the same frame.
class Sequence : public ActionInterval {
public:
    static RefPtr<Sequence> create(std::vector<RefPtr<FiniteTimeAction>> actions);
    explicit Sequence(std::vector<RefPtr<FiniteTimeAction>> actions);

    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    [[nodiscard]] bool isDone() const override;
    // Advances to progress t (used when a sequence is nested in another container).
    void update(float t) override;

private:
    std::vector<RefPtr<FiniteTimeAction>> m_actions;
    std::size_t m_index = 0;
    bool m_currentStarted = false;
};

} // namespace engine
