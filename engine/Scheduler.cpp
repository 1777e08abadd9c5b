/*
 * Keeps per-frame updates and timed calls in two lists and walks them once per update call,
 * updates first. Removing an entry only marks it; sweep later takes marked entries out, and does
 * nothing while m_walking is set. Callbacks may therefore schedule and unschedule freely without
 * shifting the indices the walk is using.
 */
#include "engine/Scheduler.hpp"

#include <algorithm>
#include <exception>

#include "engine/Log.hpp"

namespace engine {

namespace {
// Lets a sum of frame times that lands a hair short of the due time still fire in that frame.
constexpr double kTolerance = 1e-6;
} // namespace

Scheduler::~Scheduler() {
    unscheduleAll();
}

void Scheduler::scheduleUpdate(Node* node, std::uint64_t frame) {
    if (!node || isUpdateScheduled(node))
        return;
    // Each entry has its own allocation, so a reference held by the walk stays valid when a
    // callback makes the vector grow.
    auto entry = std::make_unique<Update>();
    entry->node = retainRef(node);
    entry->startFrame = frame;
    m_updates.push_back(std::move(entry));
}

void Scheduler::unscheduleUpdate(Node* node) {
    for (auto& u : m_updates)
        if (u->node.get() == node)
            u->removed = true;
    sweep();
}

bool Scheduler::isUpdateScheduled(const Node* node) const {
    return std::any_of(m_updates.begin(), m_updates.end(),
                       [node](const auto& u) { return !u->removed && u->node.get() == node; });
}

void Scheduler::schedule(Node* node, Callback callback, const std::string& key, float interval,
                         int repeat, float delay, std::uint64_t frame) {
    if (!node || !callback)
        return;
    // A replaced call is never changed in place: it may be the one running.
    for (auto& t : m_timers)
        if (t->node.get() == node && t->key == key)
            t->removed = true;
    auto timer = std::make_unique<Timer>();
    timer->node = retainRef(node);
    timer->key = key;
    timer->callback = std::move(callback);
    // A negative interval becomes 0, which is due on every frame.
    timer->interval = std::max(0.0f, interval);
    // Without a positive delay the first call waits one interval: interval 2 with delay 5 fires at
    // 5 s, then every 2 s; with delay 0 it starts at 2 s.
    timer->nextAt = delay > 0.0f ? delay : timer->interval;
    // Counts the calls after the first: 0 fires once, 3 fires four times, any negative value
    // repeats forever.
    timer->repeat = repeat < 0 ? -1 : repeat;
    timer->startFrame = frame;
    m_timers.push_back(std::move(timer));
    sweep();
}

void Scheduler::unschedule(Node* node, const std::string& key) {
    for (auto& t : m_timers)
        if (t->node.get() == node && t->key == key)
            t->removed = true;
    sweep();
}

bool Scheduler::isScheduled(const Node* node, const std::string& key) const {
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const auto& t) {
        return !t->removed && t->node.get() == node && t->key == key;
    });
}

void Scheduler::unscheduleAllCallbacks(Node* node) {
    for (auto& t : m_timers)
        if (t->node.get() == node)
            t->removed = true;
    sweep();
}

void Scheduler::unscheduleAllForNode(Node* node) {
    for (auto& u : m_updates)
        if (u->node.get() == node)
            u->removed = true;
    // This call ends in a sweep of both lists, so the updates marked above are dropped as well.
    unscheduleAllCallbacks(node);
}

void Scheduler::unscheduleAll() {
    for (auto& u : m_updates)
        u->removed = true;
    for (auto& t : m_timers)
        t->removed = true;
    sweep();
}

void Scheduler::update(float dt, std::uint64_t frame) {
    // A callback that calls update again gets no nested walk.
    if (m_walking)
        return;
    m_walking = true;
    runUpdates(dt, frame);
    runTimers(dt, frame);
    m_walking = false;
    sweep();
}

void Scheduler::runUpdates(float dt, std::uint64_t frame) {
    // Entries appended during the walk carry this frame and wait for the next.
    for (std::size_t i = 0; i < m_updates.size(); ++i) {
        Update& u = *m_updates[i];
        if (u.removed || u.startFrame >= frame || !u.node->isRunning())
            continue;
        const RefPtr<Node> keep = u.node;
        // An exception leaving this loop would skip the reset of m_walking, and from then on
        // update and sweep would return at once.
        try {
            keep->update(dt);
        } catch (const std::exception& e) {
            Log::print("update failed: %s", e.what());
        }
    }
}

void Scheduler::fire(Timer& timer, float dt) {
    timer.elapsed += dt;
    if (timer.elapsed < timer.nextAt - kTolerance)
        return;
    // The callback receives the time really accumulated, including any carried over, not the
    // nominal interval.
    const auto sinceLast = static_cast<float>(timer.elapsed);
    // Due at 1.0 with 1.25 elapsed leaves 0.25 for the next call. A timer fires at most once per
    // frame, so after a long frame the backlog is worked off over the following ones.
    timer.elapsed = timer.nextAt > 0.0 ? timer.elapsed - timer.nextAt : 0.0;
    timer.nextAt = timer.interval;
    // Settled before the callback runs, so isScheduled already answers false inside the last call.
    if (timer.repeat == 0)
        timer.removed = true;
    else if (timer.repeat > 0)
        --timer.repeat;
    // The timer stays in the list (only marked) until the walk ends, so the
    // callback may unschedule or replace itself.
    const RefPtr<Node> keep = timer.node;
    try {
        timer.callback(sinceLast);
    } catch (const std::exception& e) {
        Log::print("timed call %s failed: %s", timer.key.c_str(), e.what());
    }
}

void Scheduler::runTimers(float dt, std::uint64_t frame) {
    for (std::size_t i = 0; i < m_timers.size(); ++i) {
        Timer& t = *m_timers[i];
        if (t.removed || t.startFrame >= frame || !t.node->isRunning())
            continue;
        fire(t, dt);
    }
}

void Scheduler::sweep() {
    if (m_walking)
        return;
    // Moving the marked entries out leaves null slots to erase, and both member lists are complete
    // again before any node is released.
    std::vector<std::unique_ptr<Update>> droppedUpdates;
    std::vector<std::unique_ptr<Timer>> droppedTimers;
    for (auto& u : m_updates)
        if (u->removed)
            droppedUpdates.push_back(std::move(u));
    for (auto& t : m_timers)
        if (t->removed)
            droppedTimers.push_back(std::move(t));
    std::erase_if(m_updates, [](const auto& u) { return !u; });
    std::erase_if(m_timers, [](const auto& t) { return !t; });
    // Released last: a node dying here may call back into the scheduler.
    droppedUpdates.clear();
    droppedTimers.clear();
}

} // namespace engine
