#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Rotates the target by an angle (degrees, clockwise).
class RotateBy : public ActionInterval {
public:
    static RefPtr<RotateBy> create(float duration, float deltaDegrees);
    RotateBy(float duration, float deltaDegrees);

    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_delta;
    float m_start = 0.0f;
};

} // namespace engine
