#pragma once

#include <vector>

#include "engine/Layer.hpp"
#include "engine/MenuItem.hpp"

namespace engine {

// A single-touch layer (priority −128, swallowing) holding menu items. A touch
// is claimed when it begins on an enabled item and the menu and all its
// ancestors are visible; the item is selected while the finger is on it and
// activated when the touch ends on it. Placed at (0, 0) with anchor (0, 0)
// unless moved.
class Menu : public Layer {
public:
    static RefPtr<Menu> create(std::vector<RefPtr<MenuItem>> items = {});
    Menu();

    void addItem(const RefPtr<MenuItem>& item, int zOrder = 0);
    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void onExit() override;

private:
    MenuItem* itemForTouch(const Touch* touch) const;

    MenuItem* m_selectedItem = nullptr;
    bool m_enabled = true;
    bool m_tracking = false;
};

} // namespace engine
