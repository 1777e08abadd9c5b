/*
 * Carries out one run of the game, from the parsed options to an exit status. run opens the trace,
 * sets up the engine, starts the first scene and then repeats one fixed order per frame: window
 * events, script steps due, built-in player, update, drawing. Script and player both send their
 * touches through the Director. The loop watches two flags, m_quit for a normal end and m_failed
 * for exit status 1. shutDown takes everything apart again and is reached both from run and from
 * the destructor.
 */
#include "desktop/Runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "desktop/AutoPlayer.hpp"
#include "desktop/DesktopHost.hpp"
#include "desktop/DisplayBackend.hpp"
#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Clock.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HttpClient.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "engine/PluginManager.hpp"
#include "engine/Trace.hpp"
#include "engine/View.hpp"
#include "online/AppSettings.hpp"
#include "play/GameScene.hpp"
#include "play/PuyoManager.hpp"
#include "progress/StageMapScene.hpp"
#include "progress/UserEncryptionUtil.hpp"
#include "shell/AppMain.hpp"
#include "shell/HelpScene.hpp"
#include "shell/TitleScene.hpp"
#include "shell/Util.hpp"

#ifndef TELLUMBO_ASSETS_DIR
#define TELLUMBO_ASSETS_DIR "assets"
#endif

namespace {

// Each frame advances the game by this fixed amount however long it took to draw, so equal frame
// counts mean equal game time: 3600 idle frames are 60 seconds of play.
constexpr float kFrameSeconds = 1.0f / 60.0f;
// Headless runs without --frames end this long after the last input.
constexpr std::uint64_t kIdleFrames = 60 * 60;

// The first variable with a usable value wins, in the order listed. Unset, empty, "C" and "POSIX"
// values are passed over, and just the first two characters are kept, so "de_DE.UTF-8" gives "de".
std::string languageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && value[0] && std::string(value) != "C" && std::string(value) != "POSIX")
            return std::string(value).substr(0, 2);
    }
    return "en";
}

// Gives null for a name it does not know. "splash" is absent because startFirstScene installs no
// start scene for it.
engine::RefPtr<engine::Scene> sceneNamed(const std::string& name) {
    if (name == "title")
        return TitleScene::createScene();
    if (name == "map")
        return StageMapScene::createScene();
    if (name == "help")
        return HelpScene::createScene();
    if (name == "game")
        return GameScene::createScene();
    return nullptr;
}

} // namespace

Runner::Runner(RunnerOptions options) : m_options(std::move(options)) {}

Runner::~Runner() {
    shutDown();
}

// Comes before the engine is set up so that events from the setup already reach the sink. An empty
// path leaves the sink as it is.
bool Runner::openTrace() {
    if (m_options.tracePath.empty())
        return true;
    if (m_options.tracePath == "-") {
        engine::Trace::setSink([](const std::string& line) { std::cout << line << '\n'; });
        return true;
    }
    m_traceFile.open(m_options.tracePath, std::ios::out | std::ios::trunc);
    if (!m_traceFile) {
        std::cerr << "tellumbo: cannot write the trace file '" << m_options.tracePath << "'\n";
        return false;
    }
    // The sink holds a pointer to this Runner, so it must be cleared before the Runner or its file
    // goes away.
    engine::Trace::setSink([this](const std::string& line) { m_traceFile << line << '\n'; });
    return true;
}

void Runner::setUpEngine() {
    engine::Application::setCurrentLanguage(m_options.lang.empty() ? languageFromEnvironment()
                                                                   : m_options.lang);
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(m_options.assetsDir.empty() ? TELLUMBO_ASSETS_DIR : m_options.assetsDir);
    if (!m_options.dataDir.empty())
        files->setWritablePath(m_options.dataDir);
    engine::Clock::setEpoch(m_options.epoch);
    auto& settings = AppSettings::instance();
    settings.loadEnvironment();
    // Set after loadEnvironment so that the command line wins over the environment.
    if (!m_options.serviceUrl.empty())
        settings.set(AppSettings::kServiceBaseUrl, m_options.serviceUrl);
    Util::setSeedOverride(m_options.seed);

    m_display = DisplayBackend::create({engine::Size(static_cast<float>(m_options.frameWidth),
                                                     static_cast<float>(m_options.frameHeight)),
                                        m_options.headless, !m_options.headless});
    engine::Director::getInstance()->getView()->setFrameSize(
        static_cast<float>(m_options.frameWidth), static_cast<float>(m_options.frameHeight));

    m_host = std::make_unique<DesktopHost>();
    // An absent --app-lang falls back to the language chosen above, while an empty one is passed
    // on as empty text.
    m_host->setApplicationLanguage(m_options.appLang ? *m_options.appLang
                                                     : engine::Application::getCurrentLanguage());
    // Asks the display what it became rather than what the options wanted, so a run that got no
    // window counts as headless here. The display therefore has to be created first.
    m_host->setHeadless(!m_display->isWindowed());
    m_host->install();

    if (m_options.stage) {
        const char* key = "KEY_SELECTED_STAGE";
        UserEncryptionUtil::setIntegerForKey(engine::KeyValueStore::getInstance(), key, key,
                                             *m_options.stage);
    }
}

void Runner::startFirstScene() {
    m_app = std::make_unique<AppMain>();
    // Has to be set before AppMain runs. The lambda carries its own copy of the name.
    if (m_options.start != "splash")
        AppMain::setStartScene([start = m_options.start] { return sceneNamed(start); });
    // A failed launch just sets the flag: the frame loop is then skipped, but the end event and
    // the teardown still follow.
    if (m_app->run() != 0)
        m_failed = true;
    if (m_options.autoplay)
        m_player = std::make_unique<AutoPlayer>();
}

void Runner::applyStep(const Script::Step& step) {
    auto* director = engine::Director::getInstance();
    switch (step.op) {
    case Script::Op::Down:
        director->dispatchTouches(engine::TouchPhase::Began, {{step.finger, step.point}});
        break;
    case Script::Op::Move:
        director->dispatchTouches(engine::TouchPhase::Moved, {{step.finger, step.point}});
        break;
    case Script::Op::Up:
        director->dispatchTouches(engine::TouchPhase::Ended, {{step.finger, step.point}});
        break;
    case Script::Op::Back:
        director->dispatchBackKey();
        break;
    case Script::Op::Background:
        m_app->applicationDidEnterBackground();
        break;
    case Script::Op::Foreground:
        m_app->applicationWillEnterForeground();
        break;
    case Script::Op::Dump:
        dumpState();
        break;
    case Script::Op::Screenshot:
        if (!screenshot(step.file))
            m_failed = true;
        break;
    case Script::Op::Quit:
        m_quit = true;
        break;
    }
}

// Steps are applied before the frame's update, so the event shows the state the previous frame
// left behind. The board fields appear only while a game is running.
void Runner::dumpState() {
    nlohmann::ordered_json fields;
    auto* scene = engine::Director::getInstance()->getRunningScene();
    fields["scene"] = scene ? scene->getScreenName() : std::string();
    GameScene* game = GameScene::getInstance();
    if (game && game->isRunning() && game->getPuyoManager()) {
        const PuyoManager* board = game->getPuyoManager();
        fields["stage"] = game->getLevel();
        fields["score"] = game->getScore();
        fields["chain"] = game->getChainCount();
        fields["time"] = game->getTimeRemaining();
        fields["dirty"] = board->dirtyCount;
        fields["breakCounter"] = board->breakCounter;
        fields["board"] = board->boardRows();
        fields["tiles"] = board->tileRows();
    }
    engine::Trace::emit("state", fields);
}

bool Runner::screenshot(const std::string& path) {
    if (m_display->saveScreenshot(path))
        return true;
    engine::Log::print("screenshot failed: %s", path.c_str());
    return false;
}

bool Runner::resultShown() const {
    const GameScene* game = GameScene::getInstance();
    return game && game->isEnded();
}

// --frames decides if given. Otherwise the limit is counted from the last input: a last command at
// frame 100 gives 100 + 1 + 3600 = 3701, and no input at all gives 3600. run asks again every
// frame because the player's last input keeps moving.
std::uint64_t Runner::frameLimit(const std::optional<Script>& script) const {
    if (m_options.frames)
        return static_cast<std::uint64_t>(*m_options.frames);
    std::optional<std::uint64_t> last;
    if (script)
        last = script->lastCommandFrame();
    if (m_player && m_player->lastInputFrame())
        last = std::max(last.value_or(0), *m_player->lastInputFrame());
    return (last ? *last + 1 : 0) + kIdleFrames;
}

int Runner::run(std::optional<Script> script) {
    if (!openTrace())
        return 1;
    engine::Trace::setFrame(0);
    setUpEngine();
    startFirstScene();

    const auto& steps = script ? script->steps() : std::vector<Script::Step>{};
    std::size_t next = 0;
    const bool windowed = m_display->isWindowed();
    auto* director = engine::Director::getInstance();
    while (!m_quit && !m_failed) {
        // A window run without --frames has no limit. The test precedes the frame, so --frames 0
        // plays none and --frames 10 plays frames 0 to 9.
        if (!windowed || m_options.frames) {
            if (m_frame >= frameLimit(script))
                break;
        }
        engine::Trace::setFrame(m_frame);
        if (!m_display->pollEvents())
            break;
        // Needs the steps in ascending frame order, since the loop waits at the first one that is
        // not due. A quit drops the rest of its frame's steps and the update.
        while (next < steps.size() && steps[next].frame == m_frame && !m_quit)
            applyStep(steps[next++]);
        if (m_quit)
            break;
        if (m_player)
            m_player->step(m_frame);
        director->mainLoop(kFrameSeconds);
        m_display->present();
        ++m_frame;
        if (m_options.exitOnResult && resultShown())
            break;
    }
    // Taken before the end event, because a failure is logged and the end event has to be the last
    // line of the trace.
    if (!m_options.screenshotPath.empty() && !screenshot(m_options.screenshotPath))
        m_failed = true;
    engine::Trace::emit("end", {{"frames", m_frame}});
    // Nothing after the end event: teardown logs go to stderr only.
    engine::Trace::setSink({});
    shutDown();
    return m_failed ? 1 : 0;
}

// m_display marks whether there is anything to take down, which lets the destructor call this
// again after run has done so.
void Runner::shutDown() {
    if (!m_display)
        return;
    engine::HttpClient::destroyInstance();
    engine::Director::reset();
    m_player.reset();
    m_app.reset();
    engine::KeyValueStore::destroyInstance();
    if (m_host)
        m_host->uninstall();
    m_host.reset();
    m_display.reset();
    // The sink writes into m_traceFile, so it is removed before the file is closed.
    engine::Trace::setSink({});
    if (m_traceFile.is_open())
        m_traceFile.close();
}
