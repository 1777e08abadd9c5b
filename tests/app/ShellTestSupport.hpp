#pragma once

// The fixture of the shell's screen and lifecycle tests: a fresh engine with
// a 640 × 960 view, a scratch writable directory, a silent audio backend,
// stand-in sizes for the missing artwork and the trace captured as JSON.

#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/AppMain.hpp"
#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Clock.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HostAccess.hpp"
#include "engine/PlaceholderProvider.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "engine/TextureCache.hpp"
#include "engine/Trace.hpp"
#include "engine/View.hpp"
#include "online/AppSettings.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"
#include "tests/support/EngineFixture.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace engine {
inline void PrintTo(const Vec2& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ")";
}
inline void PrintTo(const Size& s, std::ostream* os) {
    *os << s.width << " x " << s.height;
}
} // namespace engine

namespace shelltest {

// Sizes for the images the shell screens lay out by.
class TestArt : public engine::PlaceholderProvider {
public:
    [[nodiscard]] std::optional<engine::Size> imageSize(const std::string& name) const override {
        if (name == "1.home/bg_btn.png")
            return engine::Size(640, 160);
        if (name == "5_help/obj_help.png")
            return engine::Size(560, 600);
        if (name.rfind("5_help/btn_back_", 0) == 0)
            return engine::Size(200, 80);
        if (name.rfind("HouseAds/btn_close_", 0) == 0)
            return engine::Size(60, 60);
        return engine::Size(640, 1138);
    }
    [[nodiscard]] std::optional<engine::Size> frameSize(const std::string& name) const override {
        if (name.rfind("btn_start_", 0) == 0)
            return engine::Size(300, 110);
        if (name.rfind("btn_", 0) == 0)
            return engine::Size(kButtonSize, kButtonSize);
        if (name.rfind("icon_", 0) == 0)
            return engine::Size(60, 80);
        return engine::Size(200, 200);
    }

    // Strip buttons are square; with the 20-unit gap the pitch is 140.
    static constexpr float kButtonSize = 120;
};

// The host application: every method is there; the few whose answers the
// shell acts on answer what the test sets.
class TestHost : public engine::HostAccess {
public:
    std::string applicationLanguage = "ja";
    bool network = true;
    bool webViewVisible = false;
    bool signedIn = false;

protected:
    engine::HostResult invokeStatic(const char*, const char* method, const char* signature,
                                    const std::vector<engine::HostArg>&) override {
        engine::HostResult result;
        resultKind(signature, result.kind);
        result.found = true;
        const std::string name = method;
        if (name == "getApplicationLanguage")
            result.text = applicationLanguage;
        else if (name == "checkNetworkConnection")
            result.boolean = network;
        else if (name == "isWebViewVisible")
            result.boolean = webViewVisible;
        else if (name == "hasSignedInGooglePlayServices")
            result.boolean = signedIn;
        return result;
    }
};

class ShellFixture : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(m_data.path()); // no artwork: every image is a stand-in
        AppSettings::instance().resetToDefaults();
        engine::Application::setCurrentLanguage("ja");
        engine::Clock::setEpoch(1'400'000'000);
        Util::setSeedOverride(std::nullopt);
        engine::TextureCache::getInstance()->setPlaceholderProvider(&m_art);

        auto backend = std::make_unique<engine::SilentAudioBackend>();
        audio = backend.get();
        engine::AudioEngine::getInstance()->setBackend(std::move(backend));

        engine::HostAccess::install(&host);
        setFrameSize(640, 960);
        // Screens built without a launch still lead to the others.
        AppMain::registerScreens();
    }

    void TearDown() override {
        // The application's objects hand plug-ins and the store back to the
        // engine, so they go between its scenes and the rest of it.
        engine::Director::reset();
        app.reset();
        ScreenNavigator::clearFactories();
        audio = nullptr;
        EngineFixture::TearDown();
    }

    // The view of a frame of that size, laid out as the launch does, and the
    // metrics that follow from it: for screens shown without a launch.
    void setFrameSize(float width, float height) {
        engine::View* view = engine::Director::getInstance()->getView();
        view->setFrameSize(width, height);
        view->setDesignResolutionSize(640, 960,
                                      height / width >= 1.5f
                                          ? engine::ResolutionPolicy::FixedWidth
                                          : engine::ResolutionPolicy::FixedHeight);
        Util::init();
    }

    // A full launch on a frame of the given size.
    void launch(float width = 640, float height = 960, AppMain::SceneFactory start = {}) {
        engine::Director::getInstance()->getView()->setFrameSize(width, height);
        app = std::make_unique<AppMain>();
        if (start)
            AppMain::setStartScene(std::move(start));
        ASSERT_EQ(app->run(), 0);
    }

    void show(const engine::RefPtr<engine::Scene>& scene) {
        engine::Director::getInstance()->runWithScene(scene);
        frames(1);
    }

    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            engine::Trace::setFrame(++m_frame);
            engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
        }
    }
    void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }

    void touch(engine::TouchPhase phase, engine::Vec2 p, int id = 0) {
        engine::Director::getInstance()->dispatchTouches(phase, {{id, p}});
    }
    void tap(engine::Vec2 p) {
        touch(engine::TouchPhase::Began, p);
        frames(1);
        touch(engine::TouchPhase::Ended, p);
        frames(1);
    }

    [[nodiscard]] std::string runningScreen() const {
        const engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
        return scene ? scene->getScreenName() : std::string();
    }

    // --- the trace ----------------------------------------------------------
    void clearTrace() { m_trace.clear(); }
    [[nodiscard]] std::vector<nlohmann::json> events(const std::string& name) const {
        return m_trace.events(name);
    }
    // "op" or "op file", in order.
    [[nodiscard]] std::vector<std::string> soundOps() const { return m_trace.soundOps(); }
    [[nodiscard]] std::vector<std::string> hostMethods() const {
        std::vector<std::string> methods;
        for (const auto& event : events("host"))
            methods.push_back(event.value("method", ""));
        return methods;
    }
    [[nodiscard]] std::vector<nlohmann::json> hostCalls(const std::string& method) const {
        std::vector<nlohmann::json> calls;
        for (const auto& event : events("host")) {
            if (event.value("method", "") == method)
                calls.push_back(event);
        }
        return calls;
    }
    [[nodiscard]] std::vector<std::string> logLines() const { return m_trace.logTexts(); }
    [[nodiscard]] bool logged(const std::string& text) const { return m_trace.logged(text); }

    std::unique_ptr<AppMain> app;
    engine::SilentAudioBackend* audio = nullptr;
    TestHost host;

private:
    TestArt m_art;
    testsupport::TraceRecorder m_trace;
    std::uint64_t m_frame = 0;
};

} // namespace shelltest
