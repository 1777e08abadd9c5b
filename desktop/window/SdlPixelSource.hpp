#pragma once

#include <map>
#include <string>
#include <utility>

#include "render/PixelSource.hpp"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

class PlaceholderArt;

// The desktop's pixels for a GPU canvas, made exactly as SdlCanvas makes its
// textures: image files decoded by SDL_image (one that does not decode drawn
// like a missing one), stand-ins by the placeholder art, texts by SDL_ttf.
// The placeholder art must outlive this.
class SdlPixelSource : public render::PixelSource {
public:
    explicit SdlPixelSource(const PlaceholderArt& art) : m_art(art) {}
    ~SdlPixelSource() override;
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
    TTF_Font* fontFor(const std::string& path, int sizePx);

    const PlaceholderArt& m_art;
    std::map<std::pair<std::string, int>, TTF_Font*> m_fonts;
};
