#pragma once

#include "engine/Action.hpp"
#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Moves the target by a delta from where it stands when the action starts.
class MoveBy : public ActionInterval {
public:
    static RefPtr<MoveBy> create(float duration, const Vec2& delta);
};

} // namespace engine
