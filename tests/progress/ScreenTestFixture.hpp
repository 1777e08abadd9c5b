/*
 * Puts the engine, its store and the screen factories into a known state before each test, and
 * gives tests short helpers to seed that state, drive frames and touches, and read back what
 * happened. Tests usually fill the store first, then start a scene, send input and let frames
 * pass, because a screen shows what it finds in the store when it opens. Host calls, trace events
 * and log lines gather in members of the fixture until forgetEvents empties them.
 */
#pragma once

// A headless 640 × 960 engine for the progress screens: a fresh engine with a
// writable directory (and so an empty store) of the test's own, a resource
// root without files, sized placeholder artwork, a recording host and the
// trace and the log captured.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Application.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HostAccess.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Layer.hpp"
#include "engine/PlaceholderProvider.hpp"
#include "engine/Scene.hpp"
#include "engine/TextureCache.hpp"
#include "engine/View.hpp"
#include "online/AppSettings.hpp"
#include "progress/StageMapScene.hpp"
#include "screen/AudioManager.hpp"
#include "screen/LocalizedString.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"
#include "store/EncryptionUtil.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/support/EngineFixture.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/StandInScreen.hpp"
#include "tests/support/StoreSeed.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TraceRecorder.hpp"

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

    // Returns copies in call order, so a result taken before forgetEvents stays valid after it.
    [[nodiscard]] std::vector<Call> callsOf(const std::string& method) const {
        std::vector<Call> found;
        for (const Call& call : calls)
            if (call.method == method)
                found.push_back(call);
        return found;
    }

protected:
    // Records the call before answering it. Each method counts as found and gets the result kind
    // its signature asks for, but only getApplicationLanguage gets a text; the rest answer with
    // the defaults of HostResult.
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
    // The first match wins, so the general size at the end serves only names that no earlier test
    // caught. The map pictures are 1280 × 900, and two of them side by side and two above each
    // other give the 2560 × 1800 map.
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
        // The prefix covers the marker frames such as stage_now.png, and the star frames too. Half
        // of 80 is the 40-unit reach that the tap tests count on.
        if (frameName.rfind("stage_", 0) == 0)
            return engine::Size{80, 80};
        return engine::Size{60, 60};
    }
};

class ScreenTest : public testsupport::EngineFixture {
protected:
    // The base fixture goes first, since the rest configures the engine it prepares. The localized
    // strings are reloaded only after the search paths, language and settings are in place.
    void SetUp() override {
        EngineFixture::SetUp();
        // The search path set below names this directory. It stays empty, so artwork sizes come
        // from the placeholders.
        std::filesystem::create_directories(m_res.file("hd"));
        resetDirector();
        Util::setSeedOverride(1);
        Util::init();

        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(m_res.path());
        files->setSearchPaths({"hd"});
        // The engine is handed the address of a member, as with the host below, so both must live
        // as long as screens can still ask them.
        engine::TextureCache::getInstance()->setPlaceholderProvider(&m_placeholders);
        engine::Application::setCurrentLanguage("en");
        AppSettings::instance().resetToDefaults();
        reloadLocalizedStrings();
        engine::HostAccess::install(&m_host);

        // The screens this layer leads to: the map is its own, the others
        // stand in for the layers above.
        using Screen = ScreenNavigator::Screen;
        ScreenNavigator::setFactory(Screen::StageMap, StageMapScene::createScene);
        ScreenNavigator::setFactory(Screen::Game, StandInScreen::factory("GameScene"));
        ScreenNavigator::setFactory(Screen::Title, StandInScreen::factory("TitleScene"));
        ScreenNavigator::setFactory(Screen::Help, StandInScreen::factory("HelpScene"));
    }

    // The factories are static state of ScreenNavigator and would otherwise reach into the next
    // test.
    void TearDown() override {
        ScreenNavigator::clearFactories();
        EngineFixture::TearDown();
        reloadLocalizedStrings();
    }

    // --- store ---------------------------------------------------------------
    static void storeInt(const std::string& key, int value) { UserEncryptionUtil::set(key, value); }
    // Scrambled as storeInt writes them, in one commit.
    static void storeInts(const std::vector<std::pair<std::string, int>>& values) {
        std::vector<testsupport::StoreSeed::Entry> entries;
        for (const auto& [key, value] : values) {
            std::string text = std::to_string(value);
            // Scrambles in place from the first to the last index, with the entry's own key: 80
            // becomes the text "80" and the range 0 to 1. A number never gives an empty text, so
            // the last index is at least 0.
            EncryptionUtil::XORM(text, 0, static_cast<int>(text.size()) - 1, key.c_str());
            entries.emplace_back(key, text);
        }
        testsupport::StoreSeed::write(entries);
    }
    // The default lies outside the values the tests store, so a missing entry can't pass for a
    // saved one.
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
        setView(640, 960);
    }
    // A clear or game-over screen, hidden, in a running scene above a plain
    // layer, as the game scene holds it.
    template <class Screen> static engine::RefPtr<Screen> runResultScreen() {
        // The layer is hidden before the scene runs, so not even the first frame shows it. The
        // returned reference keeps it alive apart from the scene.
        resetDirector();
        auto layer = Screen::create();
        layer->setVisible(false);
        auto scene = engine::Scene::create();
        scene->addChild(engine::Layer::create());
        scene->addChild(layer);
        run(scene);
        return layer;
    }
    // Runs one frame at once, so the scene has been through the main loop before a test touches
    // it.
    static void run(const engine::RefPtr<engine::Scene>& scene) {
        engine::Director::getInstance()->runWithScene(scene);
        frames(1);
    }
    // Time moves in fixed steps of 1/60 second: 18 frames make 0.3 seconds, whatever the real
    // clock says.
    static void frames(int count) {
        for (int i = 0; i < count; ++i)
            engine::Director::getInstance()->mainLoop(1 / 60.f);
    }
    // Each point pairs a finger's id with its position; the id ties the phases of one finger
    // together.
    static void touch(engine::TouchPhase phase, std::vector<std::pair<int, engine::Vec2>> points) {
        engine::Director::getInstance()->dispatchTouches(phase, points);
    }
    // No frame passes between the two phases, so what a test sees right after a tap was done by
    // the touch handlers themselves.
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
        return m_trace.events(name);
    }
    // Sound operations in order, as "op file" texts.
    [[nodiscard]] std::vector<std::string> soundOps() const { return m_trace.soundOps(); }
    [[nodiscard]] bool logged(const std::string& line) const { return m_log.has(line); }
    // Drops the recordings only; the store and the running scene stay as they are.
    void forgetEvents() {
        m_trace.clear();
        m_log.clear();
        m_host.calls.clear();
    }

    testsupport::TempDir m_res; // the resource root: no files but what a test writes
    RecordingHost m_host;
    SizedPlaceholders m_placeholders;
    testsupport::TraceRecorder m_trace;
    testsupport::LogCapture m_log;
};

} // namespace progress_test
