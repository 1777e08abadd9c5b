#pragma once

#include "engine/Action.hpp"
#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Moves the target to an absolute position.
class MoveTo : public ActionInterval {
public:
    static RefPtr<MoveTo> create(float duration, const Vec2& position);
    MoveTo(float duration, const Vec2& position);

    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 m_start;
    Vec2 m_end;
};

} // namespace engine
