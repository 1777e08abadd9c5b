#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "android/PhonePixelSource.hpp"
#include "android/TextRenderer.hpp"
#include "desktop/window/FramePacer.hpp"
#include "desktop/window/PlaceholderSizes.hpp"
#include "engine/Touch.hpp"

class AppMain;

namespace render {
class GlesFrameRenderer;
} // namespace render

// The game as a phone's shell drives it, one call per event of the system:
// the settings at load, the surface created (the first time it launches the
// one application, later ones follow a recreated GL context), its size
// changed, a frame with the time since the last, touches in surface pixels
// (origin top left; each finger lands and lifts in an event of its own, a
// move carries every finger that moved), the Back key, and pause and resume
// (the application's background and foreground). Events before the launch
// find nothing to act on and are dropped. All on the shell's render thread.
//
// Game time is the desktop window's: fixed steps of exactly 1/60 s against
// the time the shell measured, at most four in a frame (FramePacer); after
// the background the clock starts again, as time away is no game time.
// Pictures missing from the package are laid out at the sizes of the
// desktop's stand-in artwork, so a build without art plays as the runner.
//
// Every frame call draws the running scene with the OpenGL ES 2 renderer
// on the context current on the render thread, into the framebuffer bound
// there, at the surface's size; a recreated context (a later surface
// creation) has every shader and texture made again at the next frame. A
// frame without a current context draws nothing (said once in the log).
// Drawing is never traced: a run traces the same whether it draws or not.
//
// The shell owns the application it launched; its destructor takes the game
// down as the runner does, which only tests need (a phone kills the process).
class PhoneShell {
public:
    struct Finger {
        int id = 0;
        float x = 0.0f; // surface pixels
        float y = 0.0f;
    };

    // Host settings whose values are not the application's own: the app's
    // files folder, the device language, and for test builds the trace file,
    // the random seed and the wall clock at frame 0.
    static constexpr const char* kFilesDir = "files_dir";
    static constexpr const char* kLanguage = "language";
    static constexpr const char* kTraceFile = "trace";
    static constexpr const char* kSeed = "seed";
    static constexpr const char* kEpoch = "epoch";

    PhoneShell();
    ~PhoneShell();
    PhoneShell(const PhoneShell&) = delete;
    PhoneShell& operator=(const PhoneShell&) = delete;

    // Before the surface: the keys above and the application's settings
    // (AppSettings' keys). The files folder is taken as given, or as none
    // when it is missing (also when the shell never calls this before the
    // launch); an unknown key or a bad value is one log line and changes
    // nothing.
    void configure(const std::map<std::string, std::string>& settings);

    // Where labels get their glyphs (null: texts are not drawn).
    void setTextRenderer(std::unique_ptr<TextRenderer> text);

    void surfaceCreated(int width, int height);
    void surfaceChanged(int width, int height);
    // The time the shell measured since its previous frame; runs the steps
    // that are due.
    void frame(std::int64_t elapsedNanos);

    void touchBegan(const Finger& finger);
    void touchEnded(const Finger& finger);
    void touchesMoved(const std::vector<Finger>& fingers);
    void touchesCancelled(const std::vector<Finger>& fingers);
    void backKey();
    void pause();
    void resume();

    [[nodiscard]] int launchCount() const { return m_launchCount; }
    // Game steps run since the launch.
    [[nodiscard]] std::uint64_t stepCount() const { return m_steps; }
    // Frames drawn since the launch, and the draw calls of the last one.
    [[nodiscard]] std::uint64_t framesDrawn() const { return m_framesDrawn; }
    [[nodiscard]] int lastDrawCalls() const;

private:
    void launch(int width, int height);
    void applySetting(const std::string& key, const std::string& value);
    void openTrace(const std::string& path);
    void dispatch(engine::TouchPhase phase, const std::vector<Finger>& fingers);
    void draw();

    std::unique_ptr<AppMain> m_app;
    PlaceholderSizes m_standInSizes;
    // The renderer draws from the pixel source: declared after it, so that
    // it goes first.
    PhonePixelSource m_pixels;
    std::unique_ptr<render::GlesFrameRenderer> m_renderer;
    // The context the renderer's objects belong to (an EGLContext), and the
    // surface's size in pixels.
    void* m_drawnContext = nullptr;
    int m_surfaceWidth = 0;
    int m_surfaceHeight = 0;
    std::uint64_t m_framesDrawn = 0;
    bool m_noContextLogged = false;
    // Nanoseconds of the shell's time since the clock started.
    std::uint64_t m_clockNanos = 0;
    std::unique_ptr<FramePacer> m_pacer;
    std::ofstream m_traceFile;
    std::uint64_t m_steps = 0;
    int m_launchCount = 0;
    bool m_configured = false;
    bool m_paused = false;
};
