#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/Action.hpp"
#include "engine/Node.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Steps every running action once a frame, target by target in the order the
// targets got their first action, and each target's actions in the order
// they were run. A target is held (RefPtr) while it has actions, so a node
// removed without cleanup still lives until its actions end; one whose
// actions were all stopped at once lives until the end of the next frame's
// walk at the latest.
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
    // A stopped entry waits for the sweep with a start no frame reaches, so
    // that the walk tells both with one comparison (and an entry is 16 bytes).
    static constexpr std::uint64_t kStopped = static_cast<std::uint64_t>(-1);
    struct Entry {
        RefPtr<Action> action;
        std::uint64_t startFrame = 0;
        [[nodiscard]] bool removed() const { return startFrame == kStopped; }
    };
    struct Target {
        RefPtr<Node> node;
        std::vector<Entry> actions;
        bool removed = false;
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Index of the node's live target in m_targets, or kNone.
    [[nodiscard]] std::size_t find(const Node* node) const;
    void stopEntry(Target& target, Entry& entry);
    // Marks a live target removed, for the sweep.
    void retire(Target& target);
    void sweep();
    class HeldSweep {
    public:
        // `sweepAfter` false leaves the sweep to the frame's walk (or to the
        // next removal that sweeps).
        explicit HeldSweep(ActionManager& manager, bool sweepAfter = true);
        ~HeldSweep();
        HeldSweep(const HeldSweep&) = delete;
        HeldSweep& operator=(const HeldSweep&) = delete;

    private:
        ActionManager& m_manager;
        bool m_sweepAfter;
    };

    // Targets by value, in one array the frame walks straight through; an
    // index, not a reference, is kept across a step, which may add targets.
    // Nothing is erased while the walk is under way (removals are swept after
    // it), so what the walk holds stays alive without references of its own.
    std::vector<Target> m_targets;
    // Live target of each node: looked up for every gem every frame, so not a
    // walk over all targets.
    std::unordered_map<const Node*, std::size_t> m_index;
    bool m_walking = false;
    int m_sweepsHeld = 0; // stop loops under way (HeldSweep)
    // Something was marked removed since the last sweep; most frames nothing
    // was, and the sweep has nothing to do.
    bool m_sweepDue = false;
};

} // namespace engine
