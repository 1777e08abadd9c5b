#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Rotates the target by an angle (degrees, clockwise).
class RotateBy : public ActionInterval {
public:
    static RefPtr<RotateBy> create(float duration, float deltaDegrees);
};

} // namespace engine
