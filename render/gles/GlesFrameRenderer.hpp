#pragma once

#include "render/PixelSource.hpp"
#include "render/SceneWalker.hpp"
#include "render/gles/GlesCanvas.hpp"

namespace render {

// What a phone's shell calls to draw the game on its OpenGL ES 2 surface:
// made on the shell's current context once the surface exists, asked for a
// frame of the surface's size on every frame callback, told when the host
// has made a new context (a resumed application, a recreated surface), and
// destroyed with the surface's context current. Draws the running scene
// over black; the host draws its own banners and dialogs.
//
// The pixel source must outlive the renderer.
class GlesFrameRenderer {
public:
    explicit GlesFrameRenderer(PixelSource& pixels);

    // The running scene into the framebuffer bound now, `width` × `height`
    // pixels; false when the shaders cannot be made (logged once).
    bool drawFrame(int width, int height);
    // The context the renderer drew on is gone; the next frame makes every
    // shader and texture again, on the context current then.
    void contextLost() { m_canvas.contextLost(); }
    // Draw calls of the last frame.
    [[nodiscard]] int drawCalls() const { return m_canvas.drawCalls(); }
    [[nodiscard]] GlesCanvas& canvas() { return m_canvas; }

private:
    GlesCanvas m_canvas;
    SceneWalker m_walker;
};

} // namespace render
