#include "desktop/window/Renderer.hpp"

#include <cmath>

#include "desktop/window/SdlCanvas.hpp"
#include "engine/Director.hpp"

Renderer::Renderer(SDL_Renderer* sdl, engine::Size frameSize, const PlaceholderArt& art)
    : Renderer(std::make_unique<SdlCanvas>(sdl, art), frameSize) {}

// Both helpers are built from *m_canvas, so it must not be null and must stay declared before
// them.
Renderer::Renderer(std::unique_ptr<render::Canvas> canvas, engine::Size frameSize)
    : m_canvas(std::move(canvas)), m_walker(*m_canvas, frameSize), m_standIns(*m_canvas) {}

Renderer::~Renderer() = default;

void Renderer::drawFrame() {
    m_canvas->clear({0, 0, 0, 255});
    m_walker.drawScene(engine::Director::getInstance()->getRunningScene());
    // Painted last, so they lie over the scene; fabs drops the sign of the mapping's factor.
    m_standIns.draw(m_walker.frameSize(), std::fabs(m_walker.toPixels().a));
}

void Renderer::drawScene(engine::Scene* scene) {
    m_walker.drawScene(scene);
}
