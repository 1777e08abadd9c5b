/*
 * Turns the touch that Layer receives into a press on one menu item. A touch is claimed in
 * onTouchBegan only if it lands on an item; moves then pass the selected state from item to item,
 * and the end activates the item still under the finger. m_tracking and m_selectedItem carry the
 * press between these calls, and end, cancel and onExit each reset both.
 */
#include "engine/Menu.hpp"

#include <algorithm>

namespace engine {

namespace {
constexpr int kMenuPriority = -128;

// Compares pointers only: a remembered item may have been removed and freed.
bool holds(const Menu& menu, const MenuItem* item) {
    // Null is a normal value here: the finger may have slid off the items.
    if (!item)
        return false;
    const auto& children = menu.getChildren();
    return std::any_of(children.begin(), children.end(),
                       [item](const RefPtr<Node>& child) { return child.get() == item; });
}
} // namespace

RefPtr<Menu> Menu::create(std::vector<RefPtr<MenuItem>> items) {
    auto menu = makeRef<Menu>();
    for (auto& item : items)
        if (item)
            menu->addItem(item);
    return menu;
}

Menu::Menu() {
    setAnchorPoint({0.0f, 0.0f});
    setPosition(0.0f, 0.0f);
    // The menu is not running yet, so these calls only store settings; Layer::onEnter registers
    // with them.
    setTouchMode(TouchMode::OneByOne);
    setTouchPriority(kMenuPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
}

void Menu::addItem(const RefPtr<MenuItem>& item, int zOrder) {
    addChild(item, zOrder);
}

MenuItem* Menu::itemForTouch(const Touch* touch) const {
    const Vec2 location = touch->getLocation();
    const auto& children = getChildren();
    // The topmost item (last drawn) wins where items overlap.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(it->get());
        if (!item || !item->isVisible() || !item->isEnabled())
            continue;
        if (item->containsWorldPoint(location))
            return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    // One m_selectedItem serves one finger, so a second touch is refused while the first is
    // tracked.
    if (m_tracking || !m_enabled || !isVisibleInTree())
        return false;
    MenuItem* item = itemForTouch(touch);
    if (!item)
        return false;
    m_selectedItem = item;
    m_tracking = true;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!m_tracking)
        return;
    MenuItem* item = itemForTouch(touch);
    if (item == m_selectedItem)
        return;
    if (holds(*this, m_selectedItem))
        m_selectedItem->unselected();
    // May become null; the touch stays tracked, so sliding back onto an item selects it again.
    m_selectedItem = item;
    if (m_selectedItem)
        m_selectedItem->selected();
}

void Menu::onTouchEnded(Touch* touch) {
    if (!m_tracking)
        return;
    m_tracking = false;
    // Cleared before activate runs, so a callback that takes this menu off the scene finds no
    // press left to undo in onExit.
    MenuItem* selected = std::exchange(m_selectedItem, nullptr);
    // The item may have been removed while the finger was down.
    if (!holds(*this, selected))
        return;
    selected->unselected();
    // Tested again at the end position: an item left, hidden or disabled during the press is
    // unselected but not activated.
    if (itemForTouch(touch) == selected && isVisibleInTree() && m_enabled)
        selected->activate();
}

void Menu::onTouchCancelled(Touch*) {
    if (!m_tracking)
        return;
    m_tracking = false;
    MenuItem* selected = std::exchange(m_selectedItem, nullptr);
    if (holds(*this, selected))
        selected->unselected();
}

void Menu::onExit() {
    // If m_tracking stayed true, onTouchBegan would refuse new touches after the menu enters
    // again.
    if (m_tracking) {
        m_tracking = false;
        MenuItem* selected = std::exchange(m_selectedItem, nullptr);
        if (holds(*this, selected))
            selected->unselected();
    }
    Layer::onExit();
}

} // namespace engine
