#pragma once

#include <string>

#include "engine/Geometry.hpp"
#include "render/Canvas.hpp"

// What the phone's host would draw over the game itself, drawn as stand-ins
// on a canvas: the banners of the ad plug-ins that are showing and the
// dialog ad of the desktop host. The same on every backend; the canvas must
// outlive this.
class HostStandIns {
public:
    // Where the dialog ad and its two buttons sit, in frame pixels (origin top
    // left); the display hit-tests clicks with the same rectangles.
    struct DialogLayout {
        engine::Rect panel;
        engine::Rect cancel;
        engine::Rect install;
    };

    explicit HostStandIns(render::Canvas& canvas) : m_canvas(canvas) {}

    // `scale`: frame pixels per design unit.
    void draw(engine::Size frameSize, float scale);

    [[nodiscard]] static DialogLayout dialogLayout(engine::Size frameSize);

private:
    void drawBanners(engine::Size frameSize, float scale);
    void drawDialog(engine::Size frameSize, float scale);
    // Text straight in frame pixels, centred in `box` (wrapped to its width).
    void drawPixelText(const std::string& text, float sizePx, const engine::Rect& box,
                       render::Canvas::Colour colour);

    render::Canvas& m_canvas;
};
