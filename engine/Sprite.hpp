#pragma once

#include <string>

#include "engine/Node.hpp"
#include "engine/SpriteFrame.hpp"
#include "engine/Texture2D.hpp"

namespace engine {

// A node that shows one sprite frame (or nothing: an empty sprite is a plain
// container). Its content size is the frame's original size; anchor (0.5, 0.5).
class Sprite : public Node {
public:
    static RefPtr<Sprite> create(); // empty
    static RefPtr<Sprite> create(const std::string& imageFile);
    static RefPtr<Sprite> createWithSpriteFrameName(const std::string& frameName);
    static RefPtr<Sprite> createWithSpriteFrame(const RefPtr<SpriteFrame>& frame);
    Sprite();

    void setDisplayFrame(const RefPtr<SpriteFrame>& frame);
    [[nodiscard]] SpriteFrame* getDisplayFrame() const { return m_frame.get(); }
    [[nodiscard]] Texture2D* getTexture() const {
        return m_frame ? m_frame->getTexture() : nullptr;
    }
    void setFlipX(bool f) { m_flipX = f; }
    void setFlipY(bool f) { m_flipY = f; }
    [[nodiscard]] bool isFlipX() const { return m_flipX; }
    [[nodiscard]] bool isFlipY() const { return m_flipY; }

private:
    RefPtr<SpriteFrame> m_frame;
    bool m_flipX = false;
    bool m_flipY = false;
};

} // namespace engine
