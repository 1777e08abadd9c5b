// The recording's header and its script lines: what a run writes reads back
// as the same settings and steps, and a file that is not a recording, or
// names a setting a recording may not carry, is refused with its line.
#include <gtest/gtest.h>

#include <cstring>

#include "desktop/runner/BuildVersion.hpp"
#include "desktop/runner/Recording.hpp"

namespace {

using Row = engine::KeyValueFile::Row;

Row storeRow(std::string key, std::string type, std::string text, bool asInteger = false) {
    Row row;
    row.key = std::move(key);
    row.value.type = std::move(type);
    row.value.text = text;
    if (asInteger) {
        row.value.integer = std::stoll(text);
        row.value.storedAsInteger = true;
    }
    return row;
}

TEST(RecordingTest, HeaderReadsBackAsTheSettingsItWasWrittenFrom) {
    RunnerOptions o;
    o.seed = -3;
    o.epoch = 1'700'000'000;
    o.frameWidth = 720;
    o.frameHeight = 1280;
    o.lang = "ja";
    o.appLang = "中文 (中国) \"quoted\"\nsecond line";
    o.start = "game";
    o.stage = 38;
    o.autoplay = true;
    o.bot = "planner";
    o.netDelay = 4;
    o.exitOnResult = true;
    // None of these may reach a recording: they write files or name a service.
    o.tracePath = "/tmp/trace";
    o.screenshotPath = "/tmp/shot.png";
    o.settingsPath = "/tmp/settings.json";
    o.serviceUrl = "http://127.0.0.1:8765";
    const std::vector<Row> store = {storeRow("KEY_SELECTED_STAGE", "integer", "38", true),
                                    storeRow("PROGRESS", "text", "a b\tc \"d\""),
                                    storeRow("HELP", "boolean", "true")};
    const std::string header = Recording::headerText(o, store, true);
    EXPECT_EQ(header.find("/tmp/"), std::string::npos) << header;
    EXPECT_EQ(header.find("8765"), std::string::npos) << header;

    const auto parsed = Recording::parseText(header + "10 back\n");
    ASSERT_TRUE(parsed.recording) << parsed.error;
    const Recording& r = *parsed.recording;
    EXPECT_EQ(r.version(), BuildVersion::text());
    EXPECT_TRUE(r.usedService());
    const std::vector<std::string> expected = {
        "--seed",   "-3",      "--epoch",     "1700000000", "--frame-size",
        "720x1280", "--lang",  "ja",          "--app-lang", *o.appLang,
        "--start",  "game",    "--stage",     "38",         "--autoplay",
        "--bot",    "planner", "--net-delay", "4",          "--exit-on-result"};
    EXPECT_EQ(r.arguments(), expected);
    ASSERT_EQ(r.store().size(), store.size());
    for (std::size_t k = 0; k < store.size(); ++k) {
        SCOPED_TRACE(store[k].key);
        EXPECT_EQ(r.store()[k].key, store[k].key);
        EXPECT_EQ(r.store()[k].value.type, store[k].value.type);
        EXPECT_EQ(r.store()[k].value.text, store[k].value.text);
        EXPECT_EQ(r.store()[k].value.storedAsInteger, store[k].value.storedAsInteger);
        EXPECT_EQ(r.store()[k].value.integer, store[k].value.integer);
    }
    ASSERT_EQ(r.script().steps().size(), 1u);
    EXPECT_EQ(r.script().steps()[0].op, Script::Op::Back);

    // The settings are those the command line takes.
    const auto options = RunnerOptions::parse(r.arguments(), false);
    ASSERT_TRUE(options.options) << options.error;
    EXPECT_EQ(options.options->appLang, o.appLang);
    EXPECT_EQ(options.options->bot, "planner");
}

// Every step a run records comes back from its line exactly: coordinates
// keep every bit of their float.
TEST(RecordingTest, StepLinesParseBackToTheSameSteps) {
    const Script::Step steps[] = {
        {5, Script::Op::Down, 0, {0.1f, 959.99994f}, {}, 0},
        {5, Script::Op::Move, 3, {-1.17549435e-38f, 3.40282347e+38f}, {}, 0},
        {6, Script::Op::Up, 9, {-0.0f, 1.0e-7f}, {}, 0},
        {7, Script::Op::Cancel, 1, {639.5f, 0.333333343f}, {}, 0},
        {8, Script::Op::Back, 0, {}, {}, 0},
        {9, Script::Op::Background, 0, {}, {}, 0},
        {9, Script::Op::Foreground, 0, {}, {}, 0},
        {10, Script::Op::Dump, 0, {}, {}, 0},
        {9223372036854775807u, Script::Op::Quit, 0, {}, {}, 0},
    };
    std::string text;
    for (const Script::Step& step : steps) {
        const auto line = Script::lineOf(step);
        ASSERT_TRUE(line);
        text += *line + '\n';
    }
    const auto parsed = Script::parseText(text);
    ASSERT_TRUE(parsed.script) << parsed.error << text;
    ASSERT_EQ(parsed.script->steps().size(), std::size(steps));
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE(text);
        const Script::Step& got = parsed.script->steps()[k];
        EXPECT_EQ(got.frame, steps[k].frame);
        EXPECT_EQ(got.op, steps[k].op);
        EXPECT_EQ(got.finger, steps[k].finger);
        EXPECT_EQ(std::memcmp(&got.point.x, &steps[k].point.x, sizeof(float)), 0) << k;
        EXPECT_EQ(std::memcmp(&got.point.y, &steps[k].point.y, sizeof(float)), 0) << k;
    }
    EXPECT_FALSE(Script::lineOf({1, Script::Op::Screenshot, 0, {}, "/etc/passwd", 0}));
}

struct Refused {
    const char* reason;
    std::string text;
    const char* mentions;
};

class RecordingRefusedTest : public testing::TestWithParam<Refused> {};

TEST_P(RecordingRefusedTest, IsRefusedNamingWhy) {
    const Refused& row = GetParam();
    const auto parsed = Recording::parseText(row.text);
    EXPECT_FALSE(parsed.recording);
    EXPECT_NE(parsed.error.find(row.mentions), std::string::npos) << parsed.error;
}

const std::string kHead = std::string(Recording::kFormatLine) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingRefusedTest,
    testing::Values(
        Refused{"empty", "", "not a tellumbo recording"},
        Refused{"a script, not a recording", "10 tap 1 1\n", "not a tellumbo recording"},
        Refused{"a later format", "#@ tellumbo-recording 2\n", "not a tellumbo recording"},
        Refused{"a switch given a number", kHead + "#@ autoplay 1\n", "needs true or false"},
        Refused{"a setting without a value", kHead + "#@ seed\n", "'seed' needs a value"},
        Refused{"a number in quotes", kHead + "#@ seed \"5\"\n", "'seed' needs a whole number"},
        Refused{"a text without quotes", kHead + "#@ start title\n", "'start' needs a value"},
        Refused{"garbled JSON", kHead + "#@ lang \"en\n", "'lang' needs a value"},
        Refused{"a setting twice", kHead + "#@ seed 1\n#@ seed 2\n", "'seed' given twice"},
        Refused{"a store row of the wrong shape", kHead + "#@ store [\"K\",\"text\"]\n",
                "[key, type, value]"},
        Refused{"a store row of an unknown type", kHead + "#@ store [\"K\",\"blob\",\"x\"]\n",
                "unknown type"},
        Refused{"a store number past long long",
                kHead + "#@ store [\"K\",\"integer\",18446744073709551615]\n", "out of range"},
        Refused{"a store value that is an object", kHead + "#@ store [\"K\",\"text\",{}]\n",
                "a text or a whole number"},
        Refused{"a screenshot, whose file the recording would choose",
                kHead + "10 screenshot /tmp/x.png\n", "takes no 'screenshot'"},
        Refused{"a bad script line", kHead + "10 tap 1\n", "script line 2"}),
    [](const testing::TestParamInfo<Refused>& info) {
        return "Case" + std::to_string(info.index);
    });

// A newer program's setting is left out with a word, not refused, so that
// a recording plays on another version (which says it may differ).
TEST(RecordingTest, UnknownSettingsAreLeftOutWithANotice) {
    // Nor does a name of an option that writes a file become one.
    const auto parsed = Recording::parseText(kHead + "#@ gravity 9.81\n#@ seed 4\n" +
                                             "#@ trace \"/tmp/x\"\n#@ data-dir \"/\"\n5 back\n");
    ASSERT_TRUE(parsed.recording) << parsed.error;
    ASSERT_EQ(parsed.notices.size(), 3u);
    EXPECT_NE(parsed.notices[0].find("'gravity'"), std::string::npos);
    EXPECT_EQ(parsed.recording->arguments(), (std::vector<std::string>{"--seed", "4"}));
}

} // namespace
