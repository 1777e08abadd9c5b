/*
 * Turns the command line into a RunnerOptions value or a single error message, and holds the usage
 * and help texts. parse goes through the arguments once from left to right, fetches and checks
 * each value as it meets it, and stops at the first error. When an option is repeated, the later
 * value replaces the earlier one. Values that are accepted but will not do what the user may
 * expect are reported as notices beside the options. Paths are stored as text and not opened here.
 */
#include "desktop/RunnerOptions.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "desktop/Bot.hpp"
#include "desktop/CommandLine.hpp"
#include "shell/Util.hpp"

namespace {

// The names --start accepts. Each one except "splash" needs a branch in the Runner's sceneNamed,
// which returns null for others, and the usage text and the error message for --start repeat the
// list.
const char* const kScenes[] = {"splash", "title", "map", "help", "game"};

// Splits at the first 'x', so "640x960" gives 640 and 960. Width and height are written only when
// both halves are good; on failure they keep their old values.
bool parseFrameSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    const auto w = CommandLine::parseInteger(text.substr(0, x));
    const auto h = CommandLine::parseInteger(text.substr(x + 1));
    if (!w || !h || *w < 1 || *h < 1 || *w > 8192 || *h > 8192)
        return false;
    // The range test above bounds both numbers to 1 … 8192, so narrowing them to int loses
    // nothing.
    width = static_cast<int>(*w);
    height = static_cast<int>(*h);
    return true;
}

bool isKnownScene(const std::string& name) {
    for (const char* scene : kScenes)
        if (name == scene)
            return true;
    return false;
}

} // namespace

// Also forms the head of helpText, so a change here shows in both. The text is not tied to parse:
// a new option needs its own branch there as well.
const char* RunnerOptions::usage() {
    return "usage: tellumbo [--headless] [--frames N] [--seed N] [--epoch N] [--data-dir DIR]\n"
           "                [--assets DIR] [--lang CODE] [--app-lang TEXT] [--frame-size WxH]\n"
           "                [--start splash|title|map|help|game] [--stage N] [--script FILE|-]\n"
           "                [--trace FILE|-] [--autoplay] [--bot classic|novice|greedy|planner]\n"
           "                [--exit-on-result] [--screenshot FILE] [--settings FILE]\n"
           "                [--service URL] [--net-delay N]\n";
}

const char* RunnerOptions::helpText() {
    // Static, because the returned pointer has to stay valid after the call. The text is put
    // together once, on the first call.
    static const std::string text =
        std::string(usage()) +
        "\n"
        "Script (--script): one command a line, '#' starts a comment. Frames count from 0;\n"
        "x and y are the layout's design units, origin at the bottom left; in the 640 x 960\n"
        "frame the centre of board cell (i, j) is (40 + 80 i, 137 + 81 j), i = 0 … 7 from the\n"
        "left, j = 0 … 7 from the bottom, and the pause button is at 80 920. A frame's\n"
        "commands are applied in file order before its update; its moves go as one event.\n"
        "  FRAME down|move|up ID X Y    finger ID (0 … 9) lands, moves, lifts\n"
        "  FRAME tap X Y                down, and up one frame later\n"
        "  FRAME swipe X1 Y1 X2 Y2      down, then move and up one frame later\n"
        "  FRAME back                   the Back key\n"
        "  FRAME background|foreground  the app leaves the screen, comes back\n"
        "  FRAME dump                   a state event in the trace\n"
        "  FRAME screenshot FILE        this frame as a PNG\n"
        "  FRAME quit                   ends the run\n"
        "\n"
        "Trace (--trace): JSON Lines, each with \"frame\" and \"event\":\n"
        "  scene, sound, log, store, host, http, http-done, ads, result,\n"
        "  state (from dump), end (always the last line)\n"
        "\n"
        "Built-in player (--autoplay): --bot chooses how it plays, and implies --autoplay:\n"
        "  classic (the default) the first player, move for move; novice any kept move at\n"
        "  random; greedy the classic player with its mistakes mended; planner looks ahead\n"
        "  on a copy of the board. Their chance comes from a stream of their own, seeded\n"
        "  with --seed, and never changes what the game draws.\n"
        "\n"
        "Exit status: 0 a normal end, 2 bad options or script, 1 any other failure.\n"
        "Everything in full: docs/runner.md\n";
    return text.c_str();
}

RunnerOptions::Result RunnerOptions::parse(const std::vector<std::string>& args,
                                           bool displayAvailable) {
    RunnerOptions o;
    std::vector<std::string> notices;
    // Without a display the run is headless from the start. --headless can switch this on, but no
    // option switches it off.
    o.headless = !displayAvailable;
    // An error result carries the message alone: no options, and none of the notices gathered so
    // far.
    auto fail = [](const std::string& message) { return Result{std::nullopt, message, {}}; };

    for (std::size_t k = 0; k < args.size(); ++k) {
        // Bound to the option before its value is fetched, so the messages below name the option
        // and not the value.
        const std::string& name = args[k];
        std::string missing;
        // On success the value lands in out. On failure out is left alone and missing holds the
        // text that the callers hand to fail.
        auto value = [&](std::string& out) {
            auto taken = CommandLine::takeValue(args, k, missing);
            if (taken)
                out = std::move(*taken);
            return taken.has_value();
        };
        std::string v;
        if (name == "--headless") {
            o.headless = true;
        } else if (name == "--autoplay") {
            o.autoplay = true;
        } else if (name == "--exit-on-result") {
            o.exitOnResult = true;
        } else if (name == "--help" || name == "-h") {
            // Parsing goes on after this flag, so an unknown option following --help is still an
            // error.
            o.help = true;
        } else if (name == "--frames" || name == "--seed" || name == "--epoch" ||
                   name == "--stage" || name == "--net-delay") {
            if (!value(v))
                return fail(missing);
            // The five number options share this conversion, and each then applies its own limits.
            // --frames, --epoch and --net-delay refuse negative numbers but take 0, while --seed
            // may be negative.
            const auto n = CommandLine::parseInteger(v);
            if (!n)
                return fail(name + ": not a whole number: '" + v + "'");
            if (name == "--frames") {
                if (*n < 0)
                    return fail("--frames: must not be negative: '" + v + "'");
                o.frames = *n;
            } else if (name == "--seed") {
                o.seed = static_cast<long>(*n);
            } else if (name == "--epoch") {
                if (*n < 0)
                    return fail("--epoch: must not be negative: '" + v + "'");
                o.epoch = static_cast<std::time_t>(*n);
            } else if (name == "--net-delay") {
                if (*n < 0)
                    return fail("--net-delay: must not be negative: '" + v + "'");
                o.netDelay = *n;
            } else {
                // Tested on the wide number, before the cast to int could change it. Being a real
                // stage or not is a separate question, answered below with a notice instead of an
                // error.
                if (*n < INT_MIN || *n > INT_MAX)
                    return fail("--stage: out of range: '" + v + "'");
                o.stage = static_cast<int>(*n);
                // Stored as given, as a damaged store would hold it; the game
                // then plays the first stage, which the player should be told.
                if (*o.stage < Util::kFirstStage || *o.stage > Util::kStageCount)
                    notices.push_back(
                        "--stage " + v + " is not a stage (" + std::to_string(Util::kFirstStage) +
                        " … " + std::to_string(Util::kStageCount) + "): the game plays stage " +
                        std::to_string(Util::kFirstStage));
            }
        } else if (name == "--bot") {
            if (!value(v))
                return fail(missing);
            if (!Bot::isName(v))
                return fail("--bot: unknown bot '" + v + "' (classic, novice, greedy, planner)");
            o.bot = v;
            // Naming a bot is enough to start the player, so --bot works with or without
            // --autoplay and in either order.
            o.autoplay = true;
        } else if (name == "--frame-size") {
            if (!value(v))
                return fail(missing);
            if (!parseFrameSize(v, o.frameWidth, o.frameHeight))
                return fail("--frame-size: expected WxH with sizes 1 … 8192: '" + v + "'");
        } else if (name == "--start") {
            if (!value(v))
                return fail(missing);
            if (!isKnownScene(v))
                return fail("--start: unknown scene '" + v + "' (splash, title, map, help, game)");
            o.start = v;
        } else if (name == "--data-dir" || name == "--assets" || name == "--lang" ||
                   name == "--app-lang" || name == "--script" || name == "--trace" ||
                   name == "--screenshot" || name == "--settings" || name == "--service") {
            if (!value(v))
                return fail(missing);
            // The Runner reads an empty string in options such as the data directory, trace and
            // screenshot as "not given", so an empty value would be silently ignored. --app-lang
            // differs: it is stored as an optional, which keeps an empty text apart from an absent
            // one.
            if (v.empty() && name != "--app-lang")
                return fail(name + ": empty value");
            if (name == "--data-dir")
                o.dataDir = v;
            else if (name == "--assets")
                o.assetsDir = v;
            else if (name == "--lang")
                o.lang = v;
            else if (name == "--app-lang")
                o.appLang = v;
            else if (name == "--script")
                o.scriptPath = v;
            else if (name == "--trace")
                o.tracePath = v;
            else if (name == "--screenshot")
                o.screenshotPath = v;
            else if (name == "--settings")
                o.settingsPath = v;
            else
                o.serviceUrl = v;
        } else {
            return fail("unknown option '" + name + "'");
        }
    }
    if (o.serviceUrl.size() && o.serviceUrl.rfind("http://", 0) != 0 &&
        o.serviceUrl.rfind("https://", 0) != 0)
        return fail("--service: expected an http:// or https:// address: '" + o.serviceUrl + "'");
    // An empty message together with present options marks success, with or without notices.
    return Result{o, {}, std::move(notices)};
}
