#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Runs an action a number of times in a row.
class Repeat : public ActionInterval {
public:
    static RefPtr<Repeat> create(const RefPtr<FiniteTimeAction>& action, unsigned times);
};

} // namespace engine
