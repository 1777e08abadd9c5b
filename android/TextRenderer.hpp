#pragma once

#include <string>

#include "render/Canvas.hpp"
#include "render/PixelSource.hpp"

// Where a phone's labels get their glyph pictures: the host draws text with
// the system's fonts (on Android a Paint on a Bitmap), which the native
// library has none of.
class TextRenderer {
public:
    virtual ~TextRenderer() = default;

    // As render::PixelSource::text: white on transparent, as wide as its
    // widest line; empty when there is nothing to draw or the host failed
    // (said in the log).
    virtual render::PixelSource::Pixels render(const std::string& text, const std::string& fontName,
                                               int sizePx, int wrapPx,
                                               render::Canvas::Align align) = 0;
};
