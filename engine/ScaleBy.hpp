#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Multiplies the target's scale by a factor.
class ScaleBy : public ActionInterval {
public:
    static RefPtr<ScaleBy> create(float duration, float factor);
    ScaleBy(float duration, float factor);

    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_factor;
    float m_startX = 1.0f;
    float m_startY = 1.0f;
};

} // namespace engine
