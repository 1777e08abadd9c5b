#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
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
// rotations and scales come out right. Over the scene come the stand-ins of
// what the phone's host would draw itself: the banners of the ad plug-ins
// that are showing and the dialog ad of the desktop host.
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
    // Where a picture lies in its texture (pixels, origin top left), and its
    // displayed size; `rotated`: stored turned 90° clockwise, as sheets do.
    struct Region {
        float x = 0, y = 0, w = 0, h = 0;
        bool rotated = false;
    };
    // Draws the part `shown` (displayed coordinates of the region, y up) with
    // the region's origin at `at` in the node's space.
    void drawRegion(SDL_Texture* texture, const Region& region, const engine::Rect& shown,
                    const engine::Vec2& at, const engine::AffineTransform& t, float opacity,
                    const engine::Color3B& tint = {});
    void drawBanners();
    void drawDialog();
    // Text straight in frame pixels, centred in `box` (wrapped to its width).
    void drawPixelText(const std::string& text, float sizePx, const engine::Rect& box,
                       unsigned char r, unsigned char g, unsigned char b);
    void fillScreen(unsigned char r, unsigned char g, unsigned char b, unsigned char alpha);

    SDL_Texture* textureFor(const engine::Texture2D& texture);
    SDL_Texture* atlasTextureFor(engine::LabelAtlas& label, engine::Size& texSize);
    SDL_Texture* uploadSurface(SDL_Surface* surface);
    // A rendered text (white; tinted when drawn), cached by everything that
    // shapes it. `wrapPx` 0 breaks at newlines only.
    SDL_Texture* textTexture(const std::string& text, const std::string& fontPath, int sizePx,
                             int wrapPx, int align);
    TTF_Font* fontFor(const std::string& path, int sizePx);

    SDL_Renderer* m_sdl;
    engine::Size m_frameSize;
    const PlaceholderArt& m_art;
    // Design units → frame pixels.
    engine::AffineTransform m_toPixels;
    std::map<std::string, SDL_Texture*> m_textures;
    std::map<std::tuple<std::string, std::string, int, int, int>, SDL_Texture*> m_texts;
    std::map<std::pair<std::string, int>, TTF_Font*> m_fonts;
};
