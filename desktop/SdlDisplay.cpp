#include "desktop/SdlDisplay.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "desktop/Renderer.hpp"
#include "desktop/SdlAudioBackend.hpp"
#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/TextureCache.hpp"
#include "engine/View.hpp"

std::unique_ptr<DisplayBackend> DisplayBackend::create(const Options& options) {
    return std::make_unique<SdlDisplay>(options);
}

SdlDisplay::SdlDisplay(const Options& options) : m_options(options), m_input(options.frameSize) {
    engine::TextureCache::getInstance()->setPlaceholderProvider(&m_art);
    if (TTF_WasInit() == 0 && TTF_Init() != 0)
        engine::Log::print("cannot start the font library: %s", TTF_GetError());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    const int w = static_cast<int>(options.frameSize.width);
    const int h = static_cast<int>(options.frameSize.height);
    m_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (m_surface)
        m_sdlRenderer = SDL_CreateSoftwareRenderer(m_surface);
    if (!m_sdlRenderer) {
        engine::Log::print("cannot create the off-screen renderer: %s", SDL_GetError());
        return;
    }
    m_renderer = std::make_unique<Renderer>(m_sdlRenderer, options.frameSize, m_art);
    if (!options.headless)
        openWindow();
}

SdlDisplay::~SdlDisplay() {
    if (engine::TextureCache::getInstance()->getPlaceholderProvider() == &m_art)
        engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
    m_renderer.reset();
    if (m_sdlRenderer)
        SDL_DestroyRenderer(m_sdlRenderer);
    if (m_surface)
        SDL_FreeSurface(m_surface);
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_videoStarted) {
        if (m_options.audio)
            engine::AudioEngine::getInstance()->setBackend(nullptr);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO);
    }
}

void SdlDisplay::openWindow() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        engine::Log::print("no window (%s): running headless", SDL_GetError());
        return;
    }
    m_videoStarted = true;
    m_window = SDL_CreateWindow("tellumbo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                m_surface->w, m_surface->h, 0);
    if (!m_window) {
        engine::Log::print("no window (%s): running headless", SDL_GetError());
        return;
    }
    if (m_options.audio) {
        if (auto backend = SdlAudioBackend::open())
            engine::AudioEngine::getInstance()->setBackend(std::move(backend));
    }
    m_nextFrameTicks = SDL_GetTicks64();
}

void SdlDisplay::apply(const InputMapper::Action& action) {
    auto* director = engine::Director::getInstance();
    auto* app = engine::Application::getInstance();
    switch (action.kind) {
    case InputMapper::Kind::Touches: {
        std::vector<std::pair<int, engine::Vec2>> design;
        for (const auto& [id, pixel] : action.points)
            design.emplace_back(id, director->getView()->frameToDesign(pixel));
        director->dispatchTouches(action.phase, design);
        break;
    }
    case InputMapper::Kind::Back:
        director->dispatchBackKey();
        break;
    case InputMapper::Kind::Background:
        if (app)
            app->applicationDidEnterBackground();
        break;
    case InputMapper::Kind::Foreground:
        if (app)
            app->applicationWillEnterForeground();
        break;
    case InputMapper::Kind::Quit:
        break;
    }
}

bool SdlDisplay::pollEvents() {
    if (!m_window)
        return true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        for (const auto& action : m_input.onEvent(event)) {
            if (action.kind == InputMapper::Kind::Quit)
                return false;
            apply(action);
        }
    }
    return true;
}

void SdlDisplay::present() {
    if (!m_window || !m_renderer)
        return;
    m_renderer->drawFrame();
    SDL_RenderPresent(m_sdlRenderer);
    if (SDL_Surface* target = SDL_GetWindowSurface(m_window)) {
        SDL_BlitSurface(m_surface, nullptr, target, nullptr);
        SDL_UpdateWindowSurface(m_window);
    }
    // Sixty frames a second on the wall clock; the game clock is fixed-step.
    m_nextFrameTicks += 1000 / 60;
    const std::uint64_t now = SDL_GetTicks64();
    if (m_nextFrameTicks > now)
        SDL_Delay(static_cast<Uint32>(m_nextFrameTicks - now));
    else
        m_nextFrameTicks = now;
}

bool SdlDisplay::saveScreenshot(const std::string& path) {
    if (!m_renderer)
        return false;
    m_renderer->drawFrame();
    SDL_RenderPresent(m_sdlRenderer);
    if (IMG_SavePNG(m_surface, path.c_str()) != 0) {
        engine::Log::print("cannot write the screenshot %s: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}
