#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Fades the target from its current opacity to 0.
class FadeOut : public ActionInterval {
public:
    static RefPtr<FadeOut> create(float duration);
    explicit FadeOut(float duration);

    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_from = 0.0f;
};

} // namespace engine
