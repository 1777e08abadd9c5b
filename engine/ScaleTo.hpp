#pragma once

#include "engine/Action.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Scales the target to an absolute scale.
class ScaleTo : public ActionInterval {
public:
    static RefPtr<ScaleTo> create(float duration, float scale);
    static RefPtr<ScaleTo> create(float duration, float scaleX, float scaleY);
};

} // namespace engine
