#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "engine/Geometry.hpp"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace engine {
class Node;
class Scene;
class Sprite;
class LabelAtlas;
class LabelTTF;
class MenuItem;
class ProgressTimer;
class Texture2D;
class SpriteFrame;
} // namespace engine

class PlaceholderArt;

// Draws the node tree with an SDL renderer: sprites and sprite frames with
// position, anchor, scale, rotation, opacity, visibility and z-order, both
// label kinds, the bar progress indicator and the fade of scene changes.
// Every quad goes through the node's full affine transform, so nested
// rotations and scales come out right; a quad that this only moves, scales or
// mirrors is drawn as a copy with colour and alpha modulation, the rest as
// two textured triangles. Any SDL renderer will do. Over the scene come the
// stand-ins of what the phone's host would draw itself: the banners of the ad
// plug-ins that are showing and the dialog ad of the desktop host.
//
// Textures are loaded on first use and kept for the renderer's life; the SDL
// renderer and the placeholder art must outlive it.
class Renderer {
public:
    // Where the dialog ad and its two buttons sit, in frame pixels (origin top
    // left); the display hit-tests clicks with the same rectangles.
    struct DialogLayout {
        engine::Rect panel;
        engine::Rect cancel;
        engine::Rect install;
    };

    Renderer(SDL_Renderer* sdl, engine::Size frameSize, const PlaceholderArt& art);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears to black and draws the running scene, then the ad stand-ins.
    void drawFrame();
    // Draws one scene (a fade: the scene it shows, darkened) over what is
    // there, with the director's view mapping design units to pixels.
    void drawScene(engine::Scene* scene);

    [[nodiscard]] static DialogLayout dialogLayout(engine::Size frameSize);

private:
    void updateProjection();
    void visit(engine::Node* node, const engine::AffineTransform& parent, std::uint8_t cap);
    [[nodiscard]] bool isHiddenPart(const engine::Node* parent, const engine::Node* child) const;
    void drawDetachedImages(engine::MenuItem* item, const engine::AffineTransform& t,
                            std::uint8_t cap);
    void drawNode(engine::Node* node, const engine::AffineTransform& t, float opacity);
    void drawSprite(engine::Sprite* sprite, const engine::AffineTransform& t, float opacity);
    void drawFrameQuad(const engine::SpriteFrame& frame, const engine::Size& contentSize,
                       const engine::AffineTransform& t, float opacity, bool flipX, bool flipY,
                       const engine::Rect& visibleFraction, const engine::Color3B& tint);
    void drawAtlas(engine::LabelAtlas* label, const engine::AffineTransform& t, float opacity);
    void drawText(engine::LabelTTF* label, const engine::AffineTransform& t, float opacity);
    void drawProgress(engine::ProgressTimer* timer, const engine::AffineTransform& t,
                      float opacity);
    // An uploaded texture with its size in pixels; `opaque`: no pixel lets
    // anything through, so drawing it fully opaque needs no blending.
    struct TextureRef {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        bool opaque = false;
    };
    // Where a picture lies in its texture (pixels, origin top left), and its
    // displayed size; `rotated`: stored turned 90° clockwise, as sheets do.
    struct Region {
        float x = 0, y = 0, w = 0, h = 0;
        bool rotated = false;
    };
    // Draws the part `shown` (displayed coordinates of the region, y up) with
    // the region's origin at `at` in the node's space.
    void drawRegion(const TextureRef& texture, const Region& region, const engine::Rect& shown,
                    const engine::Vec2& at, const engine::AffineTransform& t, float opacity,
                    const engine::Color3B& tint = {});
    // The same as a copy; false when `t` turns or skews the quad, or the part
    // does not lie in whole texels inside the texture.
    bool copyRegion(const TextureRef& texture, const Region& region, const engine::Rect& shown,
                    const engine::Vec2& at, const engine::AffineTransform& t, unsigned char alpha,
                    const engine::Color3B& tint);
    void drawTriangles(const TextureRef& texture, const Region& region, const engine::Rect& shown,
                       const engine::Vec2& at, const engine::AffineTransform& t,
                       unsigned char alpha, const engine::Color3B& tint);
    void drawBanners();
    void drawDialog();
    // Text straight in frame pixels, centred in `box` (wrapped to its width).
    void drawPixelText(const std::string& text, float sizePx, const engine::Rect& box,
                       unsigned char r, unsigned char g, unsigned char b);
    void fillScreen(unsigned char r, unsigned char g, unsigned char b, unsigned char alpha);

    const TextureRef& textureFor(const engine::Texture2D& texture);
    const TextureRef& roleTextureFor(const engine::Texture2D& texture);
    const TextureRef& atlasTextureFor(engine::LabelAtlas& label, engine::Size& texSize);
    TextureRef uploadSurface(SDL_Surface* surface);
    // A rendered text (white; tinted when drawn), cached by everything that
    // shapes it. `wrapPx` 0 breaks at newlines only.
    TextureRef textTexture(const std::string& text, const std::string& fontPath, int sizePx,
                           int wrapPx, int align);
    TTF_Font* fontFor(const std::string& path, int sizePx);

    SDL_Renderer* m_sdl;
    engine::Size m_frameSize;
    const PlaceholderArt& m_art;
    // Design units → frame pixels.
    engine::AffineTransform m_toPixels;
    std::map<std::string, TextureRef> m_textures;
    // Every sprite asks for its texture every frame: found by the engine's
    // object first, by name only when that is new (or its address reused).
    struct KnownTexture {
        std::string name;
        const TextureRef* uploaded = nullptr;
    };
    std::unordered_map<const engine::Texture2D*, KnownTexture> m_byTexture;
    std::map<std::tuple<std::string, std::string, int, int, int>, TextureRef> m_texts;
    // The role of the named menu item being drawn (empty outside one).
    std::string m_role;
    std::map<std::pair<std::string, int>, TTF_Font*> m_fonts;
};
