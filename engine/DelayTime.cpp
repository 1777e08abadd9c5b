/*
 * Builds a reference-counted action that lasts for the given duration.
 */
#include "engine/DelayTime.hpp"

namespace engine {

RefPtr<DelayTime> DelayTime::create(float duration) {
    return makeRef<DelayTime>(duration);
}

} // namespace engine
