#pragma once

#include <string>

#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Texture2D.hpp"

namespace engine {

// A named rectangle of a texture (a sprite-sheet frame or a whole image).
// A frame made for a name missing from every loaded sheet is a placeholder:
// its texture is a placeholder named after the frame.
class SpriteFrame : public Ref {
public:
    SpriteFrame(std::string name, RefPtr<Texture2D> texture, Rect rect, bool rotated, Vec2 offset,
                Size originalSize);

    [[nodiscard]] const std::string& getName() const { return m_name; }
    [[nodiscard]] Texture2D* getTexture() const { return m_texture.get(); }
    [[nodiscard]] const Rect& getRect() const { return m_rect; }
    [[nodiscard]] bool isRotated() const { return m_rotated; }
    [[nodiscard]] const Vec2& getOffset() const { return m_offset; }
    [[nodiscard]] const Size& getOriginalSize() const { return m_originalSize; }
    [[nodiscard]] bool isPlaceholder() const { return m_texture && m_texture->isPlaceholder(); }

private:
    std::string m_name;
    RefPtr<Texture2D> m_texture;
    Rect m_rect;
    bool m_rotated;
    Vec2 m_offset;
    Size m_originalSize;
};

} // namespace engine
