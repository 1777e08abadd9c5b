#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Rotates the target to an absolute angle (degrees, clockwise), the straight way from where it
// stands.
class RotateTo : public ActionInterval {
public:
    static RefPtr<RotateTo> create(float duration, float degrees);
    RotateTo(float duration, float degrees);

    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_degrees;
    float m_start = 0.0f;
    float m_delta = 0.0f;
};

} // namespace engine
