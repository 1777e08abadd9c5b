/*
 * Checks how RunnerOptions::parse turns a list of arguments, without the program name, into
 * settings; no runner is started. A call passes the arguments and a flag that says whether a
 * display is there, and the result carries the options if the arguments were accepted, an error
 * text if they were refused, and notices for input that is taken with a remark. Refusals are rows
 * of two tables run through one parameterized test, while accepted input is compared field by
 * field. One more test holds the usage text against the option table in the runner's document, so
 * it reads the source tree at run time. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "desktop/runner/RunnerOptions.hpp"

namespace {

struct BadOptionCase {
    std::vector<std::string> args;
    std::string mentions; // the message must name this
    // Printed through SCOPED_TRACE when a row fails, since the arguments alone do not tell which
    // rule the row stands for.
    const char* reason;
};

class RunnerOptionsBadTest : public testing::TestWithParam<BadOptionCase> {};

// Runs once for each row of both tables below. The text is looked for anywhere in the message, so
// a row with just "--frames" accepts any wording that names the option, while a row with "--frames
// needs a value" also fixes which kind of error is reported.
TEST_P(RunnerOptionsBadTest, NamesTheOption) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.reason);
    const auto result = RunnerOptions::parse(c.args, false);
    // Refused input must leave the options unset; an error text beside usable options would not be
    // enough.
    ASSERT_FALSE(result.options);
    EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
}

// Several rows sit just past a limit: 8193 is one more than the 8192 that TheLargestFrameIsTaken
// accepts, and 99999999999 does not fit in 32 bits, where the largest signed value is 2147483647.
// "12x" and "3f" start with valid digits, so a parser that stops at the first bad character
// without looking at the rest would wrongly accept them.
INSTANTIATE_TEST_SUITE_P(
    Table, RunnerOptionsBadTest,
    testing::Values(BadOptionCase{{"--frames"}, "--frames", "value missing at the end"},
                    BadOptionCase{{"--frames", "12x"}, "--frames", "trailing garbage"},
                    BadOptionCase{{"--frames", "-1"}, "--frames", "negative frame count"},
                    BadOptionCase{{"--seed", ""}, "--seed", "empty number"},
                    BadOptionCase{{"--epoch", "-5"}, "--epoch", "before 1970"},
                    BadOptionCase{{"--stage", "99999999999"}, "--stage", "beyond 32 bits"},
                    BadOptionCase{{"--frame-size", "640"}, "--frame-size", "no height"},
                    BadOptionCase{{"--frame-size", "0x960"}, "--frame-size", "zero width"},
                    BadOptionCase{{"--frame-size", "8193x960"}, "--frame-size", "too wide"},
                    BadOptionCase{{"--frame-size", "640x8193"}, "--frame-size", "too high"},
                    BadOptionCase{{"--start", "credits"}, "--start", "unknown scene"},
                    BadOptionCase{{"--renderer", "vulkan"}, "--renderer", "unknown renderer"},
                    BadOptionCase{{"--data-dir", ""}, "--data-dir", "empty directory"},
                    BadOptionCase{{"--service", "ftp://x"}, "--service", "not http"},
                    BadOptionCase{{"--net-delay", "-1"}, "--net-delay", "negative delay"},
                    BadOptionCase{{"--net-delay", "3f"}, "--net-delay", "frames are whole"},
                    BadOptionCase{
                        {"--bot", "expert"}, "--bot: unknown bot 'expert'", "no such bot"},
                    BadOptionCase{{"--bot", "Classic"}, "--bot", "names are lower case"},
                    BadOptionCase{{"--fast"}, "--fast", "unknown option"}));

// An option whose value was left out is named as such, also when another
// option follows in its place.
INSTANTIATE_TEST_SUITE_P(
    ValueLeftOut, RunnerOptionsBadTest,
    testing::Values(
        BadOptionCase{{"--frames", "--headless"}, "--frames needs a value", "not a bad number"},
        BadOptionCase{
            {"--lang", "--frames", "5"}, "--lang needs a value", "an option is no language"},
        BadOptionCase{{"--app-lang", "--autoplay"}, "--app-lang needs", "any text but an option"},
        BadOptionCase{{"--trace", "--seed", "1"}, "--trace needs", "no file named like an option"},
        BadOptionCase{{"--start", "--stage"}, "--start needs a value", "missing, not unknown"},
        BadOptionCase{{"--script"}, "--script needs a value", "missing at the end"},
        BadOptionCase{{"--bot", "--autoplay"}, "--bot needs a value", "an option is no bot"}));

// --bot names the built-in player's bot and turns the player on; without it
// the player is the classic one (an empty name).
TEST(RunnerOptionsTest, BotChoosesThePlayerAndImpliesAutoplay) {
    const auto plain = RunnerOptions::parse({"--autoplay"}, false).options;
    EXPECT_TRUE(plain->autoplay);
    EXPECT_EQ(plain->bot, "");
    for (const char* name : {"classic", "novice", "greedy", "planner"}) {
        // No --autoplay is passed here, so the flag checked below can only come from --bot.
        const auto o = RunnerOptions::parse({"--bot", name}, false).options;
        ASSERT_TRUE(o) << name;
        EXPECT_TRUE(o->autoplay) << name;
        EXPECT_EQ(o->bot, name);
    }
}

// Values that look like options but are none stay values.
TEST(RunnerOptionsTest, DashValuesThatAreNoOptionsAreTaken) {
    // A leading dash alone must not count as a left-out value: "-5" is a number and "-" a path,
    // whereas "--headless" after --frames is refused in the table above. A new check for missing
    // values has to keep these apart.
    const auto result =
        RunnerOptions::parse({"--seed", "-5", "--script", "-", "--trace", "-"}, false);
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->seed, -5);
    EXPECT_EQ(result.options->scriptPath, "-");
    EXPECT_EQ(result.options->tracePath, "-");
}

// A stage the game does not have is stored as given (the game then plays
// stage 1) and the player is told so.
TEST(RunnerOptionsTest, AStageOutsideTheGameIsTakenWithANotice) {
    struct Row {
        const char* stage;
        bool notice;
        const char* reason;
    };
    const Row rows[] = {
        {"0", true, "below the first stage"},
        {"81", true, "past the last stage"},
        {"-3", true, "negative"},
        {"1", false, "the first stage"},
        {"80", false, "the last stage"},
        {"38", false, "in between"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto result = RunnerOptions::parse({"--stage", row.stage}, false);
        ASSERT_TRUE(result.options) << result.error;
        // The number is kept unchanged even when a notice is given: "81" stays 81 and "-3" stays
        // -3, neither clamped nor replaced by 1.
        EXPECT_EQ(result.options->stage, std::stoi(row.stage));
        if (!row.notice) {
            EXPECT_TRUE(result.notices.empty());
            continue;
        }
        // Has to be an ASSERT, as the lines below index the first notice and an empty list would
        // be read out of bounds.
        ASSERT_EQ(result.notices.size(), 1u);
        // The notice must repeat the number as it was typed, for example "--stage 81", and, by the
        // next check, name the stage that is played instead.
        EXPECT_NE(result.notices[0].find(std::string("--stage ") + row.stage), std::string::npos)
            << result.notices[0];
        EXPECT_NE(result.notices[0].find("plays stage 1"), std::string::npos) << result.notices[0];
    }
}

// With no arguments at all the renderer is already "software", so gles is used only on request.
TEST(RunnerOptionsTest, ScreenshotsAreDrawnBySoftwareUnlessGlesIsNamed) {
    EXPECT_EQ(RunnerOptions::parse({}, false).options->renderer, "software");
    const auto gles = RunnerOptions::parse({"--renderer", "gles"}, false);
    ASSERT_TRUE(gles.options) << gles.error;
    EXPECT_EQ(gles.options->renderer, "gles");
}

// The upper bound is inclusive for width and height alike; together with the 8193 rows of the
// table this pins the limit from both sides.
TEST(RunnerOptionsTest, TheLargestFrameIsTaken) {
    const auto result = RunnerOptions::parse({"--frame-size", "8192x8192"}, false);
    ASSERT_TRUE(result.options) << result.error;
    EXPECT_EQ(result.options->frameWidth, 8192);
    EXPECT_EQ(result.options->frameHeight, 8192);
}

// A display is reported as present, which by default means not headless, so the headless check
// passes only if --headless itself was read. The language name with a space and non-ASCII letters
// must come through unchanged. The renderer, bot and net-delay options are covered by tests of
// their own.
TEST(RunnerOptionsTest, ReadsEveryOption) {
    const auto result = RunnerOptions::parse({"--headless",   "--frames",   "120",
                                              "--seed",       "7",          "--epoch",
                                              "1000",         "--data-dir", "/d",
                                              "--assets",     "/a",         "--lang",
                                              "ja",           "--app-lang", "中文 (中国)",
                                              "--frame-size", "768x1024",   "--start",
                                              "game",         "--stage",    "5",
                                              "--script",     "-",          "--trace",
                                              "t.jsonl",      "--autoplay", "--exit-on-result",
                                              "--screenshot", "s.png",      "--settings",
                                              "s.json",       "--service",  "http://127.0.0.1:1"},
                                             true);
    ASSERT_TRUE(result.options) << result.error;
    const RunnerOptions& o = *result.options;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.seed, 7);
    EXPECT_EQ(o.epoch, 1000);
    EXPECT_EQ(o.dataDir, "/d");
    EXPECT_EQ(o.assetsDir, "/a");
    EXPECT_EQ(o.lang, "ja");
    EXPECT_EQ(o.appLang, "中文 (中国)");
    EXPECT_EQ(o.frameWidth, 768);
    EXPECT_EQ(o.frameHeight, 1024);
    EXPECT_EQ(o.start, "game");
    EXPECT_EQ(o.stage, 5);
    EXPECT_EQ(o.scriptPath, "-");
    EXPECT_EQ(o.tracePath, "t.jsonl");
    EXPECT_TRUE(o.autoplay);
    EXPECT_TRUE(o.exitOnResult);
    EXPECT_EQ(o.screenshotPath, "s.png");
    EXPECT_EQ(o.settingsPath, "s.json");
    EXPECT_EQ(o.serviceUrl, "http://127.0.0.1:1");
}

// The options of the synopsis and of the document's table of options are
// the same: none missing from the document, none documented that is not there.
TEST(RunnerOptionsTest, TheDocumentListsEveryOptionAndNoOther) {
    std::ifstream in(std::string(TELLUMBO_SOURCE_DIR) + "/docs/runner.md");
    // Stops here if the document cannot be opened; otherwise the failure would show up as a list
    // of undocumented options.
    ASSERT_TRUE(in);
    std::set<std::string> documented;
    // Takes the name from a table row that starts with a bar, a space and a backtick, and ends it
    // at the first character that is neither a lower-case letter nor a dash: a row opening with
    // `--frames N` gives "--frames". An option with a digit or capital in its name would be cut
    // short, here and in the synopsis pattern.
    const std::regex row(R"(^\| `(--[a-z-]+))");
    for (std::string line; std::getline(in, line);)
        if (std::smatch m; std::regex_search(line, m, row))
            documented.insert(m[1]);
    std::set<std::string> synopsis;
    // Kept in a named string because the regex iterators below point into it and need it alive for
    // the whole loop.
    const std::string usage = RunnerOptions::usage();
    // Finds options written right after an opening bracket, so "[--seed N]" gives "--seed".
    const std::regex option(R"(\[(--[a-z-]+))");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it)
        synopsis.insert((*it)[1]);
    // Added by hand, so the document's table must have a row for --help even if the synopsis does
    // not show it in brackets.
    synopsis.insert("--help");
    // Guards the comparison below: if the bracket style of the usage text changed and the pattern
    // matched nothing, only --help would be left and this would fail with the text printed.
    EXPECT_GT(synopsis.size(), 15u) << usage;
    EXPECT_EQ(documented, synopsis);
}

TEST(RunnerOptionsTest, HeadlessFollowsTheDisplayByDefault) {
    // The second argument alone decides here: no display gives a headless run, a display gives a
    // window.
    EXPECT_TRUE(RunnerOptions::parse({}, false).options->headless);
    EXPECT_FALSE(RunnerOptions::parse({}, true).options->headless);
    const auto defaults = RunnerOptions::parse({}, true).options;
    EXPECT_EQ(defaults->start, "splash");
    EXPECT_EQ(defaults->frameWidth, 640);
    EXPECT_EQ(defaults->frameHeight, 960);
    // Unset, not an empty text, so a caller can tell that no app language was named.
    EXPECT_FALSE(defaults->appLang);
    EXPECT_FALSE(defaults->netDelay) << "completions arrive as transfers end";
}

TEST(RunnerOptionsTest, NetDelayCountsFramesFromZero) {
    // Zero is a valid delay, the lowest one; the table above refuses "-1".
    EXPECT_EQ(RunnerOptions::parse({"--net-delay", "0"}, false).options->netDelay, 0);
    EXPECT_EQ(RunnerOptions::parse({"--net-delay", "3"}, true).options->netDelay, 3)
        << "a window run keeps it too";
}

} // namespace
