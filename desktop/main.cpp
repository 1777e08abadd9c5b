// The runner: plays the game in a window, or headless for tests and tools.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "desktop/Runner.hpp"
#include "desktop/RunnerOptions.hpp"
#include "desktop/Script.hpp"
#include "online/AppSettings.hpp"

namespace {

// Only looks at the environment: one of the two variables must be set and not empty. It does not
// try to connect, so a stale value still counts as a display.
bool displayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int badUsage(const std::string& message) {
    std::cerr << "tellumbo: " << message << '\n' << RunnerOptions::usage();
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The display check is passed in as a plain value, so parsing does not look at the environment
    // for it here.
    auto parsed = RunnerOptions::parse(args, displayAvailable());
    if (!parsed.options)
        return badUsage(parsed.error);
    RunnerOptions options = std::move(*parsed.options);
    if (options.help) {
        std::cout << RunnerOptions::helpText();
        return 0;
    }
    for (const std::string& notice : parsed.notices)
        std::cerr << "tellumbo: " << notice << '\n';
    // Every picture would be a placeholder and every sound silent: a typo in
    // the path should say so rather than play on.
    std::error_code unreadable;
    if (!options.assetsDir.empty() && !std::filesystem::is_directory(options.assetsDir, unreadable))
        return badUsage("--assets: not a directory: '" + options.assetsDir + "'");

    // Stays empty without a script path, and the runner is then started without a script. A path
    // of "-" reads the script from standard input.
    std::optional<Script> script;
    if (!options.scriptPath.empty()) {
        Script::Result result;
        if (options.scriptPath == "-") {
            result = Script::parse(std::cin);
        } else {
            std::ifstream in(options.scriptPath);
            if (!in)
                return badUsage("--script: cannot read '" + options.scriptPath + "'");
            result = Script::parse(in);
        }
        if (!result.script) {
            std::cerr << "tellumbo: " << options.scriptPath << ": " << result.error << '\n';
            return 2;
        }
        script = std::move(result.script);
    }
    // Settings are loaded before the Runner is constructed, so they are in place from its start.
    // An unreadable file ends the program with status 2, like the other input errors.
    if (!options.settingsPath.empty() && !AppSettings::instance().loadFile(options.settingsPath))
        return badUsage("--settings: cannot read a JSON object of settings from '" +
                        options.settingsPath + "'");

    // Moves the options away; nothing below may read them.
    Runner runner(std::move(options));
    return runner.run(std::move(script));
}
