#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Multiplies the target's scale by a factor.
class ScaleBy : public ActionInterval {
public:
    static RefPtr<ScaleBy> create(float duration, float factor);
};

} // namespace engine
