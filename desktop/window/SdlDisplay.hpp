#pragma once

#include <memory>

#include "desktop/window/DisplayBackend.hpp"
#include "desktop/window/InputMapper.hpp"
#include "desktop/window/PlaceholderArt.hpp"

union SDL_Event;
struct SDL_Window;
struct SDL_Surface;
struct SDL_Renderer;
class EglOffscreen;
class Renderer;
class SdlCanvas;
class SdlPixelSource;

namespace render {
class GlesCanvas;
} // namespace render

// The display on SDL2. Screenshots are drawn by SDL's software renderer into
// an off-screen surface of the frame size, so a picture is the same on every
// machine, window or not; or, when asked, by the OpenGL ES renderer into a
// framebuffer of EGL's surfaceless platform, read back into that surface. A
// window run draws with a renderer of its own: the OpenGL ES one where the
// window gets an ES 2 context on a real GPU (or on any, when asked), else
// SDL's accelerated renderer, else its software renderer straight into the
// window's framebuffer; each keeps the frame in proportion when the window
// is resized. Headless runs never open a
// window or an audio device, and only draw when a screenshot is asked for.
// While the desktop host shows its dialog ad, the window's touches and Back
// key go to the dialog.
class SdlDisplay : public DisplayBackend {
public:
    explicit SdlDisplay(const Options& options);
    ~SdlDisplay() override;

    void pollEvents(std::vector<InputMapper::Action>& inputs) override;
    [[nodiscard]] bool askToQuit() override;
    [[nodiscard]] std::string rendererName() const override { return m_rendererName; }
    void present() override;
    void renderOffscreen() override;
    bool saveScreenshot(const std::string& path) override;
    [[nodiscard]] bool isWindowed() const override { return m_window != nullptr; }
    bool recreateGraphicsContext() override;
    [[nodiscard]] int drawCallsLastFrame() const override;

private:
    void openOffscreen();
    void openGlesOffscreen();
    void openWindow();
    // A window drawn by the ES renderer; false (nothing left open) when the
    // window gets no ES 2 context or the choice falls to SDL's renderer.
    bool openGlesWindow();
    // The window's viewport (drawable pixels, GL's origin at the bottom
    // left): the frame scaled to fit, centred.
    void glesViewport(int (&viewport)[4]) const;
    // Mouse positions of a window drawn by the ES renderer, in frame pixels
    // (SDL's renderer maps them itself).
    void toFramePixels(SDL_Event& event) const;
    void readBackGles();
    // The window's renderer, accelerated when that is worth it; null when
    // the window cannot be drawn at all.
    [[nodiscard]] SDL_Renderer* createWindowRenderer();
    // Why the window has no GPU to draw with, when that is known before SDL's
    // renderers are tried (the OpenGL ES probe found the CPU, or EGL offers
    // no device but Mesa's software one); empty otherwise.
    std::string m_noGpu;
    [[nodiscard]] bool mayHaveGpu();
    void openAudio();
    // A line for the terminal (Options::notice), else for the log.
    void notice(const std::string& line) const;
    // Gives up the window for a headless run, saying why.
    void closeWindow(const std::string& why);
    // The window's pixels turned into design units, for the runner.
    [[nodiscard]] InputMapper::Action inDesignUnits(const InputMapper::Action& action) const;
    // True when the dialog ad took the action (it is modal, as on a phone).
    // Quit on the host's question to quit goes into `inputs`.
    bool applyToDialog(const InputMapper::Action& action, std::vector<InputMapper::Action>& inputs);

    Options m_options;
    PlaceholderArt m_art;
    InputMapper m_input;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_offscreenSdl = nullptr;
    // The pixels of the ES renderers' textures, off-screen and in the window.
    std::unique_ptr<SdlPixelSource> m_pixels;
    std::unique_ptr<EglOffscreen> m_egl;
    std::unique_ptr<Renderer> m_offscreen;
    // The canvas of m_offscreen, whichever it is.
    SdlCanvas* m_offscreenCanvas = nullptr;
    render::GlesCanvas* m_offscreenGles = nullptr;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_windowSdl = nullptr;
    void* m_glContext = nullptr; // SDL_GLContext of a window drawn by the ES renderer
    render::GlesCanvas* m_windowGles = nullptr;
    std::unique_ptr<Renderer> m_windowRenderer;
    std::string m_rendererName;
    bool m_videoStarted = false;
    bool m_audioInstalled = false;
    // The dialog button a touch began on (0 none, 1 cancel, 2 install).
    int m_dialogPress = 0;
};
