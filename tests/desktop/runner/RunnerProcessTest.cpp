// The runner as a whole process: exit statuses, messages, and the trace.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/desktop/RunnerProcess.hpp"

namespace {

using RunnerProcessTest = runner_test::RunnerProcessFixture;
using runner_test::Outcome;

TEST_F(RunnerProcessTest, BadOptionsExitTwoNamingTheOption) {
    const Outcome o = run({"--frames", "soon"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("--frames"), std::string::npos) << o.err;
    EXPECT_TRUE(o.out.empty());
}

// What the options name is checked before the run starts: nothing is
// played or traced, and the message says which option is wrong.
TEST_F(RunnerProcessTest, OptionsTheRunCannotUseExitTwoBeforeItStarts) {
    std::ofstream(m_dir / "a-file") << "not a directory";
    struct Row {
        std::vector<std::string> args;
        std::string message;
        const char* reason;
    };
    const Row rows[] = {
        {{"--assets", (m_dir / "no-such-dir").string()},
         "--assets: not a directory",
         "a mistyped resource root would play on with placeholders only"},
        {{"--assets", (m_dir / "a-file").string()},
         "--assets: not a directory",
         "a file is no resource root"},
        {{"--lang", "--frames", "5"},
         "--lang needs a value, not the option '--frames'",
         "the next option is no language"},
        {{"--frames", "--headless"},
         "--frames needs a value, not the option '--headless'",
         "named as missing, not as a bad number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        std::vector<std::string> args = row.args;
        args.insert(args.end(), {"--headless", "--trace", "-"});
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("tellumbo: " + row.message), std::string::npos) << o.err;
        EXPECT_TRUE(o.out.empty()) << "no trace: the run never started";
    }
}

// The game plays stage 1 for a stage it does not have; the player, who asked
// for another, is told so on standard error.
TEST_F(RunnerProcessTest, AStageOutsideTheGameIsToldAndStageOneIsPlayed) {
    for (const char* stage : {"0", "81"}) {
        SCOPED_TRACE(stage);
        const Outcome o = run({"--headless", "--start", "game", "--stage", stage, "--frames", "6",
                               "--trace", "-", "--script", "-"},
                              "5 dump\n", (m_dir / stage).string());
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find(std::string("tellumbo: --stage ") + stage +
                             " is not a stage (1 … 80): the game plays stage 1"),
                  std::string::npos)
            << o.err;
        bool dumped = false;
        for (const auto& e : lines(o.out))
            if (e["event"] == "state") {
                dumped = true;
                EXPECT_EQ(e["stage"], 1) << e;
            }
        EXPECT_TRUE(dumped);
    }
    const Outcome inRange =
        run({"--headless", "--start", "title", "--stage", "80", "--frames", "1"});
    ASSERT_EQ(inRange.status, 0) << inRange.err;
    EXPECT_EQ(inRange.err.find("--stage"), std::string::npos) << inRange.err;
}

TEST_F(RunnerProcessTest, HelpListsTheScriptAndTheTraceAndNamesTheDocument) {
    const Outcome o = run({"--help"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.err.empty()) << o.err;
    EXPECT_EQ(o.out.rfind("usage: tellumbo", 0), 0u) << o.out;
    for (const char* word :
         {"down",       "move",       "up",     "tap",        "swipe", "back",
          "background", "foreground", "dump",   "screenshot", "quit",  "bottom left",
          "scene",      "sound",      "log",    "store",      "host",  "http",
          "http-done",  "ads",        "result", "state",      "end",   "docs/runner.md"})
        EXPECT_NE(o.out.find(word), std::string::npos) << word;
}

// The README's example of two taps: on stage 1, seed 1, tapping cell (2, 0)
// and then its neighbour (3, 0) swaps them, which makes a line of 0s in
// column 3. Taps at the cells' centres, as the documents give them.
TEST_F(RunnerProcessTest, TwoTapsOnNeighbouringGemsSwapThem) {
    const Outcome o = run({"--headless", "--start", "game", "--seed", "1", "--script", "-",
                           "--trace", "-", "--frames", "141"},
                          "10 tap 320 155\n60 tap 320 40\n100 dump\n100 tap 200 137\n"
                          "110 tap 280 137\n140 dump\n");
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<nlohmann::json> states;
    for (const auto& e : lines(o.out))
        if (e["event"] == "state")
            states.push_back(e);
    ASSERT_EQ(states.size(), 2u);
    const auto cell = [](const nlohmann::json& state, int i, int j) {
        return state["board"][7 - j].get<std::string>()[static_cast<std::size_t>(i)];
    };
    ASSERT_EQ(cell(states[0], 2, 0), '0') << states[0];
    ASSERT_EQ(cell(states[0], 3, 0), '4') << states[0];
    EXPECT_EQ(cell(states[1], 2, 0), '4') << "the 4 moved left: " << states[1];
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(cell(states[1], 3, j), '*') << "the 0 that moved right breaks its line, j " << j;
}

TEST_F(RunnerProcessTest, BadScriptExitsTwoNamingTheLine) {
    const Outcome o = run({"--headless", "--script", "-"}, "0 dump\n1 tap 3\n");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("line 2"), std::string::npos) << o.err;
}

TEST_F(RunnerProcessTest, TraceIsJsonLinesEndingInEndAndIdenticalTwice) {
    const std::vector<std::string> args = {"--headless", "--frames", "120",     "--seed", "1",
                                           "--epoch",    "1000",     "--trace", "-"};
    const std::filesystem::path a = m_dir / "a", b = m_dir / "b";
    const Outcome first = run(args, "", a.string());
    const Outcome second = run(args, "", b.string());
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    const auto events = lines(first.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "end");
    EXPECT_EQ(events.back()["frames"], 120);
    for (const auto& e : events) {
        EXPECT_TRUE(e.contains("frame"));
        EXPECT_TRUE(e.contains("event"));
    }
}

TEST_F(RunnerProcessTest, QuitEndsTheRunAtItsFrame) {
    const Outcome o = run({"--headless", "--trace", "-", "--script", "-"}, "30 dump\n40 quit\n");
    ASSERT_EQ(o.status, 0) << o.err;
    const auto events = lines(o.out);
    EXPECT_EQ(events.back()["frames"], 40);
    bool dumped = false;
    for (const auto& e : events)
        dumped |= e["event"] == "state" && e["frame"] == 30;
    EXPECT_TRUE(dumped);
}

TEST_F(RunnerProcessTest, HeadlessRunEndsSixtySecondsAfterTheLastCommand) {
    const Outcome o =
        run({"--headless", "--start", "title", "--trace", "-", "--script", "-"}, "100 dump\n");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(lines(o.out).back()["frames"], 100 + 1 + 3600);
}

TEST_F(RunnerProcessTest, AutoplayPlaysAStageToItsResult) {
    const Outcome o = run({"--headless", "--start", "game", "--stage", "1", "--seed", "3",
                           "--epoch", "0", "--autoplay", "--exit-on-result", "--trace", "-"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto events = lines(o.out);
    const nlohmann::json* result = nullptr;
    for (const auto& e : events)
        if (e["event"] == "result")
            result = &e;
    ASSERT_NE(result, nullptr) << "no result event";
    EXPECT_TRUE((*result)["outcome"] == "clear" || (*result)["outcome"] == "timeup");
    EXPECT_EQ((*result)["stage"], 1);
    EXPECT_EQ(events.back()["event"], "end");
}

// Two fingers scripted as a phone reports them: each lands on its own line,
// and the moves of one frame travel together, so the map zooms as a pinch
// would. Fingers spreading apart zoom in, closing zoom out, always within
// the map's limits; the `state` event shows the zoom and the layer's place.
TEST_F(RunnerProcessTest, ScriptedPinchZoomsTheMapInAndOut) {
    struct Row {
        const char* reason;
        int startGap; // half the distance between the fingers, on each axis
        int step;     // change of that half-gap per frame
        bool zoomsIn;
        bool reachesLimit;
    };
    const Row rows[] = {
        {"fingers spreading apart", 40, 20, true, false},
        {"fingers closing", 240, -20, false, false},
        {"a long spread stops at the upper limit", 40, 60, true, true},
        {"a long close stops at the lower limit", 300, -35, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        std::ostringstream script;
        script << "5 dump\n";
        script << "10 down 1 " << 320 - row.startGap << ' ' << 480 - row.startGap << '\n';
        script << "10 down 2 " << 320 + row.startGap << ' ' << 480 + row.startGap << '\n';
        for (int k = 1; k <= 8; ++k) {
            const int gap = row.startGap + k * row.step;
            script << 10 + k << " move 1 " << 320 - gap << ' ' << 480 - gap << '\n';
            script << 10 + k << " move 2 " << 320 + gap << ' ' << 480 + gap << '\n';
        }
        script << "20 dump\n21 up 1 0 0\n21 up 2 0 0\n60 dump\n";
        const Outcome o =
            run({"--headless", "--start", "map", "--frames", "70", "--trace", "-", "--script", "-"},
                script.str(), (m_dir / row.reason).string());
        ASSERT_EQ(o.status, 0) << o.err;
        std::vector<nlohmann::json> states;
        for (const auto& e : lines(o.out))
            if (e["event"] == "state")
                states.push_back(e);
        ASSERT_EQ(states.size(), 3u) << o.out;
        for (const auto& state : states) {
            ASSERT_TRUE(state.contains("zoom") && state.contains("offset")) << state;
            EXPECT_GE(state["zoom"].get<double>(), 0.8);
            EXPECT_LE(state["zoom"].get<double>(), 1.5);
        }
        EXPECT_DOUBLE_EQ(states[0]["zoom"].get<double>(), 1.0);
        const double pinched = states[1]["zoom"].get<double>();
        if (row.zoomsIn) {
            EXPECT_GT(pinched, 1.05) << states[1];
        } else {
            EXPECT_LT(pinched, 0.95) << states[1];
        }
        if (row.reachesLimit) {
            EXPECT_FLOAT_EQ(static_cast<float>(pinched), row.zoomsIn ? 1.5f : 0.8f);
        }
        EXPECT_DOUBLE_EQ(states[2]["zoom"].get<double>(), pinched) << "the zoom stays on";
        // Lifting the fingers glides the map back to the current stage.
        EXPECT_NE(states[2]["offset"], states[1]["offset"]);
    }
}

// A run with placeholder art tells the terminal once how much is missing;
// the names stay in the log, which headless is the trace.
TEST_F(RunnerProcessTest, MissingArtIsOneTerminalLineAndEveryNameInTheTrace) {
    const Outcome o = run({"--headless", "--start", "game", "--stage", "38", "--seed", "3",
                           "--frames", "400", "--autoplay", "--trace", "-"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err.find("missing"), std::string::npos) << o.err;
    std::size_t summaries = 0;
    for (std::size_t at = o.err.find("drawn as placeholders"); at != std::string::npos;
         at = o.err.find("drawn as placeholders", at + 1))
        ++summaries;
    EXPECT_EQ(summaries, 1u) << o.err;
    EXPECT_NE(o.err.find("/hd/"), std::string::npos) << "says where real ones go: " << o.err;
    std::size_t named = 0;
    for (const auto& e : lines(o.out))
        if (e["event"] == "log" && e["text"].get<std::string>().rfind("missing ", 0) == 0)
            ++named;
    EXPECT_GT(named, 50u);
}

// SDL and its image and font libraries come with the module beside the
// program, loaded for the first picture. A copy of the program without it
// plays headless as ever; the picture fails, with one line naming the module.
TEST_F(RunnerProcessTest, WithoutItsDrawingModuleARunPlaysAndAPictureFailsWithOneLine) {
    const auto alone = m_dir / "alone";
    std::filesystem::create_directories(alone);
    std::filesystem::copy_file(TELLUMBO_BINARY, alone / "tellumbo");
    m_program = (alone / "tellumbo").string();
    const std::vector<std::string> args = {"--headless", "--start", "title", "--seed",
                                           "1",          "--epoch", "0",     "--frames",
                                           "30",         "--trace", "-"};
    const Outcome plain = run(args);
    EXPECT_EQ(plain.status, 0) << plain.err;

    auto withPicture = args;
    const auto picture = m_dir / "title.png";
    withPicture.insert(withPicture.end(), {"--screenshot", picture.string()});
    const Outcome pictured = run(withPicture);
    EXPECT_EQ(pictured.status, 1) << pictured.err;
    EXPECT_FALSE(std::filesystem::exists(picture));
    std::size_t told = 0;
    for (const auto& e : lines(pictured.out))
        if (e["event"] == "log" &&
            e["text"].get<std::string>().find("tellumbo-sdl.so") != std::string::npos)
            ++told;
    EXPECT_EQ(told, 1u) << pictured.out;
}

} // namespace
