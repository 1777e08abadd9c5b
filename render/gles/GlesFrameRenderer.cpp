/*
 * Runs one frame in a fixed order: the canvas begins, the walker takes the surface's size, black
 * is laid down, the scene is walked, and endFrame sends the quads still batched.
 */
#include "render/gles/GlesFrameRenderer.hpp"

#include "engine/Director.hpp"

namespace render {

GlesFrameRenderer::GlesFrameRenderer(PixelSource& pixels)
    : m_canvas(pixels), m_walker(m_canvas, engine::Size()) {}

bool GlesFrameRenderer::drawFrame(int width, int height) {
    if (!m_canvas.beginFrame(width, height))
        return false;
    m_walker.setFrameSize(engine::Size(static_cast<float>(width), static_cast<float>(height)));
    m_canvas.clear({0, 0, 0, 255});
    m_walker.drawScene(engine::Director::getInstance()->getRunningScene());
    m_canvas.endFrame();
    return true;
}

} // namespace render
