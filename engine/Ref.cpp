/*
 * Deletes an object when its last reference is released.
 */
#include "engine/Ref.hpp"

#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::release() const {
    assert(m_referenceCount > 0);
    if (--m_referenceCount == 0)
        delete this;
}

} // namespace engine
