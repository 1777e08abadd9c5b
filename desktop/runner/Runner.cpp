#include "desktop/runner/Runner.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <thread>

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/AppMain.hpp"
#include "app/HelpScene.hpp"
#include "app/TitleScene.hpp"
#include "desktop/bots/AutoPlayer.hpp"
#include "desktop/runner/BuildVersion.hpp"
#include "desktop/runner/CrashReport.hpp"
#include "desktop/runner/Recording.hpp"
#include "desktop/window/DesktopHost.hpp"
#include "desktop/window/DisplayBackend.hpp"
#include "desktop/window/FramePacer.hpp"
#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Clock.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HttpClient.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "engine/RunTeardown.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"
#include "engine/Trace.hpp"
#include "engine/View.hpp"
#include "online/AdNetworks.hpp"
#include "online/AppSettings.hpp"
#include "play/GameScene.hpp"
#include "play/PuyoManager.hpp"
#include "progress/StageMapScene.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"

#ifndef TELLUMBO_ASSETS_DIR
#define TELLUMBO_ASSETS_DIR "assets"
#endif

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;
// Headless runs without --frames end this long after the last input.
constexpr std::uint64_t kIdleFrames = 60 * 60;

std::string languageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && value[0] && std::string(value) != "C" && std::string(value) != "POSIX")
            return std::string(value).substr(0, 2);
    }
    return "en";
}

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

// The saved progress at `path` as its rows, read before the game opens it;
// none for a data directory without one.
std::vector<engine::KeyValueFile::Row> savedProgress(const std::string& path) {
    std::error_code missing;
    if (!std::filesystem::exists(path, missing))
        return {};
    engine::KeyValueFile file;
    if (!file.open(path, engine::KeyValueFile::Mode::ReadWrite, 1000).ok())
        return {};
    return file.salvage();
}

} // namespace

Runner::Runner(RunnerOptions options) : m_options(std::move(options)) {}

void Runner::replayWith(std::vector<engine::KeyValueFile::Row> store) {
    m_replaying = true;
    m_replayStore = std::move(store);
}

void Runner::notice(const std::string& line) {
    std::cerr << "tellumbo: " << line << '\n';
    if (m_logFile.is_open())
        m_logFile << line << std::endl;
}

Runner::~Runner() {
    shutDown();
}

bool Runner::openTrace() {
    // A recorded run keeps its last trace lines for a crash report, whether
    // the trace is written or not.
    if (m_options.tracePath.empty()) {
        if (m_records || m_replaying)
            engine::Trace::setSink(
                [](const std::string& line) { CrashReport::keepTraceLine(line); });
        return true;
    }
    // Line by line, each handed to the kernel at once: a killed run's trace
    // is whole up to its last event, and a store line is on disk by then.
    if (m_options.tracePath == "-") {
        engine::Trace::setSink([](const std::string& line) {
            CrashReport::keepTraceLine(line);
            std::cout << line << std::endl;
        });
        return true;
    }
    m_traceFile.open(m_options.tracePath, std::ios::out | std::ios::trunc);
    if (!m_traceFile) {
        std::cerr << "tellumbo: cannot write the trace file '" << m_options.tracePath << "'\n";
        return false;
    }
    engine::Trace::setSink([this](const std::string& line) {
        CrashReport::keepTraceLine(line);
        m_traceFile << line << std::endl;
    });
    return true;
}

void Runner::openLogFile() {
    if (m_options.headless) {
        // The names are in the trace's log events; the terminal gets the count.
        engine::Log::setDetailSink([](const std::string&) {});
        return;
    }
    m_logPath = engine::FileUtils::getInstance()->getWritablePath() + "tellumbo.log";
    m_logFile.open(m_logPath, std::ios::out | std::ios::trunc);
    if (!m_logFile) {
        std::cerr << "tellumbo: cannot write the log file '" << m_logPath << "'\n";
        m_logPath.clear();
        engine::Log::setDetailSink([](const std::string&) {});
        return;
    }
    // The game's lines are for the log; the terminal keeps the runner's own.
    const bool toTerminal = m_options.logToTerminal;
    engine::Log::setSink([this, toTerminal](const std::string& line) {
        if (toTerminal)
            std::cerr << line << '\n';
        m_logFile << line << std::endl;
    });
    engine::Log::setDetailSink([this](const std::string& line) { m_logFile << line << '\n'; });
}

void Runner::reportPlaceholders() const {
    const std::size_t pictures = engine::TextureCache::getInstance()->getMissingCount() +
                                 engine::SpriteFrameCache::getInstance()->getMissingCount();
    const std::size_t sounds = engine::AudioEngine::getMissingCount();
    if (pictures == 0 && sounds == 0)
        return;
    std::string where = "run with --trace to list them";
    if (!m_logPath.empty())
        where = "listed in " + m_logPath;
    else if (!m_options.tracePath.empty())
        where = "listed in the trace";
    const std::string root = engine::FileUtils::getInstance()->getResourceRoot();
    const auto counted = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + ' ' + (n == 1 ? one : many);
    };
    std::cerr << "tellumbo: " << counted(pictures, "picture", "pictures")
              << " drawn as placeholders and " << counted(sounds, "sound", "sounds") << " silent ("
              << where << "); real ones go under " << root
              << (root.empty() || root.back() == '/' ? "" : "/") << "hd/\n";
}

void Runner::setUpEngine() {
    engine::Application::setName(AppSettings::kApplicationName);
    // The desktop has no ad network's own plug-ins; the lab brings the engine
    // up again for each attempt, after its plug-ins were forgotten.
    AdNetworks::registerStandIns();
    engine::Application::setCurrentLanguage(m_options.lang.empty() ? languageFromEnvironment()
                                                                   : m_options.lang);
    auto* files = engine::FileUtils::getInstance();
    files->setResourceRoot(m_options.assetsDir.empty() ? TELLUMBO_ASSETS_DIR : m_options.assetsDir);
    // Absolute from the start: file checks resolve relative names against
    // the resource root, not the working directory.
    if (!m_options.dataDir.empty()) {
        std::error_code error;
        const std::filesystem::path dir = std::filesystem::absolute(m_options.dataDir, error);
        files->setWritablePath(error ? m_options.dataDir : dir.string());
    }
    openLogFile();
    engine::Clock::setEpoch(m_options.epoch);
    loadSettings();
    startRecording();
    Util::setSeedOverride(m_options.seed);
    // Before the first scene starts, so that the login it sends is delayed too.
    if (m_options.netDelay)
        engine::HttpClient::getInstance()->setDeliveryDelay(
            static_cast<std::uint64_t>(*m_options.netDelay));

    openDisplay();
    m_host = std::make_unique<DesktopHost>();
    m_host->setApplicationLanguage(m_options.appLang ? *m_options.appLang
                                                     : engine::Application::getCurrentLanguage());
    m_host->setHeadless(!m_display->isWindowed());
    m_host->install();

    if (m_options.stage) {
        const char* key = "KEY_SELECTED_STAGE";
        UserEncryptionUtil::setIntegerForKey(engine::KeyValueStore::getInstance(), key, key,
                                             *m_options.stage);
    }
}

void Runner::loadSettings() {
    auto& settings = AppSettings::instance();
    if (m_replaying || m_options.offline) {
        // A recording brings no settings: the replay reaches no service and
        // shows no credential, whatever the environment holds.
        settings.resetToDefaults();
    } else {
        settings.loadEnvironment();
    }
    if (!m_options.serviceUrl.empty() && !m_options.offline)
        settings.set(AppSettings::kServiceBaseUrl, m_options.serviceUrl);
}

void Runner::openDisplay() {
    m_display = DisplayBackend::create({engine::Size(static_cast<float>(m_options.frameWidth),
                                                     static_cast<float>(m_options.frameHeight)),
                                        m_options.headless, !m_options.headless,
                                        m_options.renderer == "gles"
                                            ? DisplayBackend::RendererKind::Gles
                                            : DisplayBackend::RendererKind::Software,
                                        [this](const std::string& line) { notice(line); },
                                        [this](const std::string& line) {
                                            if (m_logFile.is_open())
                                                m_logFile << line << '\n';
                                        }});
    engine::Director::getInstance()->getView()->setFrameSize(
        static_cast<float>(m_options.frameWidth), static_cast<float>(m_options.frameHeight));
}

void Runner::startFirstScene() {
    m_app = std::make_unique<AppMain>();
    if (m_options.start != "splash")
        AppMain::setStartScene([start = m_options.start] { return sceneNamed(start); });
    if (m_app->run() != 0)
        m_failed = true;
    if (m_options.autoplay) {
        // Without --seed the game seeds from the clock, and so does the bot.
        const auto seed = static_cast<std::uint64_t>(
            m_options.seed ? *m_options.seed : static_cast<std::int64_t>(std::time(nullptr)));
        m_player = std::make_unique<AutoPlayer>(
            Bot::create(m_options.bot.empty() ? Bot::kNames[0] : m_options.bot, seed));
    }
}

void Runner::fixSettingsForRecording() {
    // Without --seed and --epoch the game would read the clock itself, which
    // a replay cannot: the run takes the clock's values here and says so.
    if (!m_options.seed)
        m_options.seed = static_cast<std::int64_t>(std::time(nullptr));
    if (!m_options.epoch)
        m_options.epoch = std::time(nullptr);
    if (m_options.lang.empty())
        m_options.lang = languageFromEnvironment();
    // A replay may run elsewhere than the working directory of the run.
    if (!m_options.assetsDir.empty()) {
        std::error_code error;
        const auto absolute = std::filesystem::absolute(m_options.assetsDir, error);
        if (!error)
            m_options.assetsDir = absolute.string();
    }
}

void Runner::startRecording() {
    const std::string dir = engine::FileUtils::getInstance()->getWritablePath();
    if (m_records) {
        std::error_code ignored;
        std::filesystem::create_directories(dir, ignored);
        const std::string path =
            m_options.recordPath.empty() ? dir + "tellumbo-session.rec" : m_options.recordPath;
        const bool service = !AppSettings::instance().get(AppSettings::kServiceBaseUrl).empty();
        std::string header = Recording::headerText(
            m_options, savedProgress(dir + AppSettings::kApplicationName + ".sqlite"), service);
        // Saved values came from the service's replies once, and a store
        // written before they were masked may hold the credential.
        engine::Log::maskSecrets(header);
        std::string error;
        if (!m_recorder.open(path, header, error)) {
            if (!m_options.recordPath.empty()) {
                std::cerr << "tellumbo: cannot write the recording '" << path << "': " << error
                          << '\n';
                m_failed = true;
            } else {
                notice("cannot write the recording '" + path + "' (" + error +
                       "): the session is not recorded");
            }
        } else if (!m_options.headless) {
            notice("seed " + std::to_string(*m_options.seed) + "; the session is recorded in " +
                   path);
        }
    }
    if (m_records || m_replaying)
        m_crashTracePath = dir + "tellumbo-crash-trace.jsonl";
    CrashReport::arm(m_crashTracePath, m_recorder.fd(), m_recorder.path());
}

bool Runner::prepareReplayData() {
    std::string name = (std::filesystem::temp_directory_path() / "tellumbo-replay-XXXXXX").string();
    if (!mkdtemp(name.data())) {
        std::cerr << "tellumbo: cannot make a data directory for the replay: "
                  << std::strerror(errno) << '\n';
        return false;
    }
    m_replayDataDir = name;
    m_options.dataDir = name;
    if (m_replayStore.empty())
        return true;
    const auto written = engine::KeyValueFile::writeFresh(
        name + "/" + AppSettings::kApplicationName + ".sqlite", m_replayStore);
    if (!written.ok()) {
        std::cerr << "tellumbo: cannot write the recorded saved progress: " << written.describe()
                  << '\n';
        return false;
    }
    return true;
}

void Runner::applyFrameInputs() {
    std::vector<Script::Step> steps;
    for (const InputMapper::Action& input : std::exchange(m_windowInputs, {}))
        windowInputToSteps(input, steps);
    if (m_script) {
        const auto& all = m_script->steps();
        for (; m_nextStep < all.size() && all[m_nextStep].frame == m_frame; ++m_nextStep)
            steps.push_back(all[m_nextStep]);
    }
    if (!steps.empty())
        applySteps(steps);
}

void Runner::windowInputToSteps(const InputMapper::Action& input,
                                std::vector<Script::Step>& steps) {
    using Kind = InputMapper::Kind;
    if (m_replaying) {
        // The recording plays; the window may only be closed.
        if (input.kind == Kind::Quit)
            m_quit = true;
        return;
    }
    const auto add = [&](Script::Op op, int finger = 0, engine::Vec2 point = {}) {
        steps.push_back({m_frame, op, finger, point, {}, 0});
    };
    switch (input.kind) {
    case Kind::Touches:
        for (const auto& [finger, point] : input.points) {
            const Script::Op op = input.phase == engine::TouchPhase::Began   ? Script::Op::Down
                                  : input.phase == engine::TouchPhase::Moved ? Script::Op::Move
                                  : input.phase == engine::TouchPhase::Ended ? Script::Op::Up
                                                                             : Script::Op::Cancel;
            add(op, finger, point);
        }
        break;
    case Kind::Back:
        add(Script::Op::Back);
        break;
    case Kind::Background:
        add(Script::Op::Background);
        break;
    case Kind::Foreground:
        add(Script::Op::Foreground);
        break;
    case Kind::Quit: {
        // As a phone closes an app: to the background first, so that what
        // it saves there is committed, then the end.
        bool away = m_inBackground;
        for (const Script::Step& step : steps) {
            if (step.op == Script::Op::Background || step.op == Script::Op::Foreground)
                away = step.op == Script::Op::Background;
        }
        if (!away)
            add(Script::Op::Background);
        add(Script::Op::Quit);
        break;
    }
    }
}

namespace {

// Every finger of the frame's steps of `op` (moves, cancels), each where it
// was last.
std::vector<std::pair<int, engine::Vec2>> fingersOf(const std::vector<Script::Step>& steps,
                                                    std::size_t from, Script::Op op) {
    std::vector<std::pair<int, engine::Vec2>> fingers;
    for (std::size_t k = from; k < steps.size(); ++k) {
        if (steps[k].op != op)
            continue;
        const auto same = std::find_if(fingers.begin(), fingers.end(),
                                       [&](const auto& f) { return f.first == steps[k].finger; });
        if (same != fingers.end())
            same->second = steps[k].point;
        else
            fingers.emplace_back(steps[k].finger, steps[k].point);
    }
    return fingers;
}

} // namespace

// As a phone reports touches, the fingers that move in one frame arrive as
// one moved event carrying all of them (a pinch is two fingers moving
// together); it goes out where the frame's first move stands. So do the
// fingers the system takes away at once (cancelled). Every step is recorded
// as it stands, so that a replay merges them the same way.
void Runner::applySteps(const std::vector<Script::Step>& steps) {
    bool movesSent = false;
    bool cancelsSent = false;
    for (std::size_t k = 0; k < steps.size() && !m_quit; ++k) {
        const Script::Step& step = steps[k];
        m_recorder.record(step);
        if (step.op != Script::Op::Move && step.op != Script::Op::Cancel) {
            applyStep(step);
            continue;
        }
        bool& sent = step.op == Script::Op::Move ? movesSent : cancelsSent;
        if (sent)
            continue;
        sent = true;
        engine::Director::getInstance()->dispatchTouches(
            step.op == Script::Op::Move ? engine::TouchPhase::Moved : engine::TouchPhase::Cancelled,
            fingersOf(steps, k, step.op));
    }
}

void Runner::answerQuitQuestion() {
    if (!m_host || !m_host->takeQuitQuestion() || m_replaying)
        return;
    if (m_display->askToQuit())
        queueInput({InputMapper::Kind::Quit, engine::TouchPhase::Began, {}});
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
    case Script::Op::Cancel:
        director->dispatchTouches(engine::TouchPhase::Cancelled, {{step.finger, step.point}});
        break;
    case Script::Op::Back:
        director->dispatchBackKey();
        break;
    case Script::Op::Background:
        m_inBackground = true;
        m_app->applicationDidEnterBackground();
        break;
    case Script::Op::Foreground:
        m_inBackground = false;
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
        fields["dirty"] = board->getDirtyCount();
        fields["breakCounter"] = board->getBreakCounter();
        fields["board"] = board->boardRows();
        fields["tiles"] = board->tileRows();
    }
    const StageMapScene* map = StageMapScene::getInstance();
    if (map && map->isRunning() && map->getContainer()) {
        const engine::Layer* layer = map->getContainer();
        fields["zoom"] = layer->getScale();
        fields["offset"] = {layer->getPosition().x, layer->getPosition().y};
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

bool Runner::begin(std::optional<Script> script) {
    m_begun = true;
    m_script = std::move(script);
    // A window run records without being asked, so that a crash or a fault
    // found there can be handed over; a replay records nothing.
    m_records = !m_replaying && (!m_options.recordPath.empty() || !m_options.headless);
    if (m_records)
        fixSettingsForRecording();
    if (m_replaying && !prepareReplayData())
        return false;
    if (!openTrace())
        return false;
    engine::Trace::setFrame(0);
    // The run's own first line, the one a replay's trace differs in.
    if (m_records || m_replaying) {
        nlohmann::ordered_json run{{"mode", m_options.headless ? "headless" : "window"},
                                   {"version", BuildVersion::text()}};
        if (m_replaying)
            run["replay"] = m_options.replayPath;
        engine::Trace::emit("run", run);
    }
    setUpEngine();
    if (m_failed)
        return false;
    startFirstScene();
    return true;
}

bool Runner::advance() {
    if (m_quit || m_failed || m_resultEnded)
        return false;
    if (!m_display->isWindowed() || m_options.frames) {
        if (m_frame >= frameLimit(m_script)) {
            m_limitReached = true;
            return false;
        }
    }
    engine::Trace::setFrame(m_frame);
    applyFrameInputs();
    if (m_quit || m_failed)
        return false;
    if (m_player)
        m_player->step(m_frame);
    engine::Director::getInstance()->mainLoop(kFrameSeconds);
    answerQuitQuestion();
    ++m_frame;
    if (m_options.exitOnResult && resultShown()) {
        m_resultEnded = true;
        return false;
    }
    return true;
}

int Runner::finish() {
    // A run that ends at its frame limit ends its replay there too (a
    // result with --exit-on-result ends it by itself, a quit is recorded).
    if (m_limitReached)
        m_recorder.recordFrameLimit(m_frame);
    if (!m_options.screenshotPath.empty() && !screenshot(m_options.screenshotPath))
        m_failed = true;
    // A run that ends before a frame's update (a quit, the frame limit) still
    // commits, and traces, what was written since the last frame ended.
    engine::KeyValueStore::endFrame();
    engine::Trace::emit("end", {{"frames", m_frame}});
    // Nothing after the end event: teardown logs go to stderr only.
    engine::Trace::setSink({});
    reportPlaceholders();
    shutDown();
    return m_failed ? 1 : 0;
}

int Runner::run(std::optional<Script> script) {
    if (!begin(std::move(script)))
        return 1;
    if (m_display->isWindowed()) {
        runInWindow();
    } else {
        // Headless: one step a frame, as fast as the machine allows.
        while (advance())
            m_display->present();
    }
    return finish();
}

namespace {

// The monotonic clock in nanoseconds, the pacer's ticks.
std::uint64_t clockTicks() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

// Real time: as many fixed steps as the clock says are due, then one drawn
// frame; with nothing due, sleep until the next step.
void Runner::runInWindow() {
    const std::uint64_t frequency = 1'000'000'000;
    FramePacer pacer(frequency, clockTicks());
    for (;;) {
        // Applied at the next step, where a script's inputs go in too.
        m_display->pollEvents(m_windowInputs);
        const int steps = pacer.stepsDue(clockTicks());
        for (int k = 0; k < steps; ++k)
            if (!advance())
                return;
        if (steps > 0) {
            m_display->present();
            continue;
        }
        // Whole milliseconds, rounded down, so as never to oversleep a step.
        const std::uint64_t wait = pacer.ticksUntilNextStep(clockTicks());
        if (const std::uint64_t ms = wait * 1000 / frequency; ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void Runner::shutDown() {
    if (!m_begun)
        return;
    m_begun = false;
    if (m_display) {
        engine::RunTeardown::run([this] {
            m_player.reset();
            m_app.reset();
        });
        if (m_host)
            m_host->uninstall();
        m_host.reset();
        m_display.reset();
    }
    engine::Trace::setSink({});
    if (m_traceFile.is_open())
        m_traceFile.close();
    engine::Log::setDetailSink({});
    if (m_logFile.is_open()) {
        engine::Log::setSink({});
        m_logFile.close();
    }
    CrashReport::disarm();
    m_recorder.close();
    if (!m_replayDataDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_replayDataDir, ignored);
        m_replayDataDir.clear();
    }
}
