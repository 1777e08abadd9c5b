#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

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
class ProgressTimer;
class Texture2D;
class SpriteFrame;
} // namespace engine

class PlaceholderArt;

// Draws the node tree with an SDL renderer: sprites and sprite frames with
// position, anchor, scale, rotation, opacity, visibility and z-order, both
// label kinds, the bar progress indicator and the fade of scene changes.
// Every quad goes through the node's full affine transform, so nested
// rotations and scales come out right. Textures are loaded on first use and
// kept for the renderer's life.
class Renderer {
public:
    Renderer(SDL_Renderer* sdl, engine::Size frameSize, const PlaceholderArt& art);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears to black and draws the running scene (and the ad stand-ins).
    void drawFrame();
    void drawScene(engine::Scene* scene);

private:
    struct Quad;
    void visit(engine::Node* node, const engine::AffineTransform& parent, float parentOpacity);
    void drawNode(engine::Node* node, const engine::AffineTransform& t, float opacity);
    void drawSprite(engine::Sprite* sprite, const engine::AffineTransform& t, float opacity);
    void drawFrameQuad(const engine::SpriteFrame& frame, const engine::Size& contentSize,
                       const engine::AffineTransform& t, float opacity, bool flipX, bool flipY,
                       const engine::Rect& visibleFraction);
    void drawAtlas(engine::LabelAtlas* label, const engine::AffineTransform& t, float opacity);
    void drawText(engine::LabelTTF* label, const engine::AffineTransform& t, float opacity);
    void drawProgress(engine::ProgressTimer* timer, const engine::AffineTransform& t,
                      float opacity);
    void drawTexturedQuad(SDL_Texture* texture, float texW, float texH, const engine::Rect& src,
                          const engine::Rect& local, const engine::AffineTransform& t,
                          float opacity, bool rotated);
    void drawAds();
    void fillScreen(unsigned char r, unsigned char g, unsigned char b, unsigned char alpha);

    SDL_Texture* textureFor(const engine::Texture2D& texture);
    SDL_Texture* uploadSurface(SDL_Surface* surface);
    TTF_Font* fontFor(float size);

    SDL_Renderer* m_sdl;
    engine::Size m_frameSize;
    const PlaceholderArt& m_art;
    // Design units → frame pixels.
    engine::AffineTransform m_toPixels;
    std::map<std::string, SDL_Texture*> m_textures;
    std::map<std::tuple<std::string, int, int, int, int>, SDL_Texture*> m_texts;
    std::map<int, TTF_Font*> m_fonts;
};
