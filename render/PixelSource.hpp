#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/Canvas.hpp"

namespace engine {
class Texture2D;
} // namespace engine

namespace render {

// Where a GPU canvas gets the pixels of its textures: the desktop decodes
// image files and draws stand-ins and text with its own libraries, a phone
// gives decoded images and glyph textures. Asked again for the same picture
// after a context loss, it must give the same pixels.
class PixelSource {
public:
    // Straight (not premultiplied) RGBA, four bytes a pixel, rows from the
    // top, no padding; empty when there is no picture.
    struct Pixels {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgba;

        [[nodiscard]] bool empty() const { return width <= 0 || height <= 0; }
    };

    virtual ~PixelSource() = default;

    // As Canvas::imageTexture, atlasTexture and textTexture ask for them.
    virtual Pixels image(const engine::Texture2D& texture, const std::string& role) = 0;
    virtual Pixels atlas(const engine::Texture2D& texture, int cellWidth, int cellHeight,
                         char startChar, int cellCount) = 0;
    virtual Pixels text(const std::string& text, const std::string& fontName, int sizePx,
                        int wrapPx, Canvas::Align align) = 0;
};

} // namespace render
