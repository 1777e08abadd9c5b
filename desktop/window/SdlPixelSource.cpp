/*
 * Hands pictures to a GPU canvas as tightly packed bytes: each request makes a surface through the
 * shared picture code and passes it to takePixels, where a null surface or a failed conversion
 * comes out as empty Pixels.
 */
#include "desktop/window/SdlPixelSource.hpp"

#include <SDL.h>

#include <cstring>

SdlPixelSource::Pixels SdlPixelSource::takePixels(SDL_Surface* surface) {
    if (!surface)
        return {};
    // Byte order R, G, B, A whatever the CPU's; a colour key becomes alpha.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    // Freed before the result is checked, so a failed conversion does not leak the surface taken
    // over from the caller.
    SDL_FreeSurface(surface);
    if (!rgba)
        return {};
    Pixels out{rgba->w, rgba->h, {}};
    out.rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
    // Rows are copied one by one because SDL may pad them: 3 pixels take 12 bytes, but the pitch
    // can be larger. If the lock fails, the buffer keeps its size and stays zero, fully
    // transparent.
    if (SDL_LockSurface(rgba) == 0) {
        for (int y = 0; y < rgba->h; ++y)
            std::memcpy(out.rgba.data() + y * row,
                        static_cast<const Uint8*>(rgba->pixels) +
                            static_cast<std::ptrdiff_t>(y) * rgba->pitch,
                        row);
        SDL_UnlockSurface(rgba);
    }
    SDL_FreeSurface(rgba);
    return out;
}

SdlPixelSource::Pixels SdlPixelSource::image(const engine::Texture2D& texture,
                                             const std::string& role) {
    return takePixels(m_pictures.image(texture, role));
}

SdlPixelSource::Pixels SdlPixelSource::atlas(const engine::Texture2D& texture, int cellWidth,
                                             int cellHeight, char startChar, int cellCount) {
    return takePixels(m_pictures.atlas(texture, cellWidth, cellHeight, startChar, cellCount));
}

SdlPixelSource::Pixels SdlPixelSource::text(const std::string& text, const std::string& fontName,
                                            int sizePx, int wrapPx, render::Canvas::Align align) {
    return takePixels(m_pictures.text(text, fontName, sizePx, wrapPx, align));
}
