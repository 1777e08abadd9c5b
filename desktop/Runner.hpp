#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "desktop/RunnerOptions.hpp"
#include "desktop/Script.hpp"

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
    void startFirstScene();
    void applyScriptSteps();
    void applyStep(const Script::Step& step);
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
    std::uint64_t m_frame = 0;
    bool m_quit = false;
    bool m_failed = false;
    bool m_resultEnded = false;
};
