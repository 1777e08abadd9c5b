#include "desktop/window/FontCache.hpp"

#include <SDL_ttf.h>

#include "engine/Log.hpp"

FontCache::~FontCache() {
    for (auto& [path, font] : m_fonts)
        if (font.font)
            TTF_CloseFont(font.font);
}

TTF_Font* FontCache::at(const std::string& path, int sizePx, int wrappedAlign) {
    auto it = m_fonts.find(path);
    if (it == m_fonts.end()) {
        // Opened at the size asked for, and switched from there: SDL_ttf sets
        // a new size exactly as it sets the first, so the glyphs are the same.
        Font opened{TTF_OpenFont(path.c_str(), sizePx), sizePx, TTF_WRAPPED_ALIGN_LEFT};
        if (!opened.font)
            engine::Log::print("cannot open font %s: %s", path.c_str(), TTF_GetError());
        it = m_fonts.emplace(path, opened).first;
    }
    Font& font = it->second;
    if (!font.font)
        return nullptr;
    if (font.sizePx != sizePx) {
        if (TTF_SetFontSize(font.font, sizePx) != 0) {
            engine::Log::print("cannot set font %s to %d px: %s", path.c_str(), sizePx,
                               TTF_GetError());
            font.sizePx = 0; // unknown now: set again next time
            return nullptr;
        }
        font.sizePx = sizePx;
    }
    if (font.wrappedAlign != wrappedAlign) {
        TTF_SetFontWrappedAlign(font.font, wrappedAlign);
        font.wrappedAlign = wrappedAlign;
    }
    return font.font;
}
