/*
 * Stores the given values unchanged, moving in the name and the texture reference, which were
 * passed by value.
 */
#include "engine/SpriteFrame.hpp"

namespace engine {

SpriteFrame::SpriteFrame(std::string name, RefPtr<Texture2D> texture, Rect rect, bool rotated,
                         Vec2 offset, Size originalSize)
    : m_name(std::move(name)), m_texture(std::move(texture)), m_rect(rect), m_rotated(rotated),
      m_offset(offset), m_originalSize(originalSize) {}

} // namespace engine
