#include "engine/ActionManager.hpp"

#include <algorithm>
#include <exception>

#include "engine/Log.hpp"

namespace engine {

ActionManager::~ActionManager() {
    removeAllActions();
}

std::size_t ActionManager::find(const Node* node) const {
    if (node == nullptr || node->m_actionTargets == 0)
        return kNone;
    const auto it = m_index.find(node);
    return it != m_index.end() && !m_targets[it->second].removed ? it->second : kNone;
}

void ActionManager::addAction(const RefPtr<Action>& action, Node* target, std::uint64_t frame) {
    if (!action || !target)
        return;
    std::size_t t = find(target);
    if (t == kNone) {
        t = m_targets.size();
        m_targets.push_back({retainRef(target), {}, false});
        m_index[target] = t;
        ++target->m_actionTargets;
    }
    m_targets[t].actions.push_back({action, frame});
    ++target->m_runningActions;
}

void ActionManager::stopEntry(Target& target, Entry& entry) {
    if (entry.removed())
        return;
    entry.startFrame = kStopped;
    --target.node->m_runningActions;
    m_sweepDue = true;
    // Keep the action alive through its own stop even if it was the last holder.
    const RefPtr<Action> keep = entry.action;
    keep->stop();
}

void ActionManager::retire(Target& target) {
    if (target.removed)
        return;
    target.removed = true;
    --target.node->m_actionTargets;
    m_sweepDue = true;
}

void ActionManager::removeAction(Action* action) {
    if (!action)
        return;
    // By index: a stop may run actions, which may add targets or entries.
    const HeldSweep held(*this);
    for (std::size_t k = 0; k < m_targets.size(); ++k) {
        if (m_targets[k].removed)
            continue;
        for (std::size_t i = 0; i < m_targets[k].actions.size(); ++i) {
            Entry& e = m_targets[k].actions[i];
            if (e.action.get() == action && !e.removed()) {
                stopEntry(m_targets[k], e);
                return;
            }
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    const std::size_t t = find(target);
    if (t == kNone)
        return;
    const HeldSweep held(*this);
    for (std::size_t i = 0; i < m_targets[t].actions.size(); ++i) {
        Entry& e = m_targets[t].actions[i];
        if (!e.removed() && e.action->getTag() == tag) {
            stopEntry(m_targets[t], e);
            break;
        }
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    const std::size_t t = find(target);
    if (t == kNone)
        return;
    // stop() may run more actions on the target (or on others); walk by index.
    // Every breaking gem's pictures stop theirs, and a sweep walks all targets:
    // the frame's one sweeps them together.
    const HeldSweep held(*this, false);
    for (std::size_t i = 0; i < m_targets[t].actions.size(); ++i)
        stopEntry(m_targets[t], m_targets[t].actions[i]);
    retire(m_targets[t]);
}

void ActionManager::removeAllActions() {
    const HeldSweep held(*this);
    for (std::size_t k = 0; k < m_targets.size(); ++k) {
        for (std::size_t i = 0; i < m_targets[k].actions.size(); ++i)
            stopEntry(m_targets[k], m_targets[k].actions[i]);
        retire(m_targets[k]);
    }
    m_sweepDue = true;
}

int ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const std::size_t t = find(target);
    if (t == kNone)
        return 0;
    const auto& actions = m_targets[t].actions;
    return static_cast<int>(
        std::count_if(actions.begin(), actions.end(), [](const Entry& e) { return !e.removed(); }));
}

std::size_t ActionManager::getTargetCount() const {
    return static_cast<std::size_t>(std::count_if(m_targets.begin(), m_targets.end(),
                                                  [](const Target& t) { return !t.removed; }));
}

void ActionManager::update(float dt, std::uint64_t frame) {
    if (m_walking)
        return;
    m_walking = true;
    // Target by target, each target's actions in turn. Actions run during the
    // walk are appended (to their target, or as a new target); they carry the
    // current frame and so wait for the next one. A step may grow either
    // array, so both are indexed afresh after it.
    for (std::size_t k = 0; k < m_targets.size(); ++k) {
        for (std::size_t i = 0; i < m_targets[k].actions.size(); ++i) {
            const Target& target = m_targets[k];
            if (target.removed || !target.node->isRunning())
                break;
            const Entry& entry = target.actions[i];
            if (entry.startFrame >= frame) // stopped ones too
                continue;
            Action* const action = entry.action.get();
            try {
                action->step(dt);
            } catch (const std::exception& e) {
                // Nothing escapes a frame: the failing action ends, the rest go on.
                Log::print("action failed: %s", e.what());
                stopEntry(m_targets[k], m_targets[k].actions[i]);
                continue;
            }
            // The step may have stopped it (cleanup from a callback).
            Entry& after = m_targets[k].actions[i];
            if (!after.removed() && action->isDone())
                stopEntry(m_targets[k], after);
        }
    }
    m_walking = false;
    sweep();
}

// A stop may stop other actions in turn, and a sweep then would move the
// targets under the loop that stops: sweeping waits for the outermost.
ActionManager::HeldSweep::HeldSweep(ActionManager& manager, bool sweepAfter)
    : m_manager(manager), m_sweepAfter(sweepAfter) {
    ++m_manager.m_sweepsHeld;
}

ActionManager::HeldSweep::~HeldSweep() {
    if (--m_manager.m_sweepsHeld == 0 && m_sweepAfter)
        m_manager.sweep();
}

void ActionManager::sweep() {
    if (m_walking || m_sweepsHeld > 0 || !m_sweepDue)
        return;
    for (auto& t : m_targets) {
        std::erase_if(t.actions, [](const Entry& e) { return e.removed(); });
        if (t.actions.empty())
            retire(t);
    }
    // Those just retired go in this sweep.
    m_sweepDue = false;
    // Release the targets after the list and the index are consistent: a
    // release may destroy a node whose destructor reaches back here.
    std::vector<Target> dropped;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < m_targets.size(); ++k) {
        Target& t = m_targets[k];
        if (!t.removed && kept == k) {
            ++kept; // in place: its index entry stands
            continue;
        }
        const auto it = m_index.find(t.node.get());
        // A newer target of the same node may own the index entry by now.
        const bool indexed = it != m_index.end() && it->second == k;
        if (t.removed) {
            if (indexed)
                m_index.erase(it);
            dropped.push_back(std::move(t));
            continue;
        }
        if (indexed)
            it->second = kept;
        m_targets[kept] = std::move(t);
        ++kept;
    }
    m_targets.resize(kept);
    dropped.clear();
}

} // namespace engine
