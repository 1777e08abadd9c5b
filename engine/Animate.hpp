#pragma once

#include "engine/Action.hpp"
#include "engine/Animation.hpp"
#include "engine/RefPtr.hpp"

namespace engine {

// Shows the frames of an animation on the target sprite, each for the animation's delay; lasts frames × delay × loops.
class Animate : public ActionInterval {
public:
    static RefPtr<Animate> create(const RefPtr<Animation>& animation);
};

} // namespace engine
