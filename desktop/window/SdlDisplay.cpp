#include "desktop/window/SdlDisplay.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "desktop/window/DesktopHost.hpp"
#include "desktop/window/Renderer.hpp"
#include "desktop/window/SdlAudioBackend.hpp"
#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "engine/TextureCache.hpp"
#include "engine/View.hpp"

namespace {

DesktopHost* desktopHost() {
    return dynamic_cast<DesktopHost*>(engine::HostAccess::current());
}

int dialogButtonAt(const engine::Vec2& pixel, engine::Size frame) {
    const Renderer::DialogLayout layout = Renderer::dialogLayout(frame);
    if (layout.cancel.containsPoint(pixel))
        return 1;
    if (layout.install.containsPoint(pixel))
        return 2;
    return 0;
}

} // namespace

// The entry SdlLoader looks for, in the program or in the module.
extern "C" void tellumbo_create_sdl_display(const DisplayBackend::Options* options,
                                            std::unique_ptr<DisplayBackend>* display) {
    *display = std::make_unique<SdlDisplay>(*options);
}

SdlDisplay::SdlDisplay(const Options& options) : m_options(options), m_input(options.frameSize) {
    engine::TextureCache::getInstance()->setPlaceholderProvider(&m_art);
    if (TTF_WasInit() == 0 && TTF_Init() != 0)
        engine::Log::print("cannot start the font library: %s", TTF_GetError());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    const int w = std::max(1, static_cast<int>(options.frameSize.width));
    const int h = std::max(1, static_cast<int>(options.frameSize.height));
    m_surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (m_surface)
        m_offscreenSdl = SDL_CreateSoftwareRenderer(m_surface);
    if (!m_offscreenSdl) {
        engine::Log::print("cannot create the off-screen renderer: %s", SDL_GetError());
        return;
    }
    m_offscreen = std::make_unique<Renderer>(m_offscreenSdl, options.frameSize, m_art);
    if (!options.headless)
        openWindow();
}

SdlDisplay::~SdlDisplay() {
    if (engine::TextureCache::getInstance()->getPlaceholderProvider() == &m_art)
        engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
    m_windowRenderer.reset();
    if (m_windowSdl)
        SDL_DestroyRenderer(m_windowSdl);
    m_offscreen.reset();
    if (m_offscreenSdl)
        SDL_DestroyRenderer(m_offscreenSdl);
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

namespace {

// The sound drivers SDL tries in turn write their complaints straight to
// stderr (a dozen lines on a machine without a sound card), and so do the
// display's client libraries. While audio or video opens, stderr goes to a scratch file whose lines
// are then written to the log as details; the terminal gets the one line that says what happened.
class StderrToLog {
public:
    explicit StderrToLog(std::function<void(const std::string&)> logOnly)
        : m_logOnly(std::move(logOnly)) {
        std::fflush(stderr);
        m_scratch = std::tmpfile();
        m_saved = m_scratch ? dup(STDERR_FILENO) : -1;
        if (m_saved >= 0 && dup2(fileno(m_scratch), STDERR_FILENO) < 0) {
            close(m_saved);
            m_saved = -1;
        }
    }
    ~StderrToLog() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
        if (!m_scratch)
            return;
        std::rewind(m_scratch);
        char line[512];
        while (std::fgets(line, sizeof line, m_scratch)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            if (text.empty())
                continue;
            if (m_logOnly)
                m_logOnly(text);
            else
                engine::Log::detail("%s", text.c_str());
        }
        std::fclose(m_scratch);
    }
    StderrToLog(const StderrToLog&) = delete;
    StderrToLog& operator=(const StderrToLog&) = delete;

private:
    std::function<void(const std::string&)> m_logOnly;
    std::FILE* m_scratch = nullptr;
    int m_saved = -1;
};

} // namespace

namespace {

// SDL falls back to these when the display it was given does not answer: a
// "window" there is shown nowhere, and a run in it would keep real time
// with nobody to see it.
bool showsNothing(const char* driver) {
    if (!driver)
        return true;
    for (const char* blind : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, blind) == 0)
            return true;
    return false;
}

std::string displayName() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return std::string(name) + " '" + value + "'";
    return "no display";
}

} // namespace

void SdlDisplay::notice(const std::string& line) const {
    if (m_options.notice)
        m_options.notice(line);
    else
        engine::Log::line(line);
}

void SdlDisplay::closeWindow(const std::string& why) {
    notice("no window (" + why + "): running headless");
    if (m_window)
        SDL_DestroyWindow(m_window);
    m_window = nullptr;
}

void SdlDisplay::openWindow() {
    // Without a GPU the cheapest way to the screen is SDL's own shared-memory
    // framebuffer, not a texture streamed through a software OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    int started = 0;
    {
        // X and Wayland client libraries complain on stderr too (a missing
        // XDG_RUNTIME_DIR, a display refused): the log's, not the terminal's.
        const StderrToLog quiet(m_options.logOnly);
        started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (started != 0) {
        closeWindow(SDL_GetError());
        return;
    }
    m_videoStarted = true;
    if (const char* driver = SDL_GetCurrentVideoDriver(); showsNothing(driver)) {
        closeWindow(displayName() + " does not answer; SDL offers only its " +
                    (driver ? driver : "no") + " driver");
        return;
    }
    m_window = SDL_CreateWindow("tellumbo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                m_surface->w, m_surface->h, SDL_WINDOW_RESIZABLE);
    if (!m_window) {
        closeWindow(SDL_GetError());
        return;
    }
    m_windowSdl = createWindowRenderer();
    if (m_windowSdl) {
        // Kept in proportion and centred in a resized window; SDL also maps
        // mouse events back to frame pixels.
        SDL_RenderSetLogicalSize(m_windowSdl, m_surface->w, m_surface->h);
        m_windowRenderer = std::make_unique<Renderer>(m_windowSdl, m_options.frameSize, m_art);
    } else {
        notice(std::string("cannot draw into the window: ") + SDL_GetError());
    }
    if (m_options.audio)
        openAudio();
}

namespace {

// Mesa's software rasterisers and other CPU fallbacks name themselves in
// the OpenGL renderer string; drawing through them costs more than SDL's
// own software renderer. Empty when the renderer is not a software one.
std::string softwareOpenGlName() {
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    auto* getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    if (!name)
        return {};
    const std::string text(reinterpret_cast<const char*>(name));
    for (const char* software : {"llvmpipe", "softpipe", "Software", "SWR"})
        if (text.find(software) != std::string::npos)
            return text;
    return {};
}

} // namespace

SDL_Renderer* SdlDisplay::createWindowRenderer() {
    std::string why = SDL_GetError();
    if (SDL_Renderer* gpu = SDL_CreateRenderer(
            m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)) {
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(gpu, &info);
        const std::string name = info.name ? info.name : "";
        const std::string software =
            name.rfind("opengl", 0) == 0 ? softwareOpenGlName() : std::string();
        if (software.empty()) {
            notice("drawing with the " + name + " renderer");
            m_rendererName = name;
            return gpu;
        }
        why = "OpenGL is " + software;
        SDL_DestroyRenderer(gpu);
    } else {
        why = SDL_GetError();
    }
    notice("drawing with the software renderer (no GPU renderer: " + why + ")");
    m_rendererName = "software";
    return SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
}

void SdlDisplay::openAudio() {
    std::unique_ptr<SdlAudioBackend> backend;
    std::string error;
    {
        const StderrToLog quiet(m_options.logOnly);
        backend = SdlAudioBackend::open(error);
    }
    if (!backend) {
        notice("no audio device (" + error + "): playing in silence");
        return;
    }
    engine::AudioEngine::getInstance()->setBackend(std::move(backend));
    m_audioInstalled = true;
}

bool SdlDisplay::applyToDialog(const InputMapper::Action& action,
                               std::vector<InputMapper::Action>& inputs) {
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
        if (button != 0 && button == m_dialogPress) {
            const DesktopHost::Dialog shown = *host->lastDialog();
            const std::string& link = shown.link;
            host->dismissDialog();
            if (button == 2 && shown.quitQuestion)
                inputs.push_back({InputMapper::Kind::Quit, engine::TouchPhase::Began, {}});
            // Install opens the link as the phone's dialog does.
            else if (button == 2)
                engine::HostAccess::call(DesktopHost::kHostClass, "OpenURL",
                                         "(Ljava/lang/String;)V", {link});
        }
        m_dialogPress = 0;
    }
    return true;
}

InputMapper::Action SdlDisplay::inDesignUnits(const InputMapper::Action& action) const {
    InputMapper::Action design = action;
    const auto* view = engine::Director::getInstance()->getView();
    for (auto& [id, point] : design.points)
        point = view->frameToDesign(point);
    return design;
}

void SdlDisplay::pollEvents(std::vector<InputMapper::Action>& inputs) {
    if (!m_window)
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        for (const auto& action : m_input.onEvent(event)) {
            if (!applyToDialog(action, inputs))
                inputs.push_back(inDesignUnits(action));
        }
    }
}

// In the frame, as the dialog ad is (a system message box is not offered
// everywhere, and would stop the game's clock while it waits).
bool SdlDisplay::askToQuit() {
    DesktopHost* host = desktopHost();
    if (!m_window || !host)
        return true;
    host->showQuitQuestion();
    return false;
}

void SdlDisplay::present() {
    if (!m_windowRenderer)
        return;
    SDL_SetRenderDrawColor(m_windowSdl, 0, 0, 0, 255);
    SDL_RenderClear(m_windowSdl);
    m_windowRenderer->drawFrame();
    SDL_RenderPresent(m_windowSdl);
}

void SdlDisplay::renderOffscreen() {
    if (!m_offscreen)
        return;
    m_offscreen->drawFrame();
    SDL_RenderPresent(m_offscreenSdl);
}

bool SdlDisplay::saveScreenshot(const std::string& path) {
    if (!m_offscreen)
        return false;
    renderOffscreen();
    if (IMG_SavePNG(m_surface, path.c_str()) != 0) {
        engine::Log::print("cannot write the screenshot %s: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}
