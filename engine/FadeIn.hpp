#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Fades the target from its current opacity to 255.
class FadeIn : public ActionInterval {
public:
    static RefPtr<FadeIn> create(float duration);
    explicit FadeIn(float duration);

    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float m_from = 0.0f;
};

} // namespace engine
