#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Rotates the target to an absolute angle (degrees, clockwise), the straight way from where it stands.
class RotateTo : public ActionInterval {
public:
    static RefPtr<RotateTo> create(float duration, float degrees);
};

} // namespace engine
