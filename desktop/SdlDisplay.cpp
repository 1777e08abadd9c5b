/*
 * Draws the game into an off-screen surface with a software renderer and, when a window is open,
 * copies that surface into it. Headless runs, windows and screenshots therefore share one drawing
 * path. Window events are converted to frame pixels, mapped to actions, offered to an open host
 * dialog first and only then passed to the game. If the window cannot be opened, the display
 * carries on without one; if the renderer cannot be made, drawing calls do nothing.
 */
#include "desktop/SdlDisplay.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "desktop/DesktopHost.hpp"
#include "desktop/Renderer.hpp"
#include "desktop/SdlAudioBackend.hpp"
#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "engine/TextureCache.hpp"
#include "engine/View.hpp"

namespace {

// Null when the current host is of another kind or there is none, so callers have to check.
DesktopHost* desktopHost() {
    return dynamic_cast<DesktopHost*>(engine::HostAccess::current());
}

// Gives 1 for cancel, 2 for install and 0 for anywhere else. The layout comes from the renderer's
// own function, in frame pixels.
int dialogButtonAt(const engine::Vec2& pixel, engine::Size frame) {
    const Renderer::DialogLayout layout = Renderer::dialogLayout(frame);
    if (layout.cancel.containsPoint(pixel))
        return 1;
    if (layout.install.containsPoint(pixel))
        return 2;
    return 0;
}

} // namespace

std::unique_ptr<DisplayBackend> DisplayBackend::create(const Options& options) {
    return std::make_unique<SdlDisplay>(options);
}

// The window is opened last, since openWindow() reads the surface's size. An early return leaves
// both m_renderer and m_window null, which the other methods test before drawing or polling.
SdlDisplay::SdlDisplay(const Options& options) : m_options(options), m_input(options.frameSize) {
    engine::TextureCache::getInstance()->setPlaceholderProvider(&m_art);
    if (TTF_WasInit() == 0 && TTF_Init() != 0)
        engine::Log::print("cannot start the font library: %s", TTF_GetError());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    const int w = std::max(1, static_cast<int>(options.frameSize.width));
    const int h = std::max(1, static_cast<int>(options.frameSize.height));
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
    // Only withdraws its own provider: m_art dies with this object, but one installed by someone
    // else since then must stay.
    if (engine::TextureCache::getInstance()->getPlaceholderProvider() == &m_art)
        engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
    // Torn down from user to used: the Renderer was given the SDL renderer, which in turn draws
    // into the surface.
    m_renderer.reset();
    if (m_sdlRenderer)
        SDL_DestroyRenderer(m_sdlRenderer);
    if (m_surface)
        SDL_FreeSurface(m_surface);
    if (m_audioInstalled) {
        // The mixer must close before its subsystem stops.
        engine::AudioEngine::getInstance()->setBackend(
            std::make_unique<engine::SilentAudioBackend>());
    }
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (m_videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // The last subsystem gone: let SDL release what it holds for the
        // process (its bus connection, the X display).
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
    }
}

void SdlDisplay::openWindow() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        engine::Log::print("no window (%s): running headless", SDL_GetError());
        return;
    }
    // Set before the window is created, so the destructor stops the subsystem even if that
    // creation fails.
    m_videoStarted = true;
    m_window = SDL_CreateWindow("tellumbo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                m_surface->w, m_surface->h, SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        engine::Log::print("no window (%s): running headless", SDL_GetError());
        return;
    }
    if (m_options.audio) {
        // If audio cannot be opened, the engine keeps the backend it already has and the window
        // run continues.
        if (auto backend = SdlAudioBackend::open()) {
            engine::AudioEngine::getInstance()->setBackend(std::move(backend));
            m_audioInstalled = true;
        }
    }
    m_nextFrameTicks = SDL_GetTicks64();
}

// The largest centred rectangle with the frame's proportions. A 640 x 960 frame in a 1280 x 960
// window has scale min(2, 1) = 1 and sits at x = 320 with bars on both sides. Width and height are
// at least 1, so toFramePixels() can divide by them.
SDL_Rect SdlDisplay::viewport() const {
    int ww = m_surface->w, wh = m_surface->h;
    if (m_window)
        SDL_GetWindowSize(m_window, &ww, &wh);
    const double scale =
        std::min(static_cast<double>(ww) / m_surface->w, static_cast<double>(wh) / m_surface->h);
    const int w = std::max(1, static_cast<int>(m_surface->w * scale));
    const int h = std::max(1, static_cast<int>(m_surface->h * scale));
    return SDL_Rect{(ww - w) / 2, (wh - h) / 2, w, h};
}

// Undoes the placement of viewport(), in place. In that 1280 x 960 window, x = 480 becomes 160,
// and a click in the left bar at x = 100 becomes -220, outside the frame. Events other than mouse
// buttons and motion are left unchanged.
void SdlDisplay::toFramePixels(SDL_Event& event) const {
    const SDL_Rect v = viewport();
    const auto map = [&](Sint32& x, Sint32& y) {
        x = static_cast<Sint32>(static_cast<double>(x - v.x) * m_surface->w / v.w);
        y = static_cast<Sint32>(static_cast<double>(y - v.y) * m_surface->h / v.h);
    };
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP)
        map(event.button.x, event.button.y);
    else if (event.type == SDL_MOUSEMOTION)
        map(event.motion.x, event.motion.y);
}

// Returns true when the dialog has used up the action, which keeps touches and the Back key from
// the game behind it. Background and foreground actions still go through.
bool SdlDisplay::applyToDialog(const InputMapper::Action& action) {
    DesktopHost* host = desktopHost();
    if (!host || !host->lastDialog()) {
        m_dialogPress = 0;
        return false;
    }
    if (action.kind == InputMapper::Kind::Back) {
        host->dismissDialog();
        return true;
    }
    if (action.kind != InputMapper::Kind::Touches || action.points.empty())
        return false;
    const int button = dialogButtonAt(action.points.front().second, m_options.frameSize);
    if (action.phase == engine::TouchPhase::Began) {
        m_dialogPress = button;
    } else if (action.phase == engine::TouchPhase::Ended) {
        // A button counts only if press and release are both on it: pressing install and lifting
        // over cancel does nothing. A finger already down when the dialog appears cannot trigger a
        // button either, as the remembered press is still 0.
        if (button != 0 && button == m_dialogPress) {
            // Copied before the dismissal, after which the dialog it belongs to may no longer be
            // there.
            const std::string link = host->lastDialog()->link;
            host->dismissDialog();
            // Install opens the link as the phone's dialog does.
            if (button == 2)
                engine::HostAccess::call(DesktopHost::kHostClass, "OpenURL",
                                         "(Ljava/lang/String;)V", {link});
        }
        m_dialogPress = 0;
    }
    return true;
}

void SdlDisplay::apply(const InputMapper::Action& action) {
    if (applyToDialog(action))
        return;
    auto* director = engine::Director::getInstance();
    auto* app = engine::Application::getInstance();
    switch (action.kind) {
    case InputMapper::Kind::Touches: {
        std::vector<std::pair<int, engine::Vec2>> design;
        // Actions carry frame pixels, which suit the dialog's layout; the game expects design
        // units, so the conversion happens only here.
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
    // Nothing to do: pollEvents() ends the run on this action before it would get here.
    case InputMapper::Kind::Quit:
        break;
    }
}

// Empties the event queue once per call. False means quit, and it returns at once, so anything
// queued after that is not applied. Without a window there is nothing to poll and the run goes on.
bool SdlDisplay::pollEvents() {
    if (!m_window)
        return true;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        toFramePixels(event);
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
    // Completes the drawing into m_surface, so it must come before the surface is copied.
    SDL_RenderPresent(m_sdlRenderer);
    if (SDL_Surface* target = SDL_GetWindowSurface(m_window)) {
        SDL_Rect v = viewport();
        // The bars are not covered by the copy below, so they are cleared each time the frame does
        // not fill the window.
        if (v.w != target->w || v.h != target->h)
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        if (v.w == m_surface->w && v.h == m_surface->h)
            SDL_BlitSurface(m_surface, nullptr, target, &v);
        else
            SDL_BlitScaled(m_surface, nullptr, target, &v);
        SDL_UpdateWindowSurface(m_window);
    }
    // Sixty frames a second on the wall clock; the game clock is fixed-step.
    m_nextFrameTicks += 1000 / 60;
    const std::uint64_t now = SDL_GetTicks64();
    // Waits for the due time if it is still ahead. When late, say due at 1016 with the clock at
    // 1030, the schedule restarts from 1030, so lost time is not followed by a burst of frames
    // without delay.
    if (m_nextFrameTicks > now)
        SDL_Delay(static_cast<Uint32>(m_nextFrameTicks - now));
    else
        m_nextFrameTicks = now;
}

// Draws afresh rather than saving what was last presented, so it works in headless runs, where
// present() draws nothing.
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
