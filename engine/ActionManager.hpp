#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/Action.hpp"
#include "engine/Node.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Steps every running action once a frame, target by target in the order the
// targets got their first action, and each target's actions in the order
// they were run. A target is held (RefPtr) while it has actions, so a node
// removed without cleanup still lives until its actions end.
//
// Rules that keep runs reproducible: an action run during frame F (the frame
// counter of the director, also while input is handled before that frame's
// update) gets its first step in frame F + 1; actions step only while their
// target is running (in the running scene). Actions and targets may be added
// or removed from inside a step: removals are marked and swept after the walk.
// Each node's count of running actions is kept on the node as entries are
// added and stopped, so asking a node costs no look-up here.
class ActionManager {
public:
    ActionManager() = default;
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // The action must already be started on `target`.
    void addAction(const RefPtr<Action>& action, Node* target, std::uint64_t frame);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    [[nodiscard]] int getNumberOfRunningActionsInTarget(const Node* target) const;
    [[nodiscard]] std::size_t getTargetCount() const;

    // One frame of dt seconds; `frame` is the director's frame counter.
    void update(float dt, std::uint64_t frame);

private:
    struct Entry {
        RefPtr<Action> action;
        std::uint64_t startFrame = 0;
        bool removed = false;
    };
    struct Target {
        RefPtr<Node> node;
        std::vector<Entry> actions;
        bool removed = false;
    };

    Target* find(const Node* node) const;
    void stopEntry(Target& target, Entry& entry);
    void stepTarget(Target& target, float dt, std::uint64_t frame);
    void sweep();

    std::vector<std::unique_ptr<Target>> m_targets;
    // Live target of each node: looked up for every gem every frame, so not a
    // walk over all targets.
    std::unordered_map<const Node*, Target*> m_index;
    bool m_walking = false;
    // Something was marked removed since the last sweep; most frames nothing
    // was, and the sweep has nothing to do.
    bool m_sweepDue = false;
};

} // namespace engine
