/*
 * An interval action whose update does nothing, so only the base class's handling of the duration
 * counts.
 */
#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Waits.
class DelayTime : public ActionInterval {
public:
    static RefPtr<DelayTime> create(float duration);
    explicit DelayTime(float duration) : ActionInterval(duration) {}

    void update(float) override {}
};

} // namespace engine
