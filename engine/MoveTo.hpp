#pragma once

#include "engine/Action.hpp"
#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Moves the target to an absolute position.
class MoveTo : public ActionInterval {
public:
    static RefPtr<MoveTo> create(float duration, const Vec2& position);
};

} // namespace engine
