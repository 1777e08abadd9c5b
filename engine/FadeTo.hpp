#pragma once

#include <cstdint>

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Fades the target from its current opacity to a given one.
class FadeTo : public ActionInterval {
public:
    static RefPtr<FadeTo> create(float duration, std::uint8_t opacity);
    FadeTo(float duration, std::uint8_t opacity);

    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    std::uint8_t m_to;
    float m_from = 0.0f;
};

} // namespace engine
