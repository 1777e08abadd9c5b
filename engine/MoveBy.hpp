#pragma once

#include "engine/Action.hpp"
#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Moves the target by a delta from where it stands when the action starts.
class MoveBy : public ActionInterval {
public:
    static RefPtr<MoveBy> create(float duration, const Vec2& delta);
    MoveBy(float duration, const Vec2& delta);

    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 m_start;
    Vec2 m_delta;
};

} // namespace engine
