#pragma once

#include <cstdint>
#include <memory>

#include "desktop/DisplayBackend.hpp"
#include "desktop/InputMapper.hpp"
#include "desktop/PlaceholderArt.hpp"

struct SDL_Rect;
union SDL_Event;
struct SDL_Window;
struct SDL_Surface;
struct SDL_Renderer;
class Renderer;

// The display on SDL2: the renderer draws into an off-screen surface of the
// frame size with SDL's software renderer; a window run copies that surface
// to the window (scaled in proportion when the window is resized). Headless
// runs never open a window or an audio device, and only draw when a
// screenshot is asked for. While the desktop host shows its dialog ad, the
// window's touches and Back key go to the dialog.
class SdlDisplay : public DisplayBackend {
public:
    explicit SdlDisplay(const Options& options);
    ~SdlDisplay() override;

    bool pollEvents() override;
    void present() override;
    bool saveScreenshot(const std::string& path) override;
    [[nodiscard]] bool isWindowed() const override { return m_window != nullptr; }
    [[nodiscard]] bool isReady() const { return m_renderer != nullptr; }

private:
    void openWindow();
    void apply(const InputMapper::Action& action);
    // True when the dialog ad took the action (it is modal, as on a phone).
    bool applyToDialog(const InputMapper::Action& action);
    // Where the frame is shown inside the window (kept in proportion).
    [[nodiscard]] SDL_Rect viewport() const;
    // Window pixels of a mouse event to frame pixels.
    void toFramePixels(SDL_Event& event) const;

    Options m_options;
    PlaceholderArt m_art;
    InputMapper m_input;
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_sdlRenderer = nullptr;
    std::unique_ptr<Renderer> m_renderer;
    std::uint64_t m_nextFrameTicks = 0;
    bool m_videoStarted = false;
    bool m_audioInstalled = false;
    // The dialog button a touch began on (0 none, 1 cancel, 2 install).
    int m_dialogPress = 0;
};
