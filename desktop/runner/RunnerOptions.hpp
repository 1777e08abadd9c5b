#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// The runner's command line. parse() never exits: a bad option gives an error
// text naming it, which main prints before leaving with status 2.
struct RunnerOptions {
    bool headless = false;
    std::optional<long long> frames;
    std::optional<std::int64_t> seed;
    std::optional<std::time_t> epoch;
    std::string dataDir;
    std::string assetsDir;
    std::string lang;
    std::optional<std::string> appLang;
    int frameWidth = 640;
    int frameHeight = 960;
    std::string start = "splash";
    std::optional<int> stage;
    std::string scriptPath;
    std::string tracePath;
    bool autoplay = false;
    // The built-in player's bot (Bot::kNames); empty for the classic one.
    std::string bot;
    bool exitOnResult = false;
    std::string screenshotPath;
    std::string settingsPath;
    std::string serviceUrl;
    // Frames from a request to its completion, waited for (HttpClient's
    // delivery delay); a window run keeps it too, stalling while it waits.
    std::optional<long long> netDelay;
    // What draws screenshots: "software" (SDL's) or "gles" (OpenGL ES 2).
    std::string renderer = "software";
    // The run's inputs, written as a recording (Recording) to this file.
    std::string recordPath;
    // A recording to play: its settings replace the options, beside which
    // only those in replayOutputOptions() may be given.
    std::string replayPath;
    // The game's log lines on standard error too, not only in the log file
    // and the trace.
    bool logToTerminal = false;
    // No settings from the environment or elsewhere, so no service: the
    // level lab's attempts, which must not depend on the network. Not an
    // option of the command line.
    bool offline = false;
    bool help = false;
    bool version = false;
    // The options given, by name, in order (for what --replay allows).
    std::vector<std::string> given;

    // What may stand beside --replay: what the run writes and how long it
    // goes on, never what the game does.
    [[nodiscard]] static const std::vector<std::string>& replayOutputOptions();

    using Result = struct RunnerOptionsParseResult;
    // args: argv[1 …]. displayAvailable decides the default of --headless.
    static Result parse(const std::vector<std::string>& args, bool displayAvailable);
    static const char* usage();
    // usage() and, in brief, the script commands and the trace events.
    static const char* helpText();
};

struct RunnerOptionsParseResult {
    std::optional<RunnerOptions> options;
    std::string error; // set when options is empty
    // For standard error: options taken, but not quite as written.
    std::vector<std::string> notices;
};
