#pragma once

// A headless 640 × 960 engine for the progress screens: a fresh writable
// directory (and so an empty store) per test, a resource root without files,
// sized placeholder artwork, a recording host and captured trace and log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HostAccess.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Layer.hpp"
#include "engine/Log.hpp"
#include "engine/PlaceholderProvider.hpp"
#include "engine/PluginManager.hpp"
#include "engine/Scene.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"
#include "engine/Trace.hpp"
#include "engine/View.hpp"
#include "online/AppSettings.hpp"
#include "progress/StageMapScene.hpp"
#include "progress/UserEncryptionUtil.hpp"
#include "shell/AudioManager.hpp"
#include "shell/LocalizedString.hpp"
#include "shell/ScreenNavigator.hpp"
#include "shell/Util.hpp"
#include "tests/StandInScreen.hpp"

namespace progress_test {

// Records every host call and answers the application language.
class RecordingHost : public engine::HostAccess {
public:
    struct Call {
        std::string method;
        std::vector<engine::HostArg> args;
    };

    std::string applicationLanguage = "en";
    std::vector<Call> calls;

    [[nodiscard]] std::vector<Call> callsOf(const std::string& method) const {
        std::vector<Call> found;
        for (const Call& call : calls)
            if (call.method == method)
                found.push_back(call);
        return found;
    }

protected:
    engine::HostResult invokeStatic(const char* /*cls*/, const char* method, const char* signature,
                                    const std::vector<engine::HostArg>& args) override {
        calls.push_back({method, args});
        engine::HostResult result;
        result.found = true;
        engine::HostAccess::resultKind(signature, result.kind);
        if (std::string(method) == "getApplicationLanguage")
            result.text = applicationLanguage;
        return result;
    }
};

// Sizes that make the layouts real: a 2560 × 1800 map, 80 × 80 markers.
class SizedPlaceholders : public engine::PlaceholderProvider {
public:
    [[nodiscard]] std::optional<engine::Size> imageSize(const std::string& name) const override {
        if (name.rfind("2.select/bg_select_", 0) == 0)
            return engine::Size{1280, 900};
        if (name == "3.game/bg_zoom.png")
            return engine::Size{640, 1136};
        if (name.find("_frame") != std::string::npos)
            return engine::Size{560, 400};
        return engine::Size{120, 60};
    }
    [[nodiscard]] std::optional<engine::Size>
    frameSize(const std::string& frameName) const override {
        if (frameName.rfind("stage_", 0) == 0)
            return engine::Size{80, 80};
        return engine::Size{60, 60};
    }
};

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/tellumbo-progress-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "data");
        fs::create_directories(m_dir / "res" / "hd");

        resetDirector();
        Util::setSeedOverride(1);
        Util::init();

        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot((m_dir / "res").string());
        files->setSearchPaths({"hd"});
        files->setWritablePath((m_dir / "data").string());
        engine::KeyValueStore::destroyInstance();
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::TextureCache::getInstance()->setPlaceholderProvider(&m_placeholders);
        engine::AudioEngine::getInstance()->setBackend(
            std::make_unique<engine::SilentAudioBackend>());

        engine::Application::setCurrentLanguage("en");
        AppSettings::instance().resetToDefaults();
        resetLocalizedStringsForTesting();
        engine::HostAccess::install(&m_host);
        engine::Trace::setSink(
            [this](const std::string& line) { m_events.push_back(nlohmann::json::parse(line)); });
        m_oldLog =
            engine::Log::setSink([this](const std::string& line) { m_logs.push_back(line); });

        // The screens this layer leads to: the map is its own, the others
        // stand in for the layers above.
        using Screen = ScreenNavigator::Screen;
        ScreenNavigator::setFactory(Screen::StageMap, StageMapScene::createScene);
        ScreenNavigator::setFactory(Screen::Game, StandInScreen::factory("GameScene"));
        ScreenNavigator::setFactory(Screen::Title, StandInScreen::factory("TitleScene"));
        ScreenNavigator::setFactory(Screen::Help, StandInScreen::factory("HelpScene"));
    }

    void TearDown() override {
        ScreenNavigator::clearFactories();
        engine::Director::reset();
        engine::HostAccess::install(nullptr);
        engine::Trace::setSink({});
        engine::Log::setSink(m_oldLog);
        engine::KeyValueStore::destroyInstance();
        engine::PluginManager::destroyInstance();
        engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::FileUtils::getInstance()->setWritablePath("");
        resetLocalizedStringsForTesting();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // --- store ---------------------------------------------------------------
    // Forgets everything saved, for tables that need a new store per row.
    void freshStore() {
        engine::KeyValueStore::destroyInstance();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir / "data", ignored);
        std::filesystem::create_directories(m_dir / "data");
    }
    static void storeInt(const std::string& key, int value) { UserEncryptionUtil::set(key, value); }
    static int readInt(const std::string& key, int defaultValue = -999) {
        return UserEncryptionUtil::get(key, defaultValue);
    }
    static bool hasKey(const std::string& key) {
        return engine::KeyValueStore::getInstance()->hasKey(key);
    }
    static std::string stageKey(const char* prefix, int stage) {
        return UserEncryptionUtil::stageKey(prefix, stage);
    }

    // --- frames and input -----------------------------------------------------
    static void resetDirector() {
        engine::Director::reset();
        auto* view = engine::Director::getInstance()->getView();
        view->setFrameSize(640, 960);
        view->setDesignResolutionSize(640, 960, engine::ResolutionPolicy::FixedWidth);
    }
    // A clear or game-over screen, hidden, in a running scene above a plain
    // layer, as the game scene holds it.
    template <class Screen> static engine::RefPtr<Screen> runResultScreen() {
        resetDirector();
        auto layer = Screen::create();
        layer->setVisible(false);
        auto scene = engine::Scene::create();
        scene->addChild(engine::Layer::create());
        scene->addChild(layer);
        run(scene);
        return layer;
    }
    static void run(const engine::RefPtr<engine::Scene>& scene) {
        engine::Director::getInstance()->runWithScene(scene);
        frames(1);
    }
    static void frames(int count) {
        for (int i = 0; i < count; ++i)
            engine::Director::getInstance()->mainLoop(1 / 60.f);
    }
    static void touch(engine::TouchPhase phase, std::vector<std::pair<int, engine::Vec2>> points) {
        engine::Director::getInstance()->dispatchTouches(phase, points);
    }
    static void tap(engine::Vec2 at) {
        touch(engine::TouchPhase::Began, {{0, at}});
        touch(engine::TouchPhase::Ended, {{0, at}});
    }
    static std::string runningScreen() {
        const auto* scene = engine::Director::getInstance()->getRunningScene();
        return scene ? scene->getScreenName() : std::string();
    }

    // --- what happened ----------------------------------------------------------
    [[nodiscard]] std::vector<nlohmann::json> events(const std::string& name) const {
        std::vector<nlohmann::json> found;
        for (const auto& event : m_events)
            if (event.value("event", "") == name)
                found.push_back(event);
        return found;
    }
    // Sound operations in order, as "op file" texts.
    [[nodiscard]] std::vector<std::string> soundOps() const {
        std::vector<std::string> ops;
        for (const auto& event : events("sound"))
            ops.push_back(event.value("op", "") +
                          (event.contains("file") ? " " + event.value("file", "") : ""));
        return ops;
    }
    [[nodiscard]] bool logged(const std::string& line) const {
        for (const auto& text : m_logs)
            if (text == line)
                return true;
        return false;
    }
    void forgetEvents() {
        m_events.clear();
        m_logs.clear();
        m_host.calls.clear();
    }

    std::filesystem::path m_dir;
    RecordingHost m_host;
    SizedPlaceholders m_placeholders;
    std::vector<nlohmann::json> m_events;
    std::vector<std::string> m_logs;
    engine::Log::Sink m_oldLog;
};

} // namespace progress_test
