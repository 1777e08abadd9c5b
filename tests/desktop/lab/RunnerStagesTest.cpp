// Whole attempts by the built-in player: every stage ends in the result the
// table below holds, with its progress saved, played by the real runner in
// this process as the level lab plays it; one stage and a default run from
// the splash through the real binary, so that the whole process stays tried.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/lab/LabAttempt.hpp"
#include "tests/desktop/RunnerProcess.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TraceCapture.hpp"
#include "tests/support/TraceRecorder.hpp"
#include "tests/support/runner/MapProbe.hpp"

namespace {

using nlohmann::json;
using runner_test::Outcome;

// How an attempt of
//   tellumbo --headless --start game --stage N --seed 1 --epoch 0 --autoplay --exit-on-result
// ends: the trace's result event and the frame it came in. A change that
// plays differently shows here first; where it is meant to, the failure
// gives the row to paste in its place.
struct StageRow {
    int stage;
    const char* outcome;
    int score;
    int timeLeft;
    int stars;
    std::uint64_t frame;
};

// clang-format off
constexpr StageRow kStages[] = {
    {1, "clear", 510, 289, 3, 611},
    {2, "clear", 980, 280, 3, 1175},
    {3, "clear", 890, 284, 3, 990},
    {4, "clear", 5040, 238, 3, 3698},
    {5, "clear", 1430, 280, 3, 1213},
    {6, "clear", 7600, 263, 3, 2197},
    {7, "clear", 680, 285, 3, 927},
    {8, "clear", 7470, 245, 3, 3303},
    {9, "clear", 1850, 261, 3, 2334},
    {10, "clear", 9940, 248, 3, 3125},
    {11, "clear", 7200, 216, 3, 5363},
    {12, "clear", 6420, 250, 3, 2997},
    {13, "clear", 1670, 270, 3, 1793},
    {14, "clear", 12610, 239, 3, 3668},
    {15, "clear", 2970, 254, 3, 3072},
    {16, "clear", 22940, 236, 3, 4438},
    {17, "clear", 24430, 212, 3, 5903},
    {18, "clear", 9120, 136, 1, 11338},
    {19, "clear", 2020, 257, 3, 2885},
    {20, "clear", 6320, 240, 3, 3919},
    {21, "clear", 8890, 228, 3, 4317},
    {22, "clear", 19290, 115, 1, 12934},
    {23, "clear", 3700, 259, 3, 2450},
    {24, "clear", 5920, 226, 3, 4473},
    {25, "clear", 6200, 243, 3, 3716},
    {26, "clear", 3860, 253, 3, 2804},
    {27, "clear", 9690, 156, 2, 9548},
    {28, "clear", 2980, 244, 3, 3387},
    {29, "clear", 13330, 100, 1, 14724},
    {30, "clear", 3970, 263, 3, 2223},
    {31, "clear", 28340, 181, 2, 8615},
    {32, "clear", 8080, 183, 2, 7309},
    {33, "clear", 8350, 218, 3, 5834},
    {34, "clear", 5170, 197, 2, 7090},
    {35, "clear", 19970, 212, 3, 6213},
    {36, "clear", 35610, 38, 1, 19031},
    {37, "clear", 5480, 222, 3, 4693},
    {38, "clear", 9450, 189, 2, 7582},
    {39, "clear", 5450, 239, 3, 3646},
    {40, "clear", 7340, 230, 3, 4517},
    {41, "clear", 8890, 228, 3, 4317},
    {42, "clear", 4220, 174, 2, 8738},
    {43, "clear", 2940, 174, 2, 8188},
    {44, "clear", 9480, 137, 1, 11298},
    {45, "clear", 6600, 212, 3, 6192},
    {46, "clear", 8050, 201, 2, 6826},
    {47, "clear", 19450, 62, 1, 16703},
    {48, "clear", 3900, 239, 3, 4237},
    {49, "timeup", 20330, 0, 0, 21762},
    {50, "clear", 23840, 75, 1, 14696},
    {51, "clear", 21800, 66, 1, 16726},
    {52, "clear", 11530, 94, 1, 13885},
    {53, "clear", 22320, 140, 1, 10790},
    {54, "clear", 7120, 223, 3, 5225},
    {55, "clear", 21550, 14, 1, 19844},
    {56, "clear", 10700, 183, 2, 7009},
    {57, "clear", 5980, 145, 1, 10507},
    {58, "clear", 5580, 213, 3, 5816},
    {59, "clear", 12560, 2, 1, 20910},
    {60, "timeup", 17300, 0, 0, 20553},
    {61, "clear", 7280, 130, 1, 11420},
    {62, "clear", 5980, 182, 2, 7954},
    {63, "clear", 13830, 77, 1, 16103},
    {64, "clear", 8400, 200, 2, 6019},
    {65, "clear", 3850, 237, 3, 3800},
    {66, "clear", 25020, 1, 1, 21525},
    {67, "clear", 14240, 104, 1, 13574},
    {68, "clear", 6330, 209, 2, 5766},
    {69, "timeup", 10650, 0, 0, 20853},
    {70, "clear", 16520, 32, 1, 19064},
    {71, "timeup", 17060, 0, 0, 21759},
    {72, "clear", 23020, 50, 1, 17986},
    {73, "clear", 9190, 60, 1, 16493},
    {74, "clear", 2430, 248, 3, 3120},
    {75, "clear", 10060, 153, 2, 9753},
    {76, "timeup", 11850, 0, 0, 20891},
    {77, "timeup", 18260, 0, 0, 21754},
    {78, "timeup", 20150, 0, 0, 21766},
    {79, "clear", 3710, 253, 3, 2839},
    {80, "timeup", 17680, 0, 0, 21808},
};
// clang-format on

std::string rowText(const StageRow& row) {
    std::ostringstream text;
    text << "{" << row.stage << ", \"" << row.outcome << "\", " << row.score << ", " << row.timeLeft
         << ", " << row.stars << ", " << row.frame << "},";
    return text.str();
}

// What a trace tells of the attempt: its result as a row (the outcome apart,
// the row's is null), and the keys saved.
struct Played {
    std::string outcome;
    StageRow row{};
    std::set<std::string> stored;
};

Played fromTrace(int stage, const std::vector<json>& events) {
    Played played;
    played.row.stage = stage;
    for (const json& e : events) {
        if (e["event"] == "store")
            played.stored.insert(e["key"].get<std::string>());
        if (e["event"] != "result")
            continue;
        EXPECT_TRUE(played.outcome.empty()) << "a second result";
        EXPECT_EQ(e["stage"], stage);
        played.outcome = e["outcome"].get<std::string>();
        played.row = {stage,
                      nullptr,
                      e["score"].get<int>(),
                      e["timeLeft"].get<int>(),
                      e["stars"].get<int>(),
                      e["frame"].get<std::uint64_t>()};
    }
    return played;
}

// The result is the row's, and the result screen saved what it saves.
void expectAsInTheTable(const StageRow& want, const Played& got) {
    ASSERT_FALSE(got.outcome.empty()) << "stage " << want.stage << " ended without a result";
    StageRow row = got.row;
    row.outcome = got.outcome.c_str();
    if (got.outcome != want.outcome || row.score != want.score || row.timeLeft != want.timeLeft ||
        row.stars != want.stars || row.frame != want.frame)
        ADD_FAILURE() << "stage " << want.stage << " no longer ends as its row says:\n    "
                      << rowText(want) << "\nit ends so now (the row, if that is meant):\n    "
                      << rowText(row);
    const std::string n = std::to_string(want.stage);
    EXPECT_TRUE(got.stored.count("KEY_STAGE_SCORE" + n));
    EXPECT_TRUE(got.stored.count("KEY_GAME_PLAY_TIME"));
    if (got.outcome == "clear") {
        EXPECT_GE(row.stars, 1);
        EXPECT_TRUE(got.stored.count("KEY_GAME_TIME_REMAINING"));
        EXPECT_TRUE(got.stored.count("KEY_STAGE_STATUS" + n));
        EXPECT_TRUE(got.stored.count("KEY_GAME_STARS_GOT" + n));
    } else {
        EXPECT_EQ(got.outcome, "timeup");
        EXPECT_EQ(row.stars, 0);
        EXPECT_EQ(row.timeLeft, 0);
    }
}

// The attempt as the level lab plays it, with the trace on.
void playInProcess(const StageRow& want) {
    SCOPED_TRACE("stage " + std::to_string(want.stage));
    const testsupport::TempDir data;
    const testsupport::LogCapture quiet;
    const testsupport::TraceCapture trace;
    LabAttempt attempt(data.path());
    const LabAttempt::Result lab = attempt.play({want.stage, 1, "classic"});
    const Played got = fromTrace(want.stage, testsupport::TraceRecorder::parseLines(trace.lines()));
    expectAsInTheTable(want, got);
    // The lab reads the same result off the screens.
    EXPECT_EQ(lab.outcome, got.outcome);
    EXPECT_EQ(lab.score, got.row.score);
    EXPECT_EQ(lab.timeLeft, got.row.timeLeft);
    EXPECT_EQ(lab.stars, got.row.stars);
    EXPECT_EQ(lab.frames, got.row.frame + 1) << "the run ends in the frame of its result";
}

// Ten stages a test: a test program's start costs more than a stage.
constexpr std::size_t kChunk = 10;

class RunnerStageTest : public testing::TestWithParam<std::size_t> {};

TEST_P(RunnerStageTest, AutoplayEndsInTheTablesResultWithProgressSaved) {
    const std::size_t first = GetParam();
    for (std::size_t k = first; k < first + kChunk && k < std::size(kStages); ++k)
        playInProcess(kStages[k]);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, RunnerStageTest,
                         testing::Range<std::size_t>(0, std::size(kStages), kChunk),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             const std::size_t last =
                                 std::min(info.param + kChunk, std::size(kStages)) - 1;
                             return "Stages" + std::to_string(kStages[info.param].stage) + "To" +
                                    std::to_string(kStages[last].stage);
                         });

using RunnerStageProcessTest = runner_test::RunnerProcessFixture;

// The same attempt as a process of its own, which ends after its result.
TEST_F(RunnerStageProcessTest, AutoplayEndsInTheTablesResultWithProgressSaved) {
    const StageRow& want = kStages[0];
    const Outcome o =
        run({"--headless", "--start", "game", "--stage", std::to_string(want.stage), "--seed", "1",
             "--epoch", "0", "--autoplay", "--exit-on-result", "--trace", "-"});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto events = lines(o.out);
    expectAsInTheTable(want, fromTrace(want.stage, events));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["event"], "end");
    EXPECT_EQ(events.back()["frames"], want.frame + 1);
}

using RunnerFlowProcessTest = runner_test::RunnerProcessFixture;

TEST_F(RunnerFlowProcessTest, SplashTitleMapAndGameByScriptedTaps) {
    const testsupport::MapProbe p = testsupport::MapProbe::of(m_dir / "data", m_dir / "probe");
    ASSERT_EQ(p.stage, 1) << "a fresh map opens on the first stage";
    std::ostringstream script;
    // The title arrives after the splash's 3 seconds and its fade.
    script << "230 tap " << p.start.x << ' ' << p.start.y << '\n'
           << "300 tap " << p.marker.x << ' ' << p.marker.y << '\n'
           << "400 dump\n";
    const Outcome o = run({"--headless", "--seed", "1", "--epoch", "0", "--frames", "420",
                           "--trace", "-", "--script", "-"},
                          script.str());
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> scenes;
    std::string dumped;
    for (const auto& e : lines(o.out)) {
        if (e["event"] == "scene")
            scenes.push_back(e["name"]);
        if (e["event"] == "state")
            dumped = e["scene"];
    }
    const std::vector<std::string> expected = {"SplashScene", "TitleScene", "StageMapScene",
                                               "GameScene"};
    EXPECT_EQ(scenes, expected);
    EXPECT_EQ(dumped, "GameScene");
}

} // namespace
