#include "engine/ActionManager.hpp"

#include <algorithm>
#include <exception>

#include "engine/Log.hpp"

namespace engine {

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Target* ActionManager::find(const Node* node) const {
    const auto it = m_index.find(node);
    return it != m_index.end() && !it->second->removed ? it->second : nullptr;
}

void ActionManager::addAction(const RefPtr<Action>& action, Node* target, std::uint64_t frame) {
    if (!action || !target)
        return;
    Target* t = find(target);
    if (!t) {
        m_targets.push_back(std::make_unique<Target>());
        t = m_targets.back().get();
        t->node = retainRef(target);
        m_index[target] = t;
    }
    t->actions.push_back({action, frame, false});
    ++target->m_runningActions;
}

void ActionManager::stopEntry(Target& target, Entry& entry) {
    if (entry.removed)
        return;
    entry.removed = true;
    --target.node->m_runningActions;
    m_sweepDue = true;
    // Keep the action alive through its own stop even if it was the last holder.
    const RefPtr<Action> keep = entry.action;
    keep->stop();
}

void ActionManager::removeAction(Action* action) {
    if (!action)
        return;
    for (auto& t : m_targets) {
        if (t->removed)
            continue;
        for (auto& e : t->actions) {
            if (e.action.get() == action && !e.removed) {
                stopEntry(*t, e);
                sweep();
                return;
            }
        }
    }
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Target* t = find(target);
    if (!t)
        return;
    for (auto& e : t->actions) {
        if (!e.removed && e.action->getTag() == tag) {
            stopEntry(*t, e);
            break;
        }
    }
    sweep();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Target* t = find(target);
    if (!t)
        return;
    // stop() may run more actions on the target; walk by index.
    for (std::size_t i = 0; i < t->actions.size(); ++i)
        stopEntry(*t, t->actions[i]);
    t->removed = true;
    m_sweepDue = true;
    sweep();
}

void ActionManager::removeAllActions() {
    for (std::size_t k = 0; k < m_targets.size(); ++k) {
        Target& t = *m_targets[k];
        for (std::size_t i = 0; i < t.actions.size(); ++i)
            stopEntry(t, t.actions[i]);
        t.removed = true;
    }
    m_sweepDue = true;
    sweep();
}

int ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Target* t = find(target);
    if (!t)
        return 0;
    return static_cast<int>(std::count_if(t->actions.begin(), t->actions.end(),
                                          [](const Entry& e) { return !e.removed; }));
}

std::size_t ActionManager::getTargetCount() const {
    return static_cast<std::size_t>(std::count_if(m_targets.begin(), m_targets.end(),
                                                  [](const auto& t) { return !t->removed; }));
}

void ActionManager::stepTarget(Target& target, float dt, std::uint64_t frame) {
    // Actions run on this target during the walk are appended; they carry the
    // current frame and so wait for the next one.
    for (std::size_t i = 0; i < target.actions.size(); ++i) {
        if (target.removed || !target.node->isRunning())
            return;
        if (target.actions[i].removed || target.actions[i].startFrame >= frame)
            continue;
        const RefPtr<Action> action = target.actions[i].action;
        try {
            action->step(dt);
        } catch (const std::exception& e) {
            // Nothing escapes a frame: the failing action ends, the rest go on.
            Log::print("action failed: %s", e.what());
            stopEntry(target, target.actions[i]);
            continue;
        }
        // The step may have stopped it (cleanup from a callback) or appended.
        Entry& entry = target.actions[i];
        if (!entry.removed && action->isDone())
            stopEntry(target, entry);
    }
}

void ActionManager::update(float dt, std::uint64_t frame) {
    if (m_walking)
        return;
    m_walking = true;
    for (std::size_t k = 0; k < m_targets.size(); ++k) {
        Target* t = m_targets[k].get();
        if (t->removed)
            continue;
        const RefPtr<Node> keep = t->node; // a callback may drop the last other holder
        stepTarget(*t, dt, frame);
    }
    m_walking = false;
    sweep();
}

void ActionManager::sweep() {
    if (m_walking || !m_sweepDue)
        return;
    m_sweepDue = false;
    for (auto& t : m_targets) {
        std::erase_if(t->actions, [](const Entry& e) { return e.removed; });
        if (t->actions.empty())
            t->removed = true;
    }
    // Release the targets after the list is consistent: a release may destroy
    // a node whose destructor reaches back here.
    std::vector<std::unique_ptr<Target>> dropped;
    for (auto& t : m_targets) {
        if (!t->removed)
            continue;
        // A newer target of the same node may own the index entry by now.
        if (const auto it = m_index.find(t->node.get());
            it != m_index.end() && it->second == t.get())
            m_index.erase(it);
        dropped.push_back(std::move(t));
    }
    std::erase_if(m_targets, [](const std::unique_ptr<Target>& t) { return !t; });
    dropped.clear();
}

} // namespace engine
