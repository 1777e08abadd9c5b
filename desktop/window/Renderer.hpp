#pragma once

#include <memory>

#include "desktop/window/HostStandIns.hpp"
#include "engine/Geometry.hpp"
#include "render/Canvas.hpp"
#include "render/SceneWalker.hpp"

struct SDL_Renderer;

namespace engine {
class Scene;
} // namespace engine

class PlaceholderArt;

// Draws the desktop's frame on a canvas: the running scene as the scene
// walker hands it over, then the stand-ins of what the phone's host would
// draw itself (ad banners, the dialog ad). The canvas is SDL's (any SDL
// renderer: screenshots use the software one) or the OpenGL ES one.
//
// With an SDL renderer, it and the placeholder art must outlive this.
class Renderer {
public:
    using DialogLayout = HostStandIns::DialogLayout;

    Renderer(SDL_Renderer* sdl, engine::Size frameSize, const PlaceholderArt& art);
    Renderer(std::unique_ptr<render::Canvas> canvas, engine::Size frameSize);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears to black and draws the running scene, then the ad stand-ins.
    void drawFrame();
    // Draws one scene (a fade: the scene it shows, darkened) over what is
    // there, with the director's view mapping design units to pixels.
    void drawScene(engine::Scene* scene);
    [[nodiscard]] render::Canvas& canvas() { return *m_canvas; }

    [[nodiscard]] static DialogLayout dialogLayout(engine::Size frameSize) {
        return HostStandIns::dialogLayout(frameSize);
    }

private:
    std::unique_ptr<render::Canvas> m_canvas;
    render::SceneWalker m_walker;
    HostStandIns m_standIns;
};
