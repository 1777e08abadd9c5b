#pragma once

#include <cstdint>

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Fades the target from its current opacity to a given one.
class FadeTo : public ActionInterval {
public:
    static RefPtr<FadeTo> create(float duration, std::uint8_t opacity);
};

} // namespace engine
