#pragma once

#include <vector>

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Runs actions one after another; an action that ends inside a frame hands the rest of that frame's time to the next one, and instant actions at the boundary run in the same frame.
class Sequence : public ActionInterval {
public:
    static RefPtr<Sequence> create(std::vector<RefPtr<FiniteTimeAction>> actions);
};

} // namespace engine
