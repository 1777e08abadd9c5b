#pragma once

#include <string>

#include "desktop/window/SdlPictures.hpp"
#include "render/PixelSource.hpp"

struct SDL_Surface;

class PlaceholderArt;

// The desktop's pixels for a GPU canvas: the pictures SdlCanvas draws
// (SdlPictures), as straight RGBA. The placeholder art must outlive this.
class SdlPixelSource : public render::PixelSource {
public:
    explicit SdlPixelSource(const PlaceholderArt& art) : m_pictures(art) {}
    SdlPixelSource(const SdlPixelSource&) = delete;
    SdlPixelSource& operator=(const SdlPixelSource&) = delete;

    Pixels image(const engine::Texture2D& texture, const std::string& role) override;
    Pixels atlas(const engine::Texture2D& texture, int cellWidth, int cellHeight, char startChar,
                 int cellCount) override;
    Pixels text(const std::string& text, const std::string& fontName, int sizePx, int wrapPx,
                render::Canvas::Align align) override;

    // The surface's pixels as straight RGBA; frees the surface.
    [[nodiscard]] static Pixels takePixels(SDL_Surface* surface);

private:
    SdlPictures m_pictures;
};
