#include "engine/MenuItem.hpp"

#include <utility>

namespace engine {

MenuItem::MenuItem(MenuCallback callback) : m_callback(std::move(callback)) {
    setAnchorPoint({0.5f, 0.5f});
}

void MenuItem::activate() {
    if (!m_enabled || !m_callback)
        return;
    // The callback may remove this item (or its whole screen) and replace
    // itself; both stay alive until it returns.
    const RefPtr<MenuItem> keep = retainRef(this);
    const MenuCallback callback = m_callback;
    callback(this);
}

bool MenuItem::containsWorldPoint(const Vec2& world) const {
    // Tested in the item's own space, so a rotated item is hit by its true
    // outline rather than by the box around it.
    const Vec2 local = convertToNodeSpace(world);
    const Size s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(local);
}

} // namespace engine
