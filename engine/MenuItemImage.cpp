#include "engine/MenuItemImage.hpp"

namespace engine {

namespace {
// The images cover the item's box exactly.
void placeImage(Sprite& image) {
    image.setAnchorPoint({0.0f, 0.0f});
    image.setPosition(0.0f, 0.0f);
}
} // namespace

// The normal image is loaded before the pressed one, each in a statement of
// its own: as two arguments of one call their order would be the compiler's,
// and a missing picture's log line would change places between builds.
RefPtr<MenuItemImage> MenuItemImage::create(const std::string& normalImage,
                                            const std::string& pressedImage,
                                            MenuCallback callback) {
    RefPtr<Sprite> normal = Sprite::create(normalImage);
    RefPtr<Sprite> pressed = pressedImage.empty() ? nullptr : Sprite::create(pressedImage);
    return makeRef<MenuItemImage>(std::move(normal), std::move(pressed), std::move(callback));
}

RefPtr<MenuItemImage> MenuItemImage::createWithSpriteFrameNames(const std::string& normalFrame,
                                                                const std::string& pressedFrame,
                                                                MenuCallback callback) {
    RefPtr<Sprite> normal = Sprite::createWithSpriteFrameName(normalFrame);
    RefPtr<Sprite> pressed =
        pressedFrame.empty() ? nullptr : Sprite::createWithSpriteFrameName(pressedFrame);
    return makeRef<MenuItemImage>(std::move(normal), std::move(pressed), std::move(callback));
}

MenuItemImage::MenuItemImage(RefPtr<Sprite> normal, RefPtr<Sprite> pressed, MenuCallback callback)
    : MenuItem(std::move(callback)), m_normal(std::move(normal)), m_pressed(std::move(pressed)) {
    if (m_normal) {
        placeImage(*m_normal);
        // This size is also the touch area. Without a normal sprite it keeps its earlier value;
        // the pressed sprite does not set it.
        setContentSize(m_normal->getContentSize());
        addChild(m_normal);
    }
    if (m_pressed) {
        placeImage(*m_pressed);
        m_pressed->setVisible(false);
        addChild(m_pressed);
    }
}

void MenuItemImage::selected() {
    MenuItem::selected();
    // The normal image is hidden only when there is another to show, or the item would vanish
    // under the finger.
    if (!m_pressed)
        return;
    m_pressed->setVisible(true);
    if (m_normal)
        m_normal->setVisible(false);
}

// Gives the same result when selected() was not called before, so a repeated call does no harm.
void MenuItemImage::unselected() {
    MenuItem::unselected();
    if (m_pressed)
        m_pressed->setVisible(false);
    if (m_normal)
        m_normal->setVisible(true);
}

} // namespace engine
