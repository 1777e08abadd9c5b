#pragma once

#include <cstdint>
#include <string>

#include "engine/Geometry.hpp"

namespace engine {
class Texture2D;
} // namespace engine

namespace render {

// What a scene walk draws on: textures looked up by what the engine keeps of
// a picture (its name, a button's role, a text and its font), and three
// primitives in frame pixels (origin top left, y down). A backend owns the
// textures it hands out; a handle stays valid until the backend drops its
// textures (a lost context, a full text cache), which happens only between
// frames or inside a lookup, never while a quad is being drawn.
class Canvas {
public:
    // A texture of the backend: `id` is the backend's own, null when the
    // picture could not be made; `opaque`: no pixel lets anything through.
    struct Texture {
        const void* id = nullptr;
        int width = 0, height = 0;
        bool opaque = false;

        [[nodiscard]] explicit operator bool() const { return id != nullptr; }
    };

    // Where a picture lies in its texture (pixels, origin top left), and its
    // displayed size; `rotated`: stored turned 90° clockwise, as sheets do.
    struct Region {
        float x = 0, y = 0, w = 0, h = 0;
        bool rotated = false;
    };

    // The part `shown` of a region (displayed coordinates, y up from the
    // region's bottom left) with the region's origin at `at` in the node's
    // space, which `transform` maps to frame pixels.
    struct Quad {
        Texture texture;
        Region region;
        engine::Rect shown;
        engine::Vec2 at;
        engine::AffineTransform transform;
        float opacity = 1;
        engine::Color3B tint;
    };

    struct Colour {
        std::uint8_t r = 0, g = 0, b = 0, a = 255;
    };

    enum class Align { Left, Center, Right };

    virtual ~Canvas() = default;

    // A picture of the engine; a placeholder with a `role` (a named button)
    // is drawn as that role's stand-in.
    virtual Texture imageTexture(const engine::Texture2D& texture, const std::string& role) = 0;
    // The stand-in of a number atlas: `cellCount` characters from
    // `startChar` on, each filling a cell of the given size, in one row.
    virtual Texture atlasTexture(const engine::Texture2D& texture, int cellWidth, int cellHeight,
                                 char startChar, int cellCount) = 0;
    // A text rendered white (tinted when drawn) in the font named (empty:
    // the default), broken at `wrapPx` pixels (0: at newlines only).
    virtual Texture textTexture(const std::string& text, const std::string& fontName, int sizePx,
                                int wrapPx, Align align) = 0;

    virtual void clear(Colour colour) = 0;
    virtual void drawQuad(const Quad& quad) = 0;
    // A whole texture at its own size, its top left at `topLeft`, tinted.
    virtual void drawUnscaled(const Texture& texture, engine::Vec2 topLeft, Colour tint) = 0;
    // Blended over what is there; the whole frame when `rect` is null.
    virtual void fillRect(const engine::Rect* rect, Colour colour) = 0;
    // A one-pixel frame just inside `rect`.
    virtual void outlineRect(const engine::Rect& rect, Colour colour) = 0;
};

} // namespace render
