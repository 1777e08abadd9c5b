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

private:
    bool openTrace();
    void setUpEngine();
    void startFirstScene();
    void applyStep(const Script::Step& step);
    void dumpState();
    bool screenshot(const std::string& path);
    [[nodiscard]] bool resultShown() const;
    [[nodiscard]] std::uint64_t frameLimit(const std::optional<Script>& script) const;
    void shutDown();

    RunnerOptions m_options;
    std::ofstream m_traceFile;
    std::unique_ptr<DesktopHost> m_host;
    std::unique_ptr<DisplayBackend> m_display;
    std::unique_ptr<AppMain> m_app;
    std::unique_ptr<AutoPlayer> m_player;
    std::uint64_t m_frame = 0;
    std::uint64_t m_lastInputFrame = 0;
    bool m_quit = false;
    bool m_failed = false;
};
