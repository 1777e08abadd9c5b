#pragma once

#include <vector>

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Runs actions in parallel; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    static RefPtr<Spawn> create(std::vector<RefPtr<FiniteTimeAction>> actions);
};

} // namespace engine
