#include "android/PhoneShell.hpp"

#include <EGL/egl.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>

#include "app/AppMain.hpp"
#include "engine/Application.hpp"
#include "engine/Clock.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/Log.hpp"
#include "engine/NumberText.hpp"
#include "engine/RunTeardown.hpp"
#include "engine/TextureCache.hpp"
#include "engine/Trace.hpp"
#include "engine/View.hpp"
#include "online/AppSettings.hpp"
#include "render/gles/GlesFrameRenderer.hpp"
#include "screen/Util.hpp"

namespace {

constexpr float kStepSeconds = 1.0f / FramePacer::kStepsPerSecond;
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
constexpr const char* kForegroundEvent = "event_come_to_foreground";

} // namespace

PhoneShell::PhoneShell() {
    engine::TextureCache::getInstance()->setPlaceholderProvider(&m_standInSizes);
}

PhoneShell::~PhoneShell() {
    // Only tests end a shell (a phone kills the process), and their context
    // may be gone already: the renderer's GL names are let go, not deleted.
    if (m_renderer) {
        m_renderer->contextLost();
        m_renderer.reset();
    }
    if (m_app)
        engine::RunTeardown::run([this] { m_app.reset(); });
    engine::Trace::setSink({});
    if (engine::TextureCache::getInstance()->getPlaceholderProvider() == &m_standInSizes)
        engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
}

void PhoneShell::configure(const std::map<std::string, std::string>& settings) {
    m_configured = true;
    const auto files = settings.find(kFilesDir);
    engine::FileUtils::getInstance()->setHostWritablePath(files != settings.end() ? files->second
                                                                                  : std::string());
    for (const auto& [key, value] : settings) {
        if (key != kFilesDir)
            applySetting(key, value);
    }
}

void PhoneShell::applySetting(const std::string& key, const std::string& value) {
    if (key == kLanguage) {
        engine::Application::setCurrentLanguage(value);
    } else if (key == kTraceFile) {
        openTrace(value);
    } else if (key == kSeed) {
        if (const auto seed = engine::NumberText::parseInteger(value))
            Util::setSeedOverride(*seed);
        else
            engine::Log::print("shell: seed \"%s\" is not a whole number; ignored", value.c_str());
    } else if (key == kEpoch) {
        const auto epoch = engine::NumberText::parseInteger(value);
        if (epoch && *epoch >= std::numeric_limits<std::time_t>::min() &&
            *epoch <= std::numeric_limits<std::time_t>::max())
            engine::Clock::setEpoch(static_cast<std::time_t>(*epoch));
        else
            engine::Log::print("shell: epoch \"%s\" is not a time; ignored", value.c_str());
    } else if (AppSettings::isKey(key)) {
        AppSettings::instance().set(key, value);
    } else {
        engine::Log::print("shell: unknown setting \"%s\" ignored", key.c_str());
    }
}

// Line by line, each handed to the kernel at once, as the runner writes it:
// a phone's process is killed, never ended.
void PhoneShell::openTrace(const std::string& path) {
    m_traceFile.close();
    m_traceFile.open(path, std::ios::out | std::ios::trunc);
    if (!m_traceFile) {
        engine::Trace::setSink({});
        engine::Log::print("shell: cannot write the trace file %s", path.c_str());
        return;
    }
    engine::Trace::setSink([this](const std::string& line) { m_traceFile << line << std::endl; });
}

void PhoneShell::setTextRenderer(std::unique_ptr<TextRenderer> text) {
    m_pixels.setTextRenderer(std::move(text));
}

void PhoneShell::surfaceCreated(int width, int height) {
    if (m_app) {
        // The GL context was recreated and the old one's objects are gone
        // with it: the next frame makes every shader and texture again. The
        // application must not start again.
        if (m_renderer)
            m_renderer->contextLost();
        m_drawnContext = nullptr;
        if (width > 0 && height > 0) {
            m_surfaceWidth = width;
            m_surfaceHeight = height;
        }
        engine::Log::print("%s", kForegroundEvent);
        return;
    }
    launch(width, height);
    if (m_app) {
        m_surfaceWidth = width;
        m_surfaceHeight = height;
        m_renderer = std::make_unique<render::GlesFrameRenderer>(m_pixels);
    }
}

void PhoneShell::launch(int width, int height) {
    if (width <= 0 || height <= 0) {
        engine::Log::print("shell: a surface of %d x %d cannot show the game; not launched", width,
                           height);
        return;
    }
    // A shell that gave no settings gave no files folder either; the
    // desktop's folders are no place for a phone's progress.
    if (!m_configured)
        configure({});
    engine::Trace::setFrame(0);
    engine::Director::getInstance()->getView()->setFrameSize(static_cast<float>(width),
                                                             static_cast<float>(height));
    m_app = std::make_unique<AppMain>();
    ++m_launchCount;
    m_pacer.reset();
    if (m_app->run() != 0)
        engine::Log::print("the application did not launch");
}

void PhoneShell::surfaceChanged(int width, int height) {
    if (m_app && width > 0 && height > 0) {
        m_surfaceWidth = width;
        m_surfaceHeight = height;
    }
    engine::View* view = engine::Director::getInstance()->getView();
    const engine::Size frame = view->getFrameSize();
    if (!m_app || width <= 0 || height <= 0 ||
        (frame.width == static_cast<float>(width) && frame.height == static_cast<float>(height)))
        return;
    // The layout chose its policy at launch; only the mapping follows the
    // new size.
    view->setFrameSize(static_cast<float>(width), static_cast<float>(height));
}

void PhoneShell::frame(std::int64_t elapsedNanos) {
    if (!m_app)
        return;
    // A second is far more than the steps a frame may take: a wild time
    // cannot overflow the clock.
    m_clockNanos += static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(elapsedNanos, 0, static_cast<std::int64_t>(kNanosPerSecond)));
    if (!m_pacer)
        m_pacer = std::make_unique<FramePacer>(kNanosPerSecond, m_clockNanos);
    const int steps = m_pacer->stepsDue(m_clockNanos);
    auto* director = engine::Director::getInstance();
    for (int k = 0; k < steps; ++k) {
        engine::Trace::setFrame(m_steps);
        director->mainLoop(kStepSeconds);
        ++m_steps;
        // Events between frames belong to the step that comes next.
        engine::Trace::setFrame(m_steps);
    }
    draw();
}

// Every frame call, steps due or not: the host shows whatever the frame's
// framebuffer holds afterwards.
void PhoneShell::draw() {
    if (!m_renderer)
        return;
    EGLContext context = eglGetCurrentContext();
    if (context == EGL_NO_CONTEXT) {
        if (!m_noContextLogged)
            engine::Log::untraced("shell: no GL context is current on the render thread; "
                                  "frames are not drawn until there is one");
        m_noContextLogged = true;
        return;
    }
    m_noContextLogged = false;
    // A host that made a new context without saying so: the old context's
    // names would mean nothing, or another object, in this one.
    if (m_drawnContext != nullptr && m_drawnContext != context)
        m_renderer->contextLost();
    m_drawnContext = context;
    if (m_renderer->drawFrame(m_surfaceWidth, m_surfaceHeight))
        ++m_framesDrawn;
}

int PhoneShell::lastDrawCalls() const {
    return m_renderer ? m_renderer->drawCalls() : 0;
}

void PhoneShell::dispatch(engine::TouchPhase phase, const std::vector<Finger>& fingers) {
    if (!m_app || fingers.empty())
        return;
    const engine::View* view = engine::Director::getInstance()->getView();
    std::vector<std::pair<int, engine::Vec2>> points;
    points.reserve(fingers.size());
    for (const Finger& finger : fingers) {
        if (!std::isfinite(finger.x) || !std::isfinite(finger.y)) {
            engine::Log::print("shell: a touch of finger %d at no point; dropped", finger.id);
            return;
        }
        points.emplace_back(finger.id, view->frameToDesign({finger.x, finger.y}));
    }
    engine::Director::getInstance()->dispatchTouches(phase, points);
}

void PhoneShell::touchBegan(const Finger& finger) {
    dispatch(engine::TouchPhase::Began, {finger});
}

void PhoneShell::touchEnded(const Finger& finger) {
    dispatch(engine::TouchPhase::Ended, {finger});
}

void PhoneShell::touchesMoved(const std::vector<Finger>& fingers) {
    dispatch(engine::TouchPhase::Moved, fingers);
}

void PhoneShell::touchesCancelled(const std::vector<Finger>& fingers) {
    dispatch(engine::TouchPhase::Cancelled, fingers);
}

void PhoneShell::backKey() {
    if (m_app)
        engine::Director::getInstance()->dispatchBackKey();
}

void PhoneShell::pause() {
    if (!m_app || m_paused)
        return;
    m_paused = true;
    m_app->applicationDidEnterBackground();
}

void PhoneShell::resume() {
    if (!m_app || !m_paused)
        return;
    m_paused = false;
    m_app->applicationWillEnterForeground();
    m_pacer.reset();
}
