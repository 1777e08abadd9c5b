#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/window/InputMapper.hpp"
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
        // The display's own lines for the person at the terminal (which
        // renderer draws, no audio device, no window): not the game's, so
        // not in its log or trace. Without one they go to the log.
        std::function<void(const std::string&)> notice;
        // Lines for the log file alone (the sound drivers' own complaints):
        // neither the terminal's nor the game's. Without one, log details.
        std::function<void(const std::string&)> logOnly;
    };

    virtual ~DisplayBackend() = default;

    // Takes the pending window events as the phone would deliver them
    // (touches in design units, the Back key, background and foreground, the
    // window closed or Ctrl+Q) and appends them to `inputs`, for the runner to
    // apply at the next step; what the dialog ad takes never gets there.
    virtual void pollEvents(std::vector<InputMapper::Action>& inputs) = 0;
    // The host's question whether to quit (the title's Back key): true to
    // quit now, where no question can be shown (as the phone's dialog
    // answered yes); false when it is asked, its Quit then coming as a Quit
    // input from pollEvents (and nothing on Cancel).
    [[nodiscard]] virtual bool askToQuit() { return true; }
    // The video driver drawing the window, for the run's first trace line;
    // empty headless.
    [[nodiscard]] virtual std::string rendererName() const { return {}; }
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
