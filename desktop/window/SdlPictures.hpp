#pragma once

#include <string>

#include "render/Canvas.hpp"

struct SDL_Surface;

namespace engine {
class Texture2D;
}

class PlaceholderArt;

// The pictures every desktop canvas draws, made in one place so that the
// SDL renderer and the OpenGL ES one show the same pixels: image files
// decoded by SDL_image (one that does not decode is drawn like a missing
// one), stand-ins by the placeholder art, texts by SDL_ttf in white (tinted
// when drawn). Each call hands over a new surface, or null when there is no
// picture to make. The placeholder art must outlive this.
class SdlPictures {
public:
    explicit SdlPictures(const PlaceholderArt& art) : m_art(art) {}
    SdlPictures(const SdlPictures&) = delete;
    SdlPictures& operator=(const SdlPictures&) = delete;

    // `role`: what the named button does, for a stand-in that one picture
    // gives two buttons; empty for the picture itself.
    [[nodiscard]] SDL_Surface* image(const engine::Texture2D& texture, const std::string& role);
    [[nodiscard]] SDL_Surface* atlas(const engine::Texture2D& texture, int cellWidth,
                                     int cellHeight, char startChar, int cellCount) const;
    // `wrapPx` 0 breaks at newlines only.
    [[nodiscard]] SDL_Surface* text(const std::string& text, const std::string& fontName,
                                    int sizePx, int wrapPx, render::Canvas::Align align);

private:
    const PlaceholderArt& m_art;
};
