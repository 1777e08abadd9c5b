#include "engine/MenuItem.hpp"

#include <algorithm>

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

Rect MenuItem::getWorldBox() const {
    const AffineTransform t = getNodeToWorldTransform();
    const Size s = getContentSize();
    const Vec2 corners[] = {t.apply({0, 0}), t.apply({s.width, 0}), t.apply({0, s.height}),
                            t.apply({s.width, s.height})};
    Vec2 lo = corners[0];
    Vec2 hi = corners[0];
    for (const Vec2& c : corners) {
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool MenuItem::containsWorldPoint(const Vec2& world) const {
    // Tested in the item's own space, so a rotated item is hit by its true
    // outline rather than by the box around it.
    const Vec2 local = convertToNodeSpace(world);
    const Size s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(local);
}

} // namespace engine
