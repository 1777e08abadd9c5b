// The runner: plays the game in a window, or headless for tests and tools.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "desktop/runner/BuildVersion.hpp"
#include "desktop/runner/CrashReport.hpp"
#include "desktop/runner/Recording.hpp"
#include "desktop/runner/Runner.hpp"
#include "desktop/runner/RunnerOptions.hpp"
#include "desktop/runner/Script.hpp"
#include "online/AppSettings.hpp"

namespace {

// A variable that is set but empty counts as no display. Only the environment is read; no
// connection is tried.
bool displayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Returns the exit status for main to pass on, and prints the usage after the message.
int badUsage(const std::string& message) {
    std::cerr << "tellumbo: " << message << '\n' << RunnerOptions::usage();
    return 2;
}

// Larger than any session a person plays; a file past it is not a recording.
constexpr std::uintmax_t kMaxRecordingBytes = 256u << 20;

// The recording of --replay, its settings taken as options with the
// output options given beside it; nullopt (after the message) for a file
// that is not a recording this program can play.
std::optional<Recording> loadRecording(const RunnerOptions& given, std::string& error) {
    // Works on the names as typed, so "--seed" beside --replay is refused even if its value equals
    // the recorded one.
    for (const std::string& name : given.given) {
        const auto& allowed = RunnerOptions::replayOutputOptions();
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
            error = "--replay takes the run's settings from the recording: " + name +
                    " cannot be given beside it";
            return std::nullopt;
        }
    }
    std::error_code unreadable;
    // With an error code the call does not throw but returns the largest possible value on
    // failure. The test of unreadable must therefore come before the size test, or a missing file
    // would be reported as too large.
    const auto size = std::filesystem::file_size(given.replayPath, unreadable);
    std::ifstream in(given.replayPath, std::ios::binary);
    if (unreadable || !in) {
        error = "--replay: cannot read '" + given.replayPath + "'";
        return std::nullopt;
    }
    // Tested before the file is read into memory whole. A file of exactly the limit still passes.
    if (size > kMaxRecordingBytes) {
        error = "--replay: '" + given.replayPath + "' is too large for a recording";
        return std::nullopt;
    }
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Recording::Result parsed = Recording::parseText(text);
    if (!parsed.recording) {
        error = given.replayPath + ": " + parsed.error;
        return std::nullopt;
    }
    for (const std::string& notice : parsed.notices)
        std::cerr << "tellumbo: " << given.replayPath << ": " << notice << '\n';
    // A member is not moved out by itself on return; without the move the whole recording would be
    // copied.
    return std::move(parsed.recording);
}

// Settings and script of a replay: the recording's, with the outputs given.
int replay(const std::vector<std::string>& args, const RunnerOptions& given) {
    std::string error;
    std::optional<Recording> recording = loadRecording(given, error);
    if (!recording) {
        std::cerr << "tellumbo: " << error << '\n';
        return 2;
    }
    std::vector<std::string> all = recording->arguments();
    // The typed arguments go last because a later option wins in parse(): with --frames 600
    // recorded and --frames 100 typed, the replay runs with 100. A typed switch can only add to
    // the recorded ones.
    all.insert(all.end(), args.begin(), args.end());
    auto parsed = RunnerOptions::parse(all, displayAvailable());
    if (!parsed.options) {
        std::cerr << "tellumbo: " << given.replayPath << ": " << parsed.error << '\n';
        return 2;
    }
    // A different version is only a warning; the replay goes on.
    if (recording->version() != BuildVersion::text())
        std::cerr << "tellumbo: " << given.replayPath << " was recorded by version "
                  << (recording->version().empty() ? "unknown" : recording->version())
                  << ", this is " << BuildVersion::text() << ": it may play differently\n";
    if (recording->usedService())
        std::cerr << "tellumbo: the recorded run talked to the maker's service; the replay "
                     "plays without one, so what its replies did is not replayed\n";
    std::error_code unreadable;
    // Empty means that no --assets was recorded. The recording may come from another machine, so
    // its directory is tested here before anything runs.
    if (!parsed.options->assetsDir.empty() &&
        !std::filesystem::is_directory(parsed.options->assetsDir, unreadable)) {
        std::cerr << "tellumbo: " << given.replayPath << ": the recorded --assets '"
                  << parsed.options->assetsDir << "' is not a directory here\n";
        return 2;
    }
    Runner runner(std::move(*parsed.options));
    // The recorded store has to be handed over before run() starts the game.
    runner.replayWith(recording->store());
    return runner.run(recording->script());
}

} // namespace

int main(int argc, char** argv) {
    // Leaves out argv[0], the program's name, as parse() expects.
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = RunnerOptions::parse(args, displayAvailable());
    if (!parsed.options)
        return badUsage(parsed.error);
    // Moves the options out of the result only; its notices stay behind and are printed further
    // down.
    RunnerOptions options = std::move(*parsed.options);
    // Reached only when the whole command line parsed, so --help beside an unknown option still
    // ends as bad usage. With both switches given, help wins over version.
    if (options.help) {
        std::cout << RunnerOptions::helpText();
        return 0;
    }
    if (options.version) {
        std::cout << "tellumbo " << BuildVersion::text() << '\n';
        return 0;
    }
    // Installed after the two early exits but before the branch below, so that it covers replays
    // and ordinary runs alike.
    CrashReport::install();
    // The raw arguments go along with the parsed options, because replay() parses them again
    // behind the recorded ones.
    if (!options.replayPath.empty())
        return replay(args, options);
    for (const std::string& notice : parsed.notices)
        std::cerr << "tellumbo: " << notice << '\n';
    // Every picture would be a placeholder and every sound silent: a typo in
    // the path should say so rather than play on.
    std::error_code unreadable;
    if (!options.assetsDir.empty() && !std::filesystem::is_directory(options.assetsDir, unreadable))
        return badUsage("--assets: not a directory: '" + options.assetsDir + "'");

    // Stays empty without --script, which the runner can tell from a script that has no steps.
    std::optional<Script> script;
    if (!options.scriptPath.empty()) {
        Script::Result result;
        if (options.scriptPath == "-") {
            // Reads standard input to its end before the runner is made, so commands cannot be fed
            // in while the game plays.
            result = Script::parse(std::cin);
        } else {
            std::ifstream in(options.scriptPath);
            if (!in)
                return badUsage("--script: cannot read '" + options.scriptPath + "'");
            result = Script::parse(in);
        }
        if (!result.script) {
            // A fault inside the script gives its file and line but not the usage text, as the
            // command line itself was right. The status is still 2.
            std::cerr << "tellumbo: " << options.scriptPath << ": " << result.error << '\n';
            return 2;
        }
        script = std::move(result.script);
    }
    // The file is loaded only if a path was given, and before the Runner is made, since the
    // settings go into a shared instance rather than into the options.
    if (!options.settingsPath.empty() && !AppSettings::instance().loadFile(options.settingsPath))
        return badUsage("--settings: cannot read a JSON object of settings from '" +
                        options.settingsPath + "'");

    // The options are given away here and must not be read afterwards.
    Runner runner(std::move(options));
    return runner.run(std::move(script));
}
