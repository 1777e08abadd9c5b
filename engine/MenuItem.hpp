#pragma once

#include <functional>

#include "engine/Node.hpp"

namespace engine {

class MenuItem;
using MenuCallback = std::function<void(MenuItem*)>;

// A pressable item of a Menu. Hit-tested by its box (content rect in its own
// space). selected/unselected follow the finger; activate fires the callback.
class MenuItem : public Node {
public:
    explicit MenuItem(MenuCallback callback);

    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    virtual void selected() { m_selected = true; }
    virtual void unselected() { m_selected = false; }
    virtual void activate();
    void setCallback(MenuCallback callback) { m_callback = std::move(callback); }
    [[nodiscard]] bool containsWorldPoint(const Vec2& world) const;

private:
    MenuCallback m_callback;
    bool m_enabled = true;
    bool m_selected = false;
};

} // namespace engine
