#pragma once

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "desktop/window/SdlPictures.hpp"
#include "render/Canvas.hpp"
#include "render/QuadPlacement.hpp"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

class PlaceholderArt;

// The canvas on an SDL renderer (any will do: screenshots use SDL's software
// one). A quad placed as a copy is drawn as one with colour and alpha
// modulation, the rest as two textured triangles; an opaque picture drawn
// opaque is copied without blending. The pictures are SdlPictures'.
//
// Textures are loaded on first use and kept for the canvas's life; the SDL
// renderer and the placeholder art must outlive it.
class SdlCanvas : public render::Canvas {
public:
    SdlCanvas(SDL_Renderer* sdl, const PlaceholderArt& art);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    Texture imageTexture(const engine::Texture2D& texture, const std::string& role) override;
    Texture atlasTexture(const engine::Texture2D& texture, int cellWidth, int cellHeight,
                         char startChar, int cellCount) override;
    Texture textTexture(const std::string& text, const std::string& fontName, int sizePx,
                        int wrapPx, Align align) override;

    void clear(Colour colour) override;
    void drawQuad(const Quad& quad) override;
    void drawUnscaled(const Texture& texture, engine::Vec2 topLeft, Colour tint) override;
    void fillRect(const engine::Rect* rect, Colour colour) override;
    void outlineRect(const engine::Rect& rect, Colour colour) override;

    // SDL draw calls since the frame was cleared.
    [[nodiscard]] int drawCalls() const { return m_drawCalls; }

private:
    void copy(const Quad& quad, const render::QuadPlacement& placed, unsigned char alpha);
    void drawTriangles(const Quad& quad, const render::QuadPlacement& placed, unsigned char alpha);

    const Texture& textureFor(const engine::Texture2D& texture);
    const Texture& roleTextureFor(const engine::Texture2D& texture, const std::string& role);
    Texture uploadSurface(SDL_Surface* surface);
    // The surface in the window's pixel format, when that is one without
    // alpha (the surface is freed); the surface itself otherwise.
    [[nodiscard]] SDL_Surface* inWindowFormat(SDL_Surface* surface) const;

    SDL_Renderer* m_sdl;
    SdlPictures m_pictures;
    std::map<std::string, Texture> m_textures;
    // Every sprite asks for its texture every frame: found by the engine's
    // object first, by name only when that is new (or its address reused).
    struct KnownTexture {
        std::string name;
        const Texture* uploaded = nullptr;
    };
    std::unordered_map<const engine::Texture2D*, KnownTexture> m_byTexture;
    std::map<std::tuple<std::string, std::string, int, int, int>, Texture> m_texts;
    int m_drawCalls = 0;
};
