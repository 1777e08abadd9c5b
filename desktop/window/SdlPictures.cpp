/*
 * Turns a texture or a text into an SDL surface, choosing between a decoded file and drawn art. A
 * placeholder with a role goes straight to the art; a real texture is decoded from its file first,
 * and the art fills in when that fails. Text takes its font from the art's font store, with the
 * alignment settled before rendering.
 */
#include "desktop/window/SdlPictures.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "desktop/window/PlaceholderArt.hpp"
#include "engine/Log.hpp"
#include "engine/Texture2D.hpp"

namespace {

int ttfAlign(render::Canvas::Align align) {
    switch (align) {
    case render::Canvas::Align::Left:
        return TTF_WRAPPED_ALIGN_LEFT;
    case render::Canvas::Align::Center:
        return TTF_WRAPPED_ALIGN_CENTER;
    case render::Canvas::Align::Right:
        return TTF_WRAPPED_ALIGN_RIGHT;
    }
    return TTF_WRAPPED_ALIGN_LEFT;
}

} // namespace

SDL_Surface* SdlPictures::image(const engine::Texture2D& texture, const std::string& role) {
    const engine::Size size = texture.getContentSize();
    const bool sized = size.width > 0 && size.height > 0;
    if (texture.isPlaceholder() && !role.empty())
        return sized ? m_art.createSurface(texture.getName(), size, role) : nullptr;
    SDL_Surface* surface = nullptr;
    if (!texture.isPlaceholder()) {
        surface = IMG_Load(texture.getFullPath().c_str());
        if (!surface)
            engine::Log::print("cannot decode image %s: %s", texture.getFullPath().c_str(),
                               IMG_GetError());
    }
    // Reached by a placeholder without a role and by a file that failed to decode. Art needs both
    // sides above zero, so a 0 x 40 texture gives null here, while a decoded file is returned
    // whatever its content size.
    if (!surface && sized)
        surface = m_art.createSurface(texture.getName(), size);
    return surface;
}

SDL_Surface* SdlPictures::atlas(const engine::Texture2D& texture, int cellWidth, int cellHeight,
                                char startChar, int cellCount) const {
    return m_art.createAtlasSurface(texture.getName(), cellWidth, cellHeight, startChar, cellCount);
}

SDL_Surface* SdlPictures::text(const std::string& text, const std::string& fontName, int sizePx,
                               int wrapPx, render::Canvas::Align align) {
    // SDL_ttf keeps the wrap alignment on the font, not on the render call, so it is part of the
    // request for the font.
    TTF_Font* font = m_art.fonts().at(PlaceholderArt::fontPath(fontName), sizePx, ttfAlign(align));
    if (!font)
        return nullptr;
    return TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), SDL_Color{255, 255, 255, 255},
                                          static_cast<Uint32>(wrapPx));
}
