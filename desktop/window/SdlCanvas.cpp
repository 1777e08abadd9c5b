// Sections: [drawing] quads, copies, fills; [resources] textures and fonts.
#include "desktop/window/SdlCanvas.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "desktop/window/PlaceholderArt.hpp"
#include "engine/Log.hpp"
#include "engine/Texture2D.hpp"

namespace {

// Rendered texts are few (help bubbles, dialog lines); a run that keeps
// making new ones starts the cache afresh rather than growing without end.
constexpr std::size_t kMaxCachedTexts = 256;
// Texture objects seen; past this many (textures come and go with scenes)
// the index by object starts afresh.
constexpr std::size_t kMaxKnownTextures = 1024;

SDL_Texture* sdlTexture(const render::Canvas::Texture& texture) {
    return static_cast<SDL_Texture*>(const_cast<void*>(texture.id));
}

SDL_Vertex vertex(const engine::Vec2& p, const engine::Vec2& uv, Uint8 alpha,
                  const engine::Color3B& tint) {
    SDL_Vertex out;
    out.position = {p.x, p.y};
    out.color = {tint.r, tint.g, tint.b, alpha};
    out.tex_coord = {uv.x, uv.y};
    return out;
}

// Whether every pixel is fully opaque. Only the plain cases count; a colour
// key or a palette is taken as see-through.
bool isOpaque(SDL_Surface* surface) {
    if (SDL_HasColorKey(surface) || surface->format->palette)
        return false;
    const SDL_PixelFormat* format = surface->format;
    if (format->Amask == 0)
        return true;
    if (format->BytesPerPixel != 4 || SDL_LockSurface(surface) != 0)
        return false;
    bool opaque = true;
    for (int y = 0; y < surface->h && opaque; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w; ++x)
            if ((row[x] & format->Amask) != format->Amask) {
                opaque = false;
                break;
            }
    }
    SDL_UnlockSurface(surface);
    return opaque;
}

} // namespace

SdlCanvas::SdlCanvas(SDL_Renderer* sdl, const PlaceholderArt& art) : m_sdl(sdl), m_pictures(art) {
    SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_BLEND);
}

SdlCanvas::~SdlCanvas() {
    for (auto& [name, tex] : m_textures)
        if (tex)
            SDL_DestroyTexture(sdlTexture(tex));
    for (auto& [key, tex] : m_texts)
        if (tex)
            SDL_DestroyTexture(sdlTexture(tex));
}

// -------------------------------------------------------------- [drawing]

void SdlCanvas::clear(Colour colour) {
    SDL_SetRenderDrawColor(m_sdl, colour.r, colour.g, colour.b, colour.a);
    SDL_RenderClear(m_sdl);
    m_drawCalls = 0;
}

void SdlCanvas::drawQuad(const Quad& quad) {
    if (quad.texture.width <= 0 || quad.texture.height <= 0)
        return;
    if (quad.shown.size.width <= 0 || quad.shown.size.height <= 0)
        return;
    const unsigned char alpha = render::QuadPlacement::alphaOf(quad.opacity);
    // Blending an opaque picture drawn opaque changes no pixel but costs a
    // multiply per channel; the mode is set each time as textures are shared.
    SDL_SetTextureBlendMode(sdlTexture(quad.texture), quad.texture.opaque && alpha == 255
                                                          ? SDL_BLENDMODE_NONE
                                                          : SDL_BLENDMODE_BLEND);
    const render::QuadPlacement placed = render::QuadPlacement::of(quad);
    if (placed.kind == render::QuadPlacement::Kind::Copy)
        copy(quad, placed, alpha);
    else if (placed.kind == render::QuadPlacement::Kind::Triangles)
        drawTriangles(quad, placed, alpha);
}

void SdlCanvas::copy(const Quad& quad, const render::QuadPlacement& p, unsigned char alpha) {
    ++m_drawCalls;
    SDL_Texture* texture = sdlTexture(quad.texture);
    const SDL_Rect source{p.sourceX, p.sourceY, p.sourceW, p.sourceH};
    SDL_SetTextureColorMod(texture, quad.tint.r, quad.tint.g, quad.tint.b);
    SDL_SetTextureAlphaMod(texture, alpha);
    if (p.rotated) {
        // Stored turned clockwise, so turned back a quarter: the texture's u
        // is the displayed y, its v the displayed x. The copy is laid at the
        // quad's top left and turned about the point that brings it onto the
        // quad; turning about the quad's centre would put it half a pixel
        // off whenever width and height differ in parity.
        const float w = p.y1 - p.y0, h = p.x1 - p.x0;
        const SDL_FRect dest{p.x0, p.y0, w, h};
        const SDL_FPoint pivot{w / 2, w / 2};
        const int flip =
            (p.mirrorY ? SDL_FLIP_HORIZONTAL : 0) | (p.mirrorX ? SDL_FLIP_VERTICAL : 0);
        SDL_RenderCopyExF(m_sdl, texture, &source, &dest, -90, &pivot,
                          static_cast<SDL_RendererFlip>(flip));
        return;
    }
    const SDL_FRect dest{p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0};
    if (!p.mirrorX && !p.mirrorY) {
        SDL_RenderCopyF(m_sdl, texture, &source, &dest);
        return;
    }
    const int flip = (p.mirrorX ? SDL_FLIP_HORIZONTAL : 0) | (p.mirrorY ? SDL_FLIP_VERTICAL : 0);
    SDL_RenderCopyExF(m_sdl, texture, &source, &dest, 0, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
}

void SdlCanvas::drawTriangles(const Quad& quad, const render::QuadPlacement& p,
                              unsigned char alpha) {
    SDL_Vertex v[4];
    for (int k = 0; k < 4; ++k)
        v[k] = vertex(p.corners[k], p.texCoords[k], alpha, quad.tint);
    const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(m_sdl, sdlTexture(quad.texture), v, 4, indices, 6);
    ++m_drawCalls;
}

void SdlCanvas::drawUnscaled(const Texture& texture, engine::Vec2 topLeft, Colour tint) {
    if (!texture)
        return;
    SDL_SetTextureColorMod(sdlTexture(texture), tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(sdlTexture(texture), tint.a);
    const SDL_FRect d{topLeft.x, topLeft.y, static_cast<float>(texture.width),
                      static_cast<float>(texture.height)};
    SDL_RenderCopyF(m_sdl, sdlTexture(texture), nullptr, &d);
    ++m_drawCalls;
}

void SdlCanvas::fillRect(const engine::Rect* rect, Colour colour) {
    SDL_SetRenderDrawColor(m_sdl, colour.r, colour.g, colour.b, colour.a);
    ++m_drawCalls;
    if (!rect) {
        SDL_RenderFillRect(m_sdl, nullptr);
        return;
    }
    const SDL_FRect r{rect->origin.x, rect->origin.y, rect->size.width, rect->size.height};
    SDL_RenderFillRectF(m_sdl, &r);
}

void SdlCanvas::outlineRect(const engine::Rect& rect, Colour colour) {
    SDL_SetRenderDrawColor(m_sdl, colour.r, colour.g, colour.b, colour.a);
    const SDL_FRect r{rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
    SDL_RenderDrawRectF(m_sdl, &r);
    ++m_drawCalls;
}

// ------------------------------------------------------------ [resources]

SDL_Surface* SdlCanvas::inWindowFormat(SDL_Surface* surface) const {
    SDL_Window* window = SDL_RenderGetWindow(m_sdl);
    if (!window)
        return surface; // an off-screen frame, in the pictures' own format
    const Uint32 format = SDL_GetWindowPixelFormat(window);
    if (format == SDL_PIXELFORMAT_UNKNOWN || SDL_BYTESPERPIXEL(format) != 4 ||
        SDL_ISPIXELFORMAT_ALPHA(format) || format == surface->format->format)
        return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, format, 0);
    if (!converted)
        return surface;
    SDL_FreeSurface(surface);
    return converted;
}

SdlCanvas::Texture SdlCanvas::uploadSurface(SDL_Surface* surface) {
    if (!surface)
        return {};
    const bool opaque = isOpaque(surface);
    // The window's surface is often 24-bit RGB: an opaque picture made in
    // that format is copied into it row by row when drawn without blending,
    // where one with an alpha channel goes through SDL's converting blitter.
    if (opaque)
        surface = inWindowFormat(surface);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(m_sdl, surface);
    const Texture uploaded{texture, surface->w, surface->h, opaque};
    SDL_FreeSurface(surface);
    if (!texture)
        return {};
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return uploaded;
}

SdlCanvas::Texture SdlCanvas::imageTexture(const engine::Texture2D& texture,
                                           const std::string& role) {
    if (texture.isPlaceholder() && !role.empty())
        return roleTextureFor(texture, role);
    return textureFor(texture);
}

const SdlCanvas::Texture& SdlCanvas::textureFor(const engine::Texture2D& texture) {
    const std::string& key = texture.getName();
    if (auto known = m_byTexture.find(&texture);
        known != m_byTexture.end() && known->second.name == key)
        return *known->second.uploaded;
    if (m_byTexture.size() >= kMaxKnownTextures)
        m_byTexture.clear();
    auto it = m_textures.find(key);
    if (it == m_textures.end())
        it = m_textures.emplace(key, uploadSurface(m_pictures.image(texture, {}))).first;
    // Map nodes stay put, so the index may point into the map.
    m_byTexture[&texture] = KnownTexture{key, &it->second};
    return it->second;
}

// One picture may serve two buttons (the game-over screen's retry button
// wears the next button's); its stand-in then says what the button does.
const SdlCanvas::Texture& SdlCanvas::roleTextureFor(const engine::Texture2D& texture,
                                                    const std::string& role) {
    const std::string key = texture.getName() + "@" + role;
    auto it = m_textures.find(key);
    if (it == m_textures.end())
        it = m_textures.emplace(key, uploadSurface(m_pictures.image(texture, role))).first;
    return it->second;
}

SdlCanvas::Texture SdlCanvas::atlasTexture(const engine::Texture2D& texture, int cellWidth,
                                           int cellHeight, char startChar, int cellCount) {
    const std::string key = texture.getName() + "#" + std::to_string(cellWidth) + "x" +
                            std::to_string(cellHeight) + "@" + std::to_string(startChar);
    auto it = m_textures.find(key);
    if (it == m_textures.end())
        it = m_textures
                 .emplace(key, uploadSurface(m_pictures.atlas(texture, cellWidth, cellHeight,
                                                              startChar, cellCount)))
                 .first;
    return it->second;
}

SdlCanvas::Texture SdlCanvas::textTexture(const std::string& text, const std::string& fontName,
                                          int sizePx, int wrapPx, Align align) {
    const std::string fontPath = PlaceholderArt::fontPath(fontName);
    const auto key = std::make_tuple(text, fontPath, sizePx, wrapPx, static_cast<int>(align));
    if (auto it = m_texts.find(key); it != m_texts.end())
        return it->second;
    if (m_texts.size() >= kMaxCachedTexts) {
        for (auto& [k, tex] : m_texts)
            if (tex)
                SDL_DestroyTexture(sdlTexture(tex));
        m_texts.clear();
    }
    const Texture texture = uploadSurface(m_pictures.text(text, fontName, sizePx, wrapPx, align));
    m_texts.emplace(key, texture);
    return texture;
}
