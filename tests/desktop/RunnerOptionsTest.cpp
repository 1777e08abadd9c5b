/*
 * Passes argument lists, without a program name, to RunnerOptions::parse and checks the result,
 * which carries either the options or an error text. The second argument tells whether a display
 * is present and decides headless mode when no flag does. A table covers refused input, one test
 * gives a full command line, and the last one pins the defaults.
 */
#include <gtest/gtest.h>

#include "desktop/RunnerOptions.hpp"

namespace {

struct BadOptionCase {
    std::vector<std::string> args;
    std::string mentions; // the message must name this
    const char* reason;
};

class RunnerOptionsBadTest : public testing::TestWithParam<BadOptionCase> {};

// A refusal leaves the options unset and puts the option's name in the error text. The assertion
// on the options comes first, so a list that is wrongly accepted ends the case before its error
// text is searched.
TEST_P(RunnerOptionsBadTest, NamesTheOption) {
    const auto& c = GetParam();
    SCOPED_TRACE(c.reason);
    const auto result = RunnerOptions::parse(c.args, false);
    ASSERT_FALSE(result.options);
    EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
}

// Each row has a single fault. "12x" begins with a valid number, so the whole text has to be
// consumed; 99999999999 is above 2147483647 and must be refused, not wrapped; "0x960" means width
// 0 and height 960, not a hexadecimal number. An empty value, as for --data-dir, is a different
// case from a value missing at the end.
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
                    BadOptionCase{{"--start", "credits"}, "--start", "unknown scene"},
                    BadOptionCase{{"--data-dir", ""}, "--data-dir", "empty directory"},
                    BadOptionCase{{"--service", "ftp://x"}, "--service", "not http"},
                    BadOptionCase{{"--fast"}, "--fast", "unknown option"}));

TEST(RunnerOptionsTest, ReadsEveryOption) {
    // The display is given as present, so headless can only come from the flag. The start scene
    // and frame size differ from the defaults, so an ignored option shows up, and the lone "-"
    // after --script has to be read as its value.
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
    // Has to be an assertion that stops the test, since the next line dereferences the options.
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

TEST(RunnerOptionsTest, HeadlessFollowsTheDisplayByDefault) {
    EXPECT_TRUE(RunnerOptions::parse({}, false).options->headless);
    EXPECT_FALSE(RunnerOptions::parse({}, true).options->headless);
    const auto defaults = RunnerOptions::parse({}, true).options;
    EXPECT_EQ(defaults->start, "splash");
    EXPECT_EQ(defaults->frameWidth, 640);
    EXPECT_EQ(defaults->frameHeight, 960);
    // The language stays unset, which callers can tell apart from one given on the command line.
    EXPECT_FALSE(defaults->appLang);
}

} // namespace
