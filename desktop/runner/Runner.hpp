#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "desktop/runner/RunnerOptions.hpp"
#include "desktop/runner/Script.hpp"
#include "desktop/runner/SessionRecorder.hpp"
#include "desktop/window/InputMapper.hpp"
#include "engine/KeyValueFile.hpp"

class AppMain;
class AutoPlayer;
class DesktopHost;
class DisplayBackend;

// One run of the game: sets up the engine from the options, launches the
// application, drives frames (script, built-in player, window events) and
// writes the trace. Owns everything it creates; tearing down leaves the
// process as it found it, so tests can run several in a row.
class Runner {
public:
    explicit Runner(RunnerOptions options);
    // The run plays a recording (the script given to run()): `store` is the
    // saved progress it started from, put into a data directory of the
    // replay's own, made fresh and removed at the end. The window's own
    // input is not applied, and the host's quit question is answered by the
    // recording's inputs.
    void replayWith(std::vector<engine::KeyValueFile::Row> store);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Exit status: 0 normal end, 1 failure (2 is for option and script errors,
    // reported before a Runner exists).
    int run(std::optional<Script> script);

    // The same run driven from outside, a frame at a time (benchmarks, tests):
    // begin, advance until it returns false, then finish for the exit status.
    bool begin(std::optional<Script> script);
    // One game step of exactly 1/60 s, without drawing; false once the run
    // has ended (frame limit, quit, result with --exit-on-result, failure).
    bool advance();
    int finish();
    [[nodiscard]] DisplayBackend& display() { return *m_display; }
    [[nodiscard]] std::uint64_t frame() const { return m_frame; }
    // The built-in player, with --autoplay.
    [[nodiscard]] const AutoPlayer* player() const { return m_player.get(); }
    // Where the run's inputs are recorded; empty when they are not.
    [[nodiscard]] const std::string& recordingPath() const { return m_recorder.path(); }
    // A window input, applied (and recorded) at the next step as the window's
    // own are.
    void queueInput(InputMapper::Action input) { m_windowInputs.push_back(std::move(input)); }

private:
    bool openTrace();
    // Window runs keep the whole log in a file of the data directory, so the
    // terminal can stay short; headless runs have the trace for that.
    void openLogFile();
    // One line for the terminal on what is drawn or played as a stand-in.
    void reportPlaceholders() const;
    // Window runs: steps in real time, several per drawn frame when drawing
    // falls behind.
    void runInWindow();
    void setUpEngine();
    // The service's settings: the environment's, or the defaults for a
    // replay or an offline run.
    void loadSettings();
    // The window, or its headless stand-in, at the frame size.
    void openDisplay();
    void startFirstScene();
    // Window runs and --record: the seed and the epoch fixed (from the
    // clock where not given) and the language resolved, so that the header
    // says what the run used.
    void fixSettingsForRecording();
    // The header and the saved progress the run starts from; before anything
    // opens the store.
    void startRecording();
    // The saved progress of a replay, in its own data directory.
    bool prepareReplayData();
    // The steps of this frame: the window's inputs since the last step, then
    // the script's, recorded as they are applied.
    void applyFrameInputs();
    void applySteps(const std::vector<Script::Step>& steps);
    void windowInputToSteps(const InputMapper::Action& input, std::vector<Script::Step>& steps);
    void applyStep(const Script::Step& step);
    // The host asked whether to quit: the person answers in a window, a
    // headless run quits as the phone's dialog's yes would.
    void answerQuitQuestion();
    // The runner's own line for the terminal and the log file.
    void notice(const std::string& line);
    void dumpState();
    bool screenshot(const std::string& path);
    [[nodiscard]] bool resultShown() const;
    [[nodiscard]] std::uint64_t frameLimit(const std::optional<Script>& script) const;
    void shutDown();

    RunnerOptions m_options;
    std::ofstream m_traceFile;
    std::ofstream m_logFile;
    std::string m_logPath;
    std::unique_ptr<DesktopHost> m_host;
    std::unique_ptr<DisplayBackend> m_display;
    std::unique_ptr<AppMain> m_app;
    std::unique_ptr<AutoPlayer> m_player;
    std::optional<Script> m_script;
    std::size_t m_nextStep = 0;
    std::vector<InputMapper::Action> m_windowInputs;
    SessionRecorder m_recorder;
    std::string m_crashTracePath;
    bool m_records = false;
    bool m_replaying = false;
    std::vector<engine::KeyValueFile::Row> m_replayStore;
    std::string m_replayDataDir;
    bool m_inBackground = false;
    bool m_limitReached = false;
    // Between begin() and the teardown, which runs once.
    bool m_begun = false;
    std::uint64_t m_frame = 0;
    bool m_quit = false;
    bool m_failed = false;
    bool m_resultEnded = false;
};
