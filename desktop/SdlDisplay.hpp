#pragma once

#include <cstdint>
#include <memory>

#include "desktop/DisplayBackend.hpp"
#include "desktop/InputMapper.hpp"
#include "desktop/PlaceholderArt.hpp"

struct SDL_Window;
struct SDL_Surface;
struct SDL_Renderer;
class Renderer;

// The display on SDL2: the renderer draws into an off-screen surface of the
// frame size with SDL's software renderer; a window run copies that surface
// to the window. Headless runs never open a window or an audio device, and
// only draw when a screenshot is asked for.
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

    Options m_options;
    PlaceholderArt m_art;
    InputMapper m_input;
    SDL_Window* m_window = nullptr;
    SDL_Surface* m_surface = nullptr;
    SDL_Renderer* m_sdlRenderer = nullptr;
    std::unique_ptr<Renderer> m_renderer;
    std::uint64_t m_nextFrameTicks = 0;
    bool m_videoStarted = false;
};
