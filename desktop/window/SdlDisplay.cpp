#include "desktop/window/SdlDisplay.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "desktop/window/DesktopHost.hpp"
#include "desktop/window/EglDevices.hpp"
#include "desktop/window/EglOffscreen.hpp"
#include "desktop/window/Renderer.hpp"
#include "desktop/window/SdlAudioBackend.hpp"
#include "desktop/window/SdlCanvas.hpp"
#include "desktop/window/SdlPixelSource.hpp"
#include "desktop/window/WindowRendererChoice.hpp"
#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "engine/TextureCache.hpp"
#include "engine/View.hpp"
#include "render/gles/GlesCanvas.hpp"

namespace {

// Null when no host is set or the current one is of another type; callers then act as if there
// were no dialog.
DesktopHost* desktopHost() {
    return dynamic_cast<DesktopHost*>(engine::HostAccess::current());
}

// Answers 1 for cancel, 2 for install and 0 for neither, the codes kept in m_dialogPress. The
// point must be in frame pixels, the space of the layout.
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
    if (!m_surface) {
        engine::Log::print("cannot create the off-screen frame: %s", SDL_GetError());
        return;
    }
    if (options.renderer == RendererKind::Gles)
        openGlesOffscreen();
    else
        openOffscreen();
    if (!options.headless)
        openWindow();
}

void SdlDisplay::openOffscreen() {
    m_offscreenSdl = SDL_CreateSoftwareRenderer(m_surface);
    if (!m_offscreenSdl) {
        engine::Log::print("cannot create the off-screen renderer: %s", SDL_GetError());
        return;
    }
    auto canvas = std::make_unique<SdlCanvas>(m_offscreenSdl, m_art);
    m_offscreenCanvas = canvas.get();
    m_offscreen = std::make_unique<Renderer>(std::move(canvas), m_options.frameSize);
}

// Asked for by name, so not replaced by the software renderer when EGL
// fails: the pictures would then claim to be what they are not.
void SdlDisplay::openGlesOffscreen() {
    std::string error;
    m_egl = EglOffscreen::create(m_surface->w, m_surface->h, error);
    if (!m_egl) {
        engine::Log::print("cannot draw with OpenGL ES 2: %s", error.c_str());
        return;
    }
    if (!m_pixels)
        m_pixels = std::make_unique<SdlPixelSource>(m_art);
    auto canvas = std::make_unique<render::GlesCanvas>(*m_pixels);
    m_offscreenGles = canvas.get();
    m_offscreen = std::make_unique<Renderer>(std::move(canvas), m_options.frameSize);
}

SdlDisplay::~SdlDisplay() {
    if (engine::TextureCache::getInstance()->getPlaceholderProvider() == &m_art)
        engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
    // GL objects go while their context is current.
    if (m_glContext)
        SDL_GL_MakeCurrent(m_window, m_glContext);
    m_windowRenderer.reset();
    if (m_glContext)
        SDL_GL_DeleteContext(m_glContext);
    if (m_windowSdl)
        SDL_DestroyRenderer(m_windowSdl);
    if (m_egl)
        m_egl->bind();
    m_offscreen.reset();
    m_egl.reset();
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
    // The ES renderer calls libGLESv2, which dispatches to contexts that EGL
    // made; SDL makes X11's with GLX unless told before video starts.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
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
    if (mayHaveGpu() && openGlesWindow()) {
        if (m_options.audio)
            openAudio();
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

// The OpenGL renderer string of the current context, through SDL's loader
// (SDL's own renderer may run on desktop OpenGL, not ES).
std::string openGlName() {
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    auto* getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
    return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

// Mesa's software rasterisers and other CPU fallbacks name themselves in
// the OpenGL renderer string; drawing through them costs more than SDL's
// own software renderer. Empty when the renderer is not a software one.
std::string softwareOpenGlName() {
    const std::string name = openGlName();
    return WindowRendererChoice::isSoftware(name) ? name : std::string();
}

} // namespace

// Asked for by name, the ES renderer draws on any context; otherwise none is
// made where EGL shows that it could only run on the CPU.
bool SdlDisplay::mayHaveGpu() {
    if (m_options.renderer == RendererKind::Gles)
        return true;
    const auto devices = EglDevices::extensions();
    if (!devices || !WindowRendererChoice::onlySoftwareDevices(*devices))
        return true;
    m_noGpu = "EGL offers only Mesa's software device";
    if (m_options.logOnly)
        m_options.logOnly("the window is not drawn with OpenGL ES: " + m_noGpu);
    return false;
}

bool SdlDisplay::openGlesWindow() {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Hidden until chosen: a window that only asks what OpenGL there is must
    // not flash up and vanish (nor be found by a tool looking for ours).
    SDL_Window* window = SDL_CreateWindow(
        "tellumbo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, m_surface->w, m_surface->h,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    const std::string name = context ? openGlName() : std::string();
    const auto choice =
        WindowRendererChoice::decide(m_options.renderer == RendererKind::Gles, name);
    if (!choice.gles) {
        if (context && WindowRendererChoice::isSoftware(name))
            m_noGpu = "OpenGL is " + name;
        // The display's own finding, for the log file: not the game's, so
        // neither the terminal's nor the trace's (a replay has no window).
        if (m_options.logOnly)
            m_options.logOnly("the window is not drawn with OpenGL ES: " + choice.reason +
                              (context ? "" : std::string(" - ") + SDL_GetError()));
        if (context)
            SDL_GL_DeleteContext(context);
        if (window)
            SDL_DestroyWindow(window);
        SDL_GL_ResetAttributes();
        return false;
    }
    m_window = window;
    m_glContext = context;
    SDL_ShowWindow(m_window);
    SDL_GL_SetSwapInterval(1);
    if (!m_pixels)
        m_pixels = std::make_unique<SdlPixelSource>(m_art);
    auto canvas = std::make_unique<render::GlesCanvas>(*m_pixels);
    m_windowGles = canvas.get();
    m_windowRenderer = std::make_unique<Renderer>(std::move(canvas), m_options.frameSize);
    notice("drawing with the OpenGL ES renderer (" + choice.reason + ")");
    return true;
}

void SdlDisplay::glesViewport(int (&viewport)[4]) const {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_window, &dw, &dh);
    const float fw = m_options.frameSize.width, fh = m_options.frameSize.height;
    const float scale = std::min(static_cast<float>(dw) / fw, static_cast<float>(dh) / fh);
    const int vw = std::max(1, static_cast<int>(std::lround(fw * scale)));
    const int vh = std::max(1, static_cast<int>(std::lround(fh * scale)));
    viewport[0] = (dw - vw) / 2;
    viewport[1] = (dh - vh) / 2;
    viewport[2] = vw;
    viewport[3] = vh;
}

void SdlDisplay::toFramePixels(SDL_Event& event) const {
    int* x = nullptr;
    int* y = nullptr;
    if (event.type == SDL_MOUSEMOTION) {
        x = &event.motion.x;
        y = &event.motion.y;
    } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        x = &event.button.x;
        y = &event.button.y;
    } else {
        return;
    }
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(m_window, &ww, &wh);
    SDL_GL_GetDrawableSize(m_window, &dw, &dh);
    if (ww <= 0 || wh <= 0)
        return;
    int viewport[4];
    glesViewport(viewport);
    // Window points to drawable pixels (more of them on a high-density
    // screen), then into the viewport, from GL's bottom-up rows.
    const float px = static_cast<float>(*x) * static_cast<float>(dw) / static_cast<float>(ww);
    const float py = static_cast<float>(*y) * static_cast<float>(dh) / static_cast<float>(wh);
    const float top = static_cast<float>(dh - viewport[1] - viewport[3]);
    *x = static_cast<int>((px - static_cast<float>(viewport[0])) * m_options.frameSize.width /
                          static_cast<float>(viewport[2]));
    *y =
        static_cast<int>((py - top) * m_options.frameSize.height / static_cast<float>(viewport[3]));
}

SDL_Renderer* SdlDisplay::createWindowRenderer() {
    std::string why = SDL_GetError();
    // SDL's GPU renderers draw through the same OpenGL, which would be
    // loaded a second time (Mesa's llvmpipe brings LLVM, some 60 MB) only to
    // be refused again.
    if (!m_noGpu.empty()) {
        notice("drawing with the software renderer (no GPU renderer: " + m_noGpu + ")");
        m_rendererName = "software";
        return SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    }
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
        if (m_glContext)
            toFramePixels(event);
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
    if (m_glContext) {
        SDL_GL_MakeCurrent(m_window, m_glContext);
        int viewport[4];
        glesViewport(viewport);
        if (m_windowGles->beginFrame(m_surface->w, m_surface->h, viewport)) {
            m_windowRenderer->drawFrame();
            m_windowGles->endFrame();
        }
        SDL_GL_SwapWindow(m_window);
        return;
    }
    SDL_SetRenderDrawColor(m_windowSdl, 0, 0, 0, 255);
    SDL_RenderClear(m_windowSdl);
    m_windowRenderer->drawFrame();
    SDL_RenderPresent(m_windowSdl);
}

void SdlDisplay::renderOffscreen() {
    if (!m_offscreen)
        return;
    if (m_egl) {
        if (m_egl->bind() && m_offscreenGles->beginFrame(m_surface->w, m_surface->h)) {
            m_offscreen->drawFrame();
            m_offscreenGles->endFrame();
        }
        return;
    }
    m_offscreen->drawFrame();
    SDL_RenderPresent(m_offscreenSdl);
}

// The framebuffer's pixels into the frame surface the PNG is written from.
void SdlDisplay::readBackGles() {
    const std::vector<std::uint8_t> rgba = m_egl->readPixels();
    if (rgba.size() != static_cast<std::size_t>(m_surface->w) * m_surface->h * 4)
        return;
    SDL_LockSurface(m_surface);
    for (int y = 0; y < m_surface->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(m_surface->pixels) +
                                              static_cast<std::ptrdiff_t>(y) * m_surface->pitch);
        for (int x = 0; x < m_surface->w; ++x) {
            const std::uint8_t* p =
                rgba.data() + (static_cast<std::size_t>(y) * m_surface->w + x) * 4;
            row[x] = SDL_MapRGBA(m_surface->format, p[0], p[1], p[2], p[3]);
        }
    }
    SDL_UnlockSurface(m_surface);
}

bool SdlDisplay::recreateGraphicsContext() {
    bool ok = true;
    if (m_egl) {
        m_offscreenGles->contextLost();
        std::string error;
        if (!m_egl->recreateContext(error)) {
            engine::Log::print("no new OpenGL ES context: %s", error.c_str());
            ok = false;
        }
    }
    if (m_glContext) {
        m_windowGles->contextLost();
        SDL_GL_DeleteContext(m_glContext);
        m_glContext = SDL_GL_CreateContext(m_window);
        if (!m_glContext) {
            engine::Log::print("no new OpenGL ES context for the window: %s", SDL_GetError());
            m_windowRenderer.reset();
            ok = false;
        }
    }
    return ok;
}

int SdlDisplay::drawCallsLastFrame() const {
    if (m_offscreenGles)
        return m_offscreenGles->drawCalls();
    return m_offscreenCanvas ? m_offscreenCanvas->drawCalls() : 0;
}

bool SdlDisplay::saveScreenshot(const std::string& path) {
    if (!m_offscreen)
        return false;
    renderOffscreen();
    if (m_egl)
        readBackGles();
    if (IMG_SavePNG(m_surface, path.c_str()) != 0) {
        engine::Log::print("cannot write the screenshot %s: %s", path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}
