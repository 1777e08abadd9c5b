#pragma once

#include <cstdint>
#include <string>

#include "engine/Geometry.hpp"
#include "render/Canvas.hpp"

namespace engine {
class LabelAtlas;
class LabelTTF;
class MenuItem;
class Node;
class ProgressTimer;
class Scene;
class Sprite;
class SpriteFrame;
} // namespace engine

namespace render {

// Walks the node tree and hands what it shows to a canvas as quads: sprites
// and sprite frames with position, anchor, scale, rotation, skew by nested
// transforms, mirroring, tint, opacity, visibility and z-order, both label
// kinds, the bar progress indicator and the fade of scene changes. Every
// quad carries the node's full affine transform to frame pixels; the canvas
// decides how to fill it. The canvas must outlive the walker.
class SceneWalker {
public:
    SceneWalker(Canvas& canvas, engine::Size frameSize);

    // Draws one scene (a fade: the scene it shows, darkened) over what is
    // there, with the director's view mapping design units to pixels.
    void drawScene(engine::Scene* scene);
    // Design units to frame pixels, as the last drawScene found it.
    [[nodiscard]] const engine::AffineTransform& toPixels() const { return m_toPixels; }
    [[nodiscard]] engine::Size frameSize() const { return m_frameSize; }
    void setFrameSize(engine::Size frameSize) { m_frameSize = frameSize; }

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
    void drawRegion(const Canvas::Texture& texture, const Canvas::Region& region,
                    const engine::Rect& shown, const engine::Vec2& at,
                    const engine::AffineTransform& t, float opacity,
                    const engine::Color3B& tint = {});

    Canvas& m_canvas;
    engine::Size m_frameSize;
    engine::AffineTransform m_toPixels;
    // The role of the named menu item being drawn (empty outside one).
    std::string m_role;
};

} // namespace render
