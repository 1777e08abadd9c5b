#pragma once

#include <string>

#include "engine/MenuItem.hpp"
#include "engine/Sprite.hpp"

namespace engine {

// A menu item showing a normal image, and a pressed image while selected.
// Content size is the normal image's; anchor (0.5, 0.5).
class MenuItemImage : public MenuItem {
public:
    static RefPtr<MenuItemImage> create(const std::string& normalImage,
                                        const std::string& pressedImage, MenuCallback callback);
    // From sprite frames of a loaded sheet.
    static RefPtr<MenuItemImage> createWithSpriteFrameNames(const std::string& normalFrame,
                                                            const std::string& pressedFrame,
                                                            MenuCallback callback);
    MenuItemImage(RefPtr<Sprite> normal, RefPtr<Sprite> pressed, MenuCallback callback);

    void selected() override;
    void unselected() override;
    [[nodiscard]] Sprite* getNormalImage() const { return m_normal.get(); }
    [[nodiscard]] Sprite* getSelectedImage() const { return m_pressed.get(); }

private:
    RefPtr<Sprite> m_normal;
    RefPtr<Sprite> m_pressed;
};

} // namespace engine
