/*
 * Creates sprites from an image file, a cached frame name or a given frame. All three end in
 * createWithSpriteFrame, where setDisplayFrame also sizes the node.
 */
#include "engine/Sprite.hpp"

#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"

namespace engine {

RefPtr<Sprite> Sprite::create() {
    return makeRef<Sprite>();
}

RefPtr<Sprite> Sprite::create(const std::string& imageFile) {
    const RefPtr<Texture2D> texture = TextureCache::getInstance()->addImage(imageFile);
    const Size size = texture->getContentSize();
    // The whole image becomes one frame: 64 by 32 gives the rectangle (0, 0, 64, 32), unrotated
    // and without offset.
    return createWithSpriteFrame(makeRef<SpriteFrame>(
        imageFile, texture, Rect(0, 0, size.width, size.height), false, Vec2(), size));
}

RefPtr<Sprite> Sprite::createWithSpriteFrameName(const std::string& frameName) {
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName));
}

RefPtr<Sprite> Sprite::createWithSpriteFrame(const RefPtr<SpriteFrame>& frame) {
    auto sprite = makeRef<Sprite>();
    sprite->setDisplayFrame(frame);
    return sprite;
}

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
}

void Sprite::setDisplayFrame(const RefPtr<SpriteFrame>& frame) {
    m_frame = frame;
    // A null frame empties the sprite but leaves its last content size.
    if (m_frame)
        setContentSize(m_frame->getOriginalSize());
}

} // namespace engine
