#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Per-frame updates and timed calls of nodes. Updates run in the order
// scheduleUpdate was called, then timed calls in the order they were
// scheduled. A node is held (RefPtr) while it has an update or a timed call.
//
// Like actions, anything scheduled during frame F first runs in frame F + 1,
// and only while its node is running; a timed call's clock stands still while
// its node is not running. A timed call fires when its time reaches the delay
// (first call) or the interval, with the 1e-6 s tolerance of actions; the
// time past that point carries over to the next call. Scheduling the same key
// again replaces the call (it then runs last).
class Scheduler {
public:
    using Callback = std::function<void(float)>;

    Scheduler() = default;
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    void scheduleUpdate(Node* node, std::uint64_t frame);
    void unscheduleUpdate(Node* node);
    [[nodiscard]] bool isUpdateScheduled(const Node* node) const;

    void schedule(Node* node, Callback callback, const std::string& key, float interval, int repeat,
                  float delay, std::uint64_t frame);
    void unschedule(Node* node, const std::string& key);
    [[nodiscard]] bool isScheduled(const Node* node, const std::string& key) const;
    // Timed calls only.
    void unscheduleAllCallbacks(Node* node);
    // Update and timed calls.
    void unscheduleAllForNode(Node* node);
    void unscheduleAll();

    void update(float dt, std::uint64_t frame);

private:
    struct Update {
        RefPtr<Node> node;
        std::uint64_t startFrame = 0;
        bool removed = false;
    };
    struct Timer {
        RefPtr<Node> node;
        std::string key;
        Callback callback;
        double interval = 0.0;
        double nextAt = 0.0; // time to reach for the next call
        double elapsed = 0.0;
        int repeat = -1; // calls left after the next one; -1 forever
        std::uint64_t startFrame = 0;
        bool removed = false;
    };

    void runUpdates(float dt, std::uint64_t frame);
    void runTimers(float dt, std::uint64_t frame);
    static void fire(Timer& timer, float dt);
    void sweep();

    std::vector<std::unique_ptr<Update>> m_updates;
    std::vector<std::unique_ptr<Timer>> m_timers;
    bool m_walking = false;
};

} // namespace engine
