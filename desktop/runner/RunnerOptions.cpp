/*
 * Builds a RunnerOptions from the argument list in a single pass driven by a table. Each row names
 * an option, says what kind of value follows it, and points to the function that applies it. For
 * every argument that names an option, parse() takes the value if there is one, has it checked for
 * its kind, then hands it to the row's function in a Setting that refers to the options being
 * built. The first refusal ends the parse and becomes the error text; notices travel only with a
 * successful result. The usage text, the help text and the lists in the refusals are written by
 * hand, so a new option or value has to be added there too.
 */
#include "desktop/runner/RunnerOptions.hpp"

#include <climits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "desktop/bots/Bot.hpp"
#include "desktop/runner/CommandLine.hpp"
#include "screen/Util.hpp"

namespace {

// The names --start accepts. keepStart's refusal and usage() spell out the same list, so the three
// change together.
const char* const kScenes[] = {"splash", "title", "map", "help", "game"};

// Splits at the first 'x', so "640x960" is read as 640 and 960. The outputs are written only after
// both parts pass; a refused text leaves them as they were.
bool parseFrameSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos)
        return false;
    const auto w = CommandLine::parseInteger(text.substr(0, x));
    const auto h = CommandLine::parseInteger(text.substr(x + 1));
    // The limits are tested before the casts below, so neither cast can lose digits. Both ends, 1
    // and 8192, are accepted.
    if (!w || !h || *w < 1 || *h < 1 || *w > 8192 || *h > 8192)
        return false;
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

// One option as written, being applied.
struct Setting {
    // The references point at locals of parse() and at its arguments, so a Setting must not
    // outlive the loop pass that made it.
    RunnerOptions& options;
    std::vector<std::string>& notices;
    const std::string& name;
    const std::string& text; // the value as written; empty for a switch
    long long number = 0;    // the value read, for a whole-number option
};

// Why a value is refused; nothing when it was applied.
using Refusal = std::optional<std::string>;

// What an option takes after its name; the value is checked for that before
// the option's own rule sees it.
enum class Takes { Nothing, WholeNumber, Text, NonEmptyText };

// A row of the table. The function is a plain pointer, so template instances and the hand-written
// rules below fit the same column.
struct Option {
    const char* name;
    Takes takes;
    // Called only after readValue() has accepted the value, so a whole-number rule can rely on
    // number being set.
    Refusal (*apply)(Setting&);
};

// A switch: on when named.
template <auto member> Refusal turnOn(Setting& s) {
    // The member pointer is fixed at compile time: turnOn<&RunnerOptions::help> sets options.help,
    // which is how --help and -h share one field. Nothing here can turn a switch off again.
    s.options.*member = true;
    return std::nullopt;
}

// The value as written.
template <auto member> Refusal keepText(Setting& s) {
    // Works for a plain string and for an optional one. For --app-lang the optional then holds
    // even an empty text, which stays distinct from the option not being given.
    s.options.*member = s.text;
    return std::nullopt;
}

// A number the field cannot hold is refused, not cut: a 32-bit time_t would
// otherwise turn a late --epoch into an early one.
template <auto member> Refusal keepNumber(Setting& s) {
    using Number = typename std::remove_reference_t<decltype(s.options.*member)>::value_type;
    // Number is the type inside the field's optional, so the template fits only optional integer
    // fields. The comparison is by value: with a 32-bit time_t, 4294967297 is refused here, where
    // a bare cast could make it 1.
    if (!std::in_range<Number>(s.number))
        return s.name + ": out of range: '" + s.text + "'";
    s.options.*member = static_cast<Number>(s.number);
    return std::nullopt;
}

template <auto member> Refusal keepNotNegative(Setting& s) {
    // The sign is tested first so that the message names the real reason; the width of the field
    // is left to keepNumber. Zero is accepted.
    if (s.number < 0)
        return s.name + ": must not be negative: '" + s.text + "'";
    return keepNumber<member>(s);
}

Refusal keepStage(Setting& s) {
    // Only a number an int cannot hold is refused. One that fits but names no stage goes on to be
    // stored, with a notice.
    if (s.number < INT_MIN || s.number > INT_MAX)
        return "--stage: out of range: '" + s.text + "'";
    // Stored before the range test below, which reads the field back.
    s.options.stage = static_cast<int>(s.number);
    // Stored as given, as a damaged store would hold it; the game then plays
    // the first stage, which the player should be told.
    if (*s.options.stage < Util::kFirstStage || *s.options.stage > Util::kStageCount)
        s.notices.push_back("--stage " + s.text + " is not a stage (" +
                            std::to_string(Util::kFirstStage) + " … " +
                            std::to_string(Util::kStageCount) + "): the game plays stage " +
                            std::to_string(Util::kFirstStage));
    return std::nullopt;
}

Refusal keepBot(Setting& s) {
    if (!Bot::isName(s.text))
        return "--bot: unknown bot '" + s.text + "' (classic, novice, greedy, planner)";
    s.options.bot = s.text;
    // Naming a bot is enough to start the built-in player. Since --autoplay also only sets this to
    // true, the order of the two options does not matter.
    s.options.autoplay = true;
    return std::nullopt;
}

Refusal keepFrameSize(Setting& s) {
    if (!parseFrameSize(s.text, s.options.frameWidth, s.options.frameHeight))
        return "--frame-size: expected WxH with sizes 1 … 8192: '" + s.text + "'";
    return std::nullopt;
}

Refusal keepStart(Setting& s) {
    if (!isKnownScene(s.text))
        return "--start: unknown scene '" + s.text + "' (splash, title, map, help, game)";
    s.options.start = s.text;
    return std::nullopt;
}

Refusal keepRenderer(Setting& s) {
    // Without the option the field keeps its default, "software", so an empty text is refused like
    // any other unknown name.
    if (s.text != "software" && s.text != "gles")
        return "--renderer: unknown renderer '" + s.text + "' (software, gles)";
    s.options.renderer = s.text;
    return std::nullopt;
}

// Every option, a row each; usage() lists them for people.
const Option kOptions[] = {
    {"--headless", Takes::Nothing, turnOn<&RunnerOptions::headless>},
    {"--autoplay", Takes::Nothing, turnOn<&RunnerOptions::autoplay>},
    {"--exit-on-result", Takes::Nothing, turnOn<&RunnerOptions::exitOnResult>},
    {"--help", Takes::Nothing, turnOn<&RunnerOptions::help>},
    {"--version", Takes::Nothing, turnOn<&RunnerOptions::version>},
    {"--log-to-terminal", Takes::Nothing, turnOn<&RunnerOptions::logToTerminal>},
    {"-h", Takes::Nothing, turnOn<&RunnerOptions::help>},
    {"--frames", Takes::WholeNumber, keepNotNegative<&RunnerOptions::frames>},
    {"--seed", Takes::WholeNumber, keepNumber<&RunnerOptions::seed>},
    {"--epoch", Takes::WholeNumber, keepNotNegative<&RunnerOptions::epoch>},
    {"--stage", Takes::WholeNumber, keepStage},
    {"--net-delay", Takes::WholeNumber, keepNotNegative<&RunnerOptions::netDelay>},
    {"--bot", Takes::Text, keepBot},
    {"--frame-size", Takes::Text, keepFrameSize},
    {"--start", Takes::Text, keepStart},
    {"--renderer", Takes::Text, keepRenderer},
    {"--data-dir", Takes::NonEmptyText, keepText<&RunnerOptions::dataDir>},
    {"--assets", Takes::NonEmptyText, keepText<&RunnerOptions::assetsDir>},
    {"--lang", Takes::NonEmptyText, keepText<&RunnerOptions::lang>},
    // Any text a host may report, the empty one too.
    {"--app-lang", Takes::Text, keepText<&RunnerOptions::appLang>},
    {"--script", Takes::NonEmptyText, keepText<&RunnerOptions::scriptPath>},
    {"--trace", Takes::NonEmptyText, keepText<&RunnerOptions::tracePath>},
    {"--screenshot", Takes::NonEmptyText, keepText<&RunnerOptions::screenshotPath>},
    {"--settings", Takes::NonEmptyText, keepText<&RunnerOptions::settingsPath>},
    {"--service", Takes::NonEmptyText, keepText<&RunnerOptions::serviceUrl>},
    {"--record", Takes::NonEmptyText, keepText<&RunnerOptions::recordPath>},
    {"--replay", Takes::NonEmptyText, keepText<&RunnerOptions::replayPath>},
};

// Compares whole names, so abbreviations and the form "--frames=10" are unknown options. The
// pointer is into the static table and stays valid for the whole run; null means no such option.
const Option* optionNamed(const std::string& name) {
    for (const Option& option : kOptions)
        if (name == option.name)
            return &option;
    return nullptr;
}

// The check of what the option takes, before its own rule.
Refusal readValue(const Option& option, Setting& s) {
    switch (option.takes) {
    case Takes::WholeNumber:
        if (const auto n = CommandLine::parseInteger(s.text)) {
            // The number is handed to the option's rule through the Setting, so the rule need not
            // read the text again.
            s.number = *n;
            return std::nullopt;
        }
        return s.name + ": not a whole number: '" + s.text + "'";
    case Takes::NonEmptyText:
        if (s.text.empty())
            return s.name + ": empty value";
        return std::nullopt;
    // An empty value passes here for Text. Each such option's own rule decides: keepBot, for one,
    // looks it up as a name, while --app-lang keeps it.
    case Takes::Nothing:
    case Takes::Text:
        return std::nullopt;
    }
    // Every enumerator returns above; this covers a value outside the enum.
    return std::nullopt;
}

} // namespace

const char* RunnerOptions::usage() {
    return "usage: tellumbo [--headless] [--frames N] [--seed N] [--epoch N] [--data-dir DIR]\n"
           "                [--assets DIR] [--lang CODE] [--app-lang TEXT] [--frame-size WxH]\n"
           "                [--start splash|title|map|help|game] [--stage N] [--script FILE|-]\n"
           "                [--trace FILE|-] [--autoplay] [--bot classic|novice|greedy|planner]\n"
           "                [--exit-on-result] [--screenshot FILE] [--settings FILE]\n"
           "                [--service URL] [--net-delay N] [--renderer software|gles]\n"
           "                [--record FILE]\n"
           "                [--replay FILE] [--log-to-terminal] [--version]\n";
}

const char* RunnerOptions::helpText() {
    // Static, so that the pointer returned below stays valid after the call. The text is put
    // together once, on the first call, with usage() at its head.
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
        "Sessions (--record FILE): the run's settings and inputs as a script, which\n"
        "--replay FILE plays again (beside it only --headless, --trace, --screenshot,\n"
        "--frames, --log-to-terminal). Window runs record into the data directory\n"
        "(tellumbo-session.rec) without --record; a crash names the file and the command.\n"
        "\n"
        "Exit status: 0 a normal end, 2 bad options or script, 1 any other failure.\n"
        "Everything in full: docs/runner.md\n";
    return text.c_str();
}

const std::vector<std::string>& RunnerOptions::replayOutputOptions() {
    // Compared with the names in given, which include --replay itself; without its entry here
    // every replay would be refused.
    static const std::vector<std::string> names = {
        "--replay", "--headless", "--trace", "--screenshot", "--frames", "--log-to-terminal"};
    return names;
}

// Options are applied in the order written, so a repeated one takes its last value: "--frames 10
// --frames 20" leaves 20. A replay depends on this, putting the recorded arguments before those
// typed.
RunnerOptions::Result RunnerOptions::parse(const std::vector<std::string>& args,
                                           bool displayAvailable) {
    RunnerOptions o;
    std::vector<std::string> notices;
    // Set before the loop as a default. --headless can only turn it on, so without a display the
    // run is headless whatever is given.
    o.headless = !displayAvailable;
    // A failure carries the message alone: the options built so far and any notices are dropped.
    auto fail = [](const std::string& message) { return Result{std::nullopt, message, {}}; };

    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& name = args[k];
        const Option* option = optionNamed(name);
        if (!option)
            return fail("unknown option '" + name + "'");
        // Made afresh for each option, so a switch sees an empty text and not the value of the
        // option before it.
        std::string text;
        if (option->takes != Takes::Nothing) {
            std::string missing;
            // The loop's own ++k steps over one argument only, so moving k past the value is left
            // to takeValue.
            auto taken = CommandLine::takeValue(args, k, missing);
            if (!taken)
                return fail(missing);
            text = std::move(*taken);
        }
        // Only the name is kept, as typed and with repeats: "--frames 10 --headless" gives
        // "--frames" and "--headless".
        o.given.push_back(name);
        Setting setting{o, notices, name, text};
        // The kind is checked before the rule runs, because the rules for numbers read
        // setting.number and not the text.
        if (auto refused = readValue(*option, setting))
            return fail(*refused);
        if (auto refused = option->apply(setting))
            return fail(*refused);
    }
    if (o.serviceUrl.size() && o.serviceUrl.rfind("http://", 0) != 0 &&
        o.serviceUrl.rfind("https://", 0) != 0)
        return fail("--service: expected an http:// or https:// address: '" + o.serviceUrl + "'");
    return Result{o, {}, std::move(notices)};
}
