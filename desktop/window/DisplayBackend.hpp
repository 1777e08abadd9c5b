#pragma once

#include <memory>
#include <string>

#include "engine/Geometry.hpp"

// What the runner needs of the screen: window input turned into engine input,
// the drawn frame, and screenshots. The same renderer serves a real window and
// a headless off-screen surface, so a screenshot looks the same either way.
class DisplayBackend {
public:
    // What draws screenshots: SDL's software renderer, or OpenGL ES 2
    // (through EGL without a display when headless). A window draws with the
    // ES renderer where the system has a GPU, and on any GL when Gles is
    // asked for.
    enum class RendererKind { Software, Gles };

    struct Options {
        engine::Size frameSize{640, 960};
        bool headless = true;
        bool audio = false; // real sound (window runs only)
        RendererKind renderer = RendererKind::Software;
    };

    virtual ~DisplayBackend() = default;

    // Delivers pending window events (touches, Back key, background and
    // foreground) to the engine. False once the user has closed the window.
    virtual bool pollEvents() = 0;
    // Draws the running scene and shows it; headless backends skip the work.
    virtual void present() = 0;
    // Draws the running scene into the off-screen frame, exactly what a
    // screenshot saves (for benchmarks; a screenshot does this itself).
    virtual void renderOffscreen() = 0;
    // Draws the running scene off-screen and writes it as a PNG of the frame
    // size. False (with a log line) when the file cannot be written.
    virtual bool saveScreenshot(const std::string& path) = 0;
    [[nodiscard]] virtual bool isWindowed() const = 0;
    // The host made a new graphics context (a phone resuming, a surface made
    // again): an ES renderer makes every shader and texture again on it, and
    // the next frame is the same picture. False when no new context could be
    // had; nothing to do for SDL's renderers.
    virtual bool recreateGraphicsContext() { return true; }
    // Draw calls of the last off-screen frame (benchmarks).
    [[nodiscard]] virtual int drawCallsLastFrame() const { return 0; }

    // Headless runs get the headless display, which loads the SDL one only
    // when a picture is asked for; window runs get the SDL display, or the
    // headless one when that cannot be loaded. Installs the placeholder
    // provider and, for window runs with audio, the real sound backend.
    static std::unique_ptr<DisplayBackend> create(const Options& options);
};
