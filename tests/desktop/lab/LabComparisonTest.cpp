// Two lab reports compared: the change per stage and bot, its interval, and
// what is left out.
#include <gtest/gtest.h>

#include "desktop/lab/LabComparison.hpp"

namespace {

using Report = LabReportReader::Report;

// Cells go in the order of the report's own bot list, one per bot. The first row of the layout is
// a parameter, so a layout can differ in that row alone.
LabReportReader::Stage stage(int number, std::vector<LabReportReader::Cell> cells,
                             const std::string& firstRow = "00000000") {
    LabReportReader::Stage s;
    s.stage = number;
    s.layout = {firstRow,   "00000000", "00000000", "00111100",
                "00111100", "00000000", "00000000", "00000000"};
    s.cells = std::move(cells);
    return s;
}

// The third value is what finished: cell(10, 0, 10) is ten attempts with none finished, which
// leaves no clear rate to compute.
LabReportReader::Cell cell(int attempts, int clears, int unfinished = 0) {
    return {attempts, clears, attempts - unfinished};
}

TEST(LabComparisonTest, ChangesWithTheirIntervalsAndMarks) {
    Report a, b;
    a.bots = {"classic", "greedy"};
    a.stages = {stage(1, {cell(80, 48), cell(10, 10)}), stage(2, {cell(10, 3), cell(10, 10)})};
    // B lists its bots in another order, so classic is cell 0 in A and cell 1 in B. Cells paired
    // by position instead of by name would give wrong rates below.
    b.bots = {"greedy", "classic", "planner"};
    b.stages = {stage(1, {cell(10, 10), cell(70, 56)}), stage(2, {cell(10, 0, 10), cell(10, 9)}),
                stage(3, {cell(1, 1), cell(1, 1), cell(1, 1)})};
    // B's stage 1 now differs from A's in one row, while stage 2 stays equal. The layoutChanged
    // column must say yes for both bots of stage 1 and no for stage 2.
    b.stages[0].layout[0] = "33000033";
    const LabComparison c(a, b);
    ASSERT_EQ(c.rows().size(), 4u) << "stages 1 and 2 by classic and greedy";
    const LabComparison::Row& classic1 = c.rows()[0];
    EXPECT_EQ(classic1.stage, 1);
    EXPECT_EQ(classic1.bot, "classic");
    EXPECT_TRUE(classic1.layoutChanged);
    ASSERT_TRUE(classic1.change);
    // 56 of 70 less 48 of 80 is 0.8 - 0.6 = 0.2. The interval, 0.0524 to 0.3339, lies wholly above
    // zero, and the row is marked.
    EXPECT_NEAR(*classic1.change, 0.2, 1e-12);
    EXPECT_NEAR(*classic1.low, 0.0524, 5e-5) << "Newcombe's example (a)";
    EXPECT_NEAR(*classic1.high, 0.3339, 5e-5);
    EXPECT_TRUE(classic1.marked());
    const LabComparison::Row& greedy1 = c.rows()[1];
    // The change is 0 and its interval, -0.2775 to 0.2775, spans zero, so there is no mark.
    EXPECT_FALSE(greedy1.marked()) << "10 of 10 both times";
    const LabComparison::Row& classic2 = c.rows()[2];
    EXPECT_NEAR(*classic2.low, 0.1705, 5e-5) << "Newcombe's example (b)";
    const LabComparison::Row& greedy2 = c.rows()[3];
    EXPECT_FALSE(greedy2.change) << "B has no result there: no change to give";
    EXPECT_FALSE(greedy2.marked());
    EXPECT_EQ(c.stagesOnlyIn(true), std::vector<int>{3});
    EXPECT_EQ(c.botsOnlyIn(true), std::vector<std::string>{"planner"});
    EXPECT_EQ(c.leftOut(), "stages only in B: 3; bots only in B: planner");
    // Rates and changes have four decimals. Where B finished nothing, its rate, the change and
    // both bounds are empty fields, and the mark is still written as no.
    EXPECT_EQ(c.csv(),
              "stage,bot,layoutChanged,clearsA,finishedA,unfinishedA,clearRateA,clearsB,finishedB,"
              "unfinishedB,clearRateB,change,changeLow,changeHigh,marked\n"
              "1,classic,yes,48,80,0,0.6000,56,70,0,0.8000,0.2000,0.0524,0.3339,yes\n"
              "1,greedy,yes,10,10,0,1.0000,10,10,0,1.0000,0.0000,-0.2775,0.2775,no\n"
              "2,classic,no,3,10,0,0.3000,9,10,0,0.9000,0.6000,0.1705,0.8090,yes\n"
              "2,greedy,no,10,10,0,1.0000,0,0,10,,,,,no\n");
    const auto j = c.json("before", "after");
    EXPECT_EQ(j["a"], "before");
    EXPECT_EQ(j["rows"][0]["marked"], true);
    EXPECT_TRUE(j["rows"][3]["change"].is_null());
}

TEST(LabComparisonTest, NothingSharedIsEmpty) {
    Report a, b;
    a.bots = {"classic"};
    a.stages = {stage(1, {cell(1, 1)})};
    b.bots = {"classic"};
    b.stages = {stage(2, {cell(1, 1)})};
    EXPECT_TRUE(LabComparison(a, b).empty());
    // Now the stage number matches and the bot does not. A row needs both.
    b.bots = {"novice"};
    b.stages = {stage(1, {cell(1, 1)})};
    EXPECT_TRUE(LabComparison(a, b).empty()) << "the same stage, by another bot";
}

} // namespace
