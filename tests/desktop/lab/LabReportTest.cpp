// The files of a lab report.
#include <gtest/gtest.h>

#include "desktop/lab/LabReport.hpp"
#include "desktop/lab/LabStats.hpp"
#include "desktop/lab/ReportPage.hpp"
#include "play/StageLayouts.hpp"
#include "tests/support/CommaLocale.hpp"
#include "tests/support/TempDir.hpp"

namespace {

// The result's values stand in the order of the columns from "outcome" to "dirtyCells" in
// attempts.csv. One clear and one time-up give each figure either a single source or two values to
// average.
LabStats twoAttempts() {
    LabStats::Attempt clear;
    clear.plan = {12, 5, "greedy"};
    clear.result = {"clear", 5040, 238, 3, 3699, 32, 1, 0, 2, 0};
    LabStats::Attempt timeUp;
    timeUp.plan = {12, 6, "greedy"};
    // Three panels left: the top row's first cell, and the last two cells.
    timeUp.result = {"timeup", 900, 0, 0, 18001, 150, 4, 3, 1, 0xc000000000000001};
    // Seed 6 is handed over before seed 5, while the tests expect seed 5 first: the order of the
    // rows must not depend on the order in which attempts arrive.
    return LabStats({12}, {"greedy"}, {timeUp, clear});
}

// The dirty cells are a 64-bit mask written as 16 hex digits, with leading zeros, so a clean board
// is sixteen zeros.
TEST(LabReportTest, AttemptsCsvHasOneRowAnAttempt) {
    const LabStats stats = twoAttempts();
    const LabReport report(stats, {2, 5, "", {}});
    EXPECT_EQ(report.attemptsCsv(),
              "stage,seed,bot,outcome,score,timeLeft,stars,frames,moves,reshuffles,dirtyLeft,"
              "timeGemsUnused,dirtyCells\n"
              "12,5,greedy,clear,5040,238,3,3699,32,1,0,2,0000000000000000\n"
              "12,6,greedy,timeup,900,0,0,18001,150,4,3,1,c000000000000001\n");
}

// Time left counts clears only, hence 238 throughout and no 0 from the time-up. Scores count both
// attempts, with interpolated quartiles: 900 + 0.25 * 4140 = 1935 and 900 + 0.75 * 4140 = 4005.
// Reshuffles are (1 + 4) / 2 = 2.5. The bounds 0.0945 and 0.9055 are the 95 % Wilson interval of 1
// clear in 2. The two neighbour columns stay blank because stage 12 is alone in the run.
TEST(LabReportTest, StagesCsvHasTheFiguresOfEachStageAndBot) {
    const LabStats stats = twoAttempts();
    const LabReport report(stats, {2, 5, "", {}});
    EXPECT_EQ(report.stagesCsv(),
              "stage,bot,attempts,clears,clearRate,clearRateLow,clearRateHigh,timeLeftMean,"
              "timeLeftQ1,timeLeftMedian,timeLeftQ3,stars0,stars1,stars2,stars3,"
              "reshufflesPerAttempt,timeUps,panelsLeftOnTimeUps,unfinished,timeLeftMin,"
              "timeLeftMax,scoreMean,scoreQ1,scoreMedian,scoreQ3,scoreMin,scoreMax,"
              "neighboursRate,versusNeighbours,watchSeed\n"
              "12,greedy,2,1,0.5000,0.0945,0.9055,238.00,238.00,238.00,238.00,1,0,0,1,2.500,1,"
              "3.000,0,238,238,2970.00,1935.00,2970.00,4005.00,900,5040,,,6\n");
}

// A host's locale (a decimal comma, thousands grouped with points) once
// showed in stages.csv as "0,5000".
TEST(LabReportTest, FilesAreTheSameUnderACommaLocale) {
    // A score and a seed with many digits, since grouping shows only from the thousands on. The
    // seed is also too large for a signed 32-bit number.
    LabStats::Attempt big;
    big.plan = {12, 4000000000, "greedy"};
    big.result = {"clear", 1234567, 238, 3, 3699, 32, 1, 0, 2, 0};
    const LabStats stats({12}, {"greedy"}, {big});
    const LabReport report(stats, {1, 4000000000, "", {}});
    // The texts to compare with have to be made before the comma locale is set up below.
    const std::string attempts = report.attemptsCsv();
    const std::string stages = report.stagesCsv();
    const std::string json = report.json(true).dump();
    const testsupport::CommaLocale comma;
    if (!comma.isSet())
        GTEST_SKIP() << testsupport::CommaLocale::missing();
    EXPECT_EQ(report.attemptsCsv(), attempts);
    EXPECT_EQ(report.stagesCsv(), stages);
    EXPECT_EQ(report.json(true).dump(), json);
    // Equal texts alone would not prove that the digits are ungrouped, so the plain form is
    // checked as well.
    EXPECT_NE(attempts.find("12,4000000000,greedy,clear,1234567,"), std::string::npos) << attempts;
}

TEST(LabReportTest, JsonHasTheRunThresholdsLayoutsAndAttempts) {
    const LabStats stats = twoAttempts();
    const LabReport report(stats, {2, 5, "mine.txt", {12}});
    const auto j = report.json();
    EXPECT_EQ(j["run"]["layouts"], "mine.txt");
    EXPECT_EQ(j["starThresholds"]["twoStars"], 151) << "2 stars above 50 % of 300 s";
    EXPECT_EQ(j["starThresholds"]["threeStars"], 211) << "3 stars above 70 %; 210 s is not";
    ASSERT_EQ(j["stages"].size(), 1u);
    EXPECT_EQ(j["stages"][0]["replaced"], true);
    // The replaced mark comes from the list of stages given to the report. Nothing here reads
    // mine.txt, so the layout is still the one stageLayout gives.
    EXPECT_EQ(j["stages"][0]["layout"][0], stageLayout(12)[0]);
    EXPECT_EQ(j["stages"][0]["bots"]["greedy"]["clearRate"], 0.5);
    EXPECT_EQ(j["attempts"].size(), 2u);
    // This mask uses both bit 63 and bit 0. A double holds 53 significant bits and would lose the
    // last one.
    EXPECT_EQ(j["attempts"][1]["dirtyCells"], "c000000000000001")
        << "text: JSON numbers are doubles";
    EXPECT_FALSE(report.json(false).contains("attempts"));
    const auto& greedy = j["stages"][0]["bots"]["greedy"];
    EXPECT_EQ(greedy["finished"], 2);
    EXPECT_EQ(greedy["score"]["median"], 2970.0);
    // Bit n is row n / 8, column n % 8: bit 0 is the first cell of the top row, and bits 62 and 63
    // are columns 6 and 7 of row 7.
    EXPECT_EQ(greedy["dirtyAtTimeUp"][0], (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(greedy["dirtyAtTimeUp"][7], (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
    // The attempt to watch is the lost one, not the clear with seed 5.
    EXPECT_EQ(greedy["watch"]["seed"], 6);
    EXPECT_TRUE(greedy["versusNeighbours"].is_null()) << "no neighbour in the run";
    EXPECT_EQ(j["bots"][0]["weakestStages"], std::vector<int>{12});
}

// A stage whose every attempt ended without a result has no clear rate to
// write: blanks, not 0.
TEST(LabReportTest, AStageWithoutAResultHasNoRate) {
    LabStats::Attempt none;
    none.plan = {3, 1, "classic"};
    const LabStats stats({3}, {"classic"}, {none});
    const LabReport report(stats, {1, 1, "", {}});
    // Cuts off the header line. The attempt still counts under stars0 and still gives a seed to
    // watch, but each mean, quartile and rate is blank.
    EXPECT_EQ(report.stagesCsv().substr(report.stagesCsv().find('\n') + 1),
              "3,classic,1,0,,,,,,,,1,0,0,0,0.000,0,,1,,,,,,,,,,,1\n");
    const auto cell = report.json(false)["stages"][0]["bots"]["classic"];
    EXPECT_TRUE(cell["clearRate"].is_null());
    EXPECT_EQ(cell["unfinished"], 1);
    EXPECT_EQ(cell["watch"]["outcome"], "none");
}

// A path that closes the script element must not end the page's data early.
TEST(LabReportTest, PageDataCannotCloseItsScript) {
    const LabStats stats = twoAttempts();
    const LabReport report(stats, {2, 5, "x</script><script>alert(1)</script>", {}});
    const std::string page = ReportPage::html(report.json(false));
    EXPECT_EQ(page.find("alert(1)</script>"), std::string::npos);
    EXPECT_NE(page.find("x\\u003c/script>"), std::string::npos);
    const auto count = [&](const std::string& part) {
        std::size_t n = 0;
        for (auto at = page.find(part); at != std::string::npos; at = page.find(part, at + 1))
            ++n;
        return n;
    };
    // Each SVG name also contains "http", so the two counts are equal only if no other address is
    // on the page.
    EXPECT_EQ(count("http"), count("http://www.w3.org/2000/svg")) << "no address but SVG's name";
    EXPECT_EQ(count("src="), 0u) << "nothing to fetch";
}

TEST(LabReportTest, WritesTheFourFiles) {
    const testsupport::TempDir dir;
    const LabStats stats = twoAttempts();
    const LabReport report(stats, {2, 5, "", {}});
    std::string error;
    // Nothing here makes "out" or "report", so write has to create both levels.
    ASSERT_TRUE(report.write(dir.file("out/report"), error)) << error;
    for (const char* name : {"attempts.csv", "stages.csv", "report.json", "index.html"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("out/report/") + name)) << name;
    // A regular file under that name makes it impossible to create the directory, which forces the
    // failure path.
    dir.write("blocked", "a file where the directory should be");
    EXPECT_FALSE(report.write(dir.file("blocked"), error));
    EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

} // namespace
