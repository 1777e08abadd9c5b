#include "desktop/window/SdlPixelSource.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstring>

#include "desktop/window/PlaceholderArt.hpp"
#include "engine/Log.hpp"
#include "engine/Texture2D.hpp"

SdlPixelSource::~SdlPixelSource() {
    for (auto& [key, font] : m_fonts)
        if (font)
            TTF_CloseFont(font);
}

SdlPixelSource::Pixels SdlPixelSource::takePixels(SDL_Surface* surface) {
    if (!surface)
        return {};
    // Byte order R, G, B, A whatever the CPU's; a colour key becomes alpha.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!rgba)
        return {};
    Pixels out{rgba->w, rgba->h, {}};
    out.rgba.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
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
    const engine::Size size = texture.getContentSize();
    const bool sized = size.width > 0 && size.height > 0;
    if (texture.isPlaceholder() && !role.empty())
        return takePixels(sized ? m_art.createSurface(texture.getName(), size, role) : nullptr);
    SDL_Surface* surface = nullptr;
    if (!texture.isPlaceholder()) {
        surface = IMG_Load(texture.getFullPath().c_str());
        if (!surface)
            engine::Log::print("cannot decode image %s: %s", texture.getFullPath().c_str(),
                               IMG_GetError());
    }
    if (!surface && sized)
        surface = m_art.createSurface(texture.getName(), size);
    return takePixels(surface);
}

SdlPixelSource::Pixels SdlPixelSource::atlas(const engine::Texture2D& texture, int cellWidth,
                                             int cellHeight, char startChar, int cellCount) {
    return takePixels(
        m_art.createAtlasSurface(texture.getName(), cellWidth, cellHeight, startChar, cellCount));
}

SdlPixelSource::Pixels SdlPixelSource::text(const std::string& text, const std::string& fontName,
                                            int sizePx, int wrapPx, render::Canvas::Align align) {
    TTF_Font* font = fontFor(PlaceholderArt::fontPath(fontName), sizePx);
    if (!font)
        return {};
    int ttfAlign = TTF_WRAPPED_ALIGN_LEFT;
    if (align == render::Canvas::Align::Center)
        ttfAlign = TTF_WRAPPED_ALIGN_CENTER;
    else if (align == render::Canvas::Align::Right)
        ttfAlign = TTF_WRAPPED_ALIGN_RIGHT;
    TTF_SetFontWrappedAlign(font, ttfAlign);
    return takePixels(TTF_RenderUTF8_Blended_Wrapped(
        font, text.c_str(), SDL_Color{255, 255, 255, 255}, static_cast<Uint32>(wrapPx)));
}

TTF_Font* SdlPixelSource::fontFor(const std::string& path, int sizePx) {
    const auto key = std::make_pair(path, sizePx);
    if (auto it = m_fonts.find(key); it != m_fonts.end())
        return it->second;
    TTF_Font* font = TTF_OpenFont(path.c_str(), sizePx);
    if (!font)
        engine::Log::print("cannot open font %s: %s", path.c_str(), TTF_GetError());
    m_fonts.emplace(key, font);
    return font;
}
