// The figures of a lab report from its attempts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>

#include "desktop/lab/LabStats.hpp"

namespace {

// Checks the lab's statistics from the bottom up: first the bare interval and quartile formulas
// against tables of known values, then whole reports built from hand-made attempts. This helper
// makes one such attempt from a plan and a result, and the report tests pass lists of them to
// LabStats and read back its cells per stage and bot and its totals per bot. The count of panels
// left and the mask of dirty cells are set separately and nothing here ties them together, so a
// test must give both when it needs both.
LabStats::Attempt attempt(int stage, long seed, const std::string& bot, const std::string& outcome,
                          int timeLeft, int stars, int reshuffles = 0, int dirtyLeft = 0,
                          std::uint64_t dirtyCells = 0) {
    LabStats::Attempt a;
    a.plan = {stage, seed, bot};
    a.result.outcome = outcome;
    a.result.timeLeft = timeLeft;
    a.result.stars = stars;
    a.result.reshuffles = reshuffles;
    a.result.dirtyLeft = dirtyLeft;
    a.result.dirtyCells = dirtyCells;
    return a;
}

struct WilsonCase {
    int successes, trials;
    double low, high;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; a failing case then prints its counts and reason instead of raw bytes.
void PrintTo(const WilsonCase& c, std::ostream* os) {
    *os << c.successes << " of " << c.trials << ": " << c.reason;
}

class LabStatsWilsonTest : public testing::TestWithParam<WilsonCase> {};

TEST_P(LabStatsWilsonTest, MatchesTheFormula) {
    const WilsonCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    const auto [low, high] = LabStats::wilson(c.successes, c.trials);
    // The table holds five decimals, so rounding alone can put a value off by 0.000005; the
    // tolerance leaves room for that and little more.
    EXPECT_NEAR(low, c.low, 1e-5);
    EXPECT_NEAR(high, c.high, 1e-5);
}

// Reference values from the closed form with z = 1.959964.
INSTANTIATE_TEST_SUITE_P(
    Table, LabStatsWilsonTest,
    testing::Values(WilsonCase{7, 10, 0.39678, 0.89221, "the textbook example"},
                    WilsonCase{0, 10, 0.0, 0.27753, "no clear still has an upper bound"},
                    WilsonCase{10, 10, 0.72247, 1.0, "all clears still has a lower bound"},
                    WilsonCase{1, 1, 0.20655, 1.0, "a single attempt says little"},
                    WilsonCase{708, 800, 0.86103, 0.90529, "the classic player's 708 of 800"}));

// Newcombe's own examples (Statistics in Medicine 17, 1998, table II,
// method 10), given as A and B with the change B − A.
struct NewcombeCase {
    // A comes first here and in the call to newcombe, while the interval is for B − A; swapping
    // the pairs flips the signs and exchanges the bounds.
    int successesA, trialsA, successesB, trialsB;
    double low, high;
    const char* reason;
};

// Prints B before A, so that the text reads as the subtraction that the interval describes.
void PrintTo(const NewcombeCase& c, std::ostream* os) {
    *os << c.successesB << "/" << c.trialsB << " − " << c.successesA << "/" << c.trialsA << ": "
        << c.reason;
}

class LabStatsNewcombeTest : public testing::TestWithParam<NewcombeCase> {};

TEST_P(LabStatsNewcombeTest, MatchesThePublishedIntervals) {
    const NewcombeCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    const auto [low, high] = LabStats::newcombe(c.successesA, c.trialsA, c.successesB, c.trialsB);
    // The published bounds have four decimals, and half a unit of the last one is the most that
    // rounding can account for.
    EXPECT_NEAR(low, c.low, 5e-5);
    EXPECT_NEAR(high, c.high, 5e-5);
}

// Each bound combines Wilson limits of the two sides. With 0 of 20 and 0 of 10 the difference is
// 0, the upper bound is the Wilson upper limit of 0 of 10, 0.2775, and the lower bound is minus
// that of 0 of 20, −0.1611. In the mirrored case both sides contribute 0.2775, so the upper bound
// is −1 + √(2 · 0.2775²) = −0.6075.
INSTANTIATE_TEST_SUITE_P(
    Table, LabStatsNewcombeTest,
    testing::Values(NewcombeCase{48, 80, 56, 70, 0.0524, 0.3339, "example (a): 56/70 − 48/80"},
                    NewcombeCase{3, 10, 9, 10, 0.1705, 0.8090, "example (b): small samples"},
                    NewcombeCase{2, 7, 6, 7, 0.0582, 0.8062, "example (c)"},
                    NewcombeCase{0, 29, 5, 56, -0.0381, 0.1926, "example (d): a zero on one side"},
                    NewcombeCase{0, 20, 0, 10, -0.1611, 0.2775, "example (e): zeros on both"},
                    NewcombeCase{0, 20, 10, 10, 0.6791, 1.0, "example (f): all against none"},
                    NewcombeCase{10, 10, 0, 10, -1.0, -0.6075, "the other way, mirrored"}));

struct QuartileCase {
    // Kept in the order given, which may be unsorted: ranking the values is left to quartiles.
    std::vector<int> values;
    double mean, q1, median, q3, min, max;
    const char* reason;
};

void PrintTo(const QuartileCase& c, std::ostream* os) {
    *os << c.reason;
}

class LabStatsQuartileTest : public testing::TestWithParam<QuartileCase> {};

TEST_P(LabStatsQuartileTest, InterpolatesBetweenRanks) {
    const QuartileCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    const LabStats::Quartiles q = LabStats::quartiles(c.values);
    EXPECT_DOUBLE_EQ(q.mean, c.mean);
    EXPECT_DOUBLE_EQ(q.q1, c.q1);
    EXPECT_DOUBLE_EQ(q.median, c.median);
    EXPECT_DOUBLE_EQ(q.q3, c.q3);
    EXPECT_DOUBLE_EQ(q.min, c.min);
    EXPECT_DOUBLE_EQ(q.max, c.max);
}

// A quartile sits at rank p · (n − 1) of the sorted values, counted from 0, and a fractional rank
// is interpolated. For 10, 20, 30, 40 the first quartile has rank 0.75, so it is 10 + 0.75 · 10 =
// 17.5, and the third has rank 2.25, which gives 32.5. For −4, 12, 30 the first has rank 0.5 and
// falls at 4.
INSTANTIATE_TEST_SUITE_P(
    Table, LabStatsQuartileTest,
    testing::Values(
        QuartileCase{{100}, 100, 100, 100, 100, 100, 100, "one value is every quartile"},
        QuartileCase{{10, 20}, 15, 12.5, 15, 17.5, 10, 20, "two values"},
        QuartileCase{{40, 10, 30, 20}, 25, 17.5, 25, 32.5, 10, 40, "unsorted input"},
        QuartileCase{{1, 2, 3, 4, 5}, 3, 2, 3, 4, 1, 5, "odd count hits ranks"},
        QuartileCase{
            {-4, 30, 12}, 38.0 / 3, 4, 12, 21, -4, 30, "a clear whose cascade ran past zero"}));

TEST(LabStatsTest, FiguresPerStageAndBotInAFixedOrder) {
    // Given out of order, as workers deliver them.
    const LabStats stats(
        {4, 9}, {"planner", "classic"},
        {attempt(9, 2, "classic", "timeup", 0, 0, 3, 5),
         attempt(4, 2, "planner", "clear", 200, 2, 1), attempt(9, 1, "classic", "clear", 260, 3),
         attempt(4, 1, "planner", "clear", 100, 1, 2), attempt(4, 1, "classic", "none", 0, 0),
         attempt(9, 1, "planner", "timeup", 0, 0, 0, 2),
         attempt(9, 3, "classic", "timeup", 0, 0, 0, 2)});
    std::vector<std::string> order;
    for (const auto& a : stats.attempts())
        order.push_back(std::to_string(a.plan.stage) + a.plan.bot + std::to_string(a.plan.seed));
    // The planner comes before the classic although the alphabet says otherwise, so sorting by bot
    // name would fail here.
    EXPECT_EQ(order, (std::vector<std::string>{"4planner1", "4planner2", "4classic1", "9planner1",
                                               "9classic1", "9classic2", "9classic3"}))
        << "stage, then the bots as the run names them, then seed";

    const LabStats::Cell& planner4 = stats.cell(4, "planner");
    EXPECT_EQ(planner4.clears, 2);
    EXPECT_DOUBLE_EQ(planner4.clearRate, 1.0);
    ASSERT_TRUE(planner4.timeLeft);
    // The planner's two clears left 100 and 200, and the median of two values lies halfway.
    EXPECT_DOUBLE_EQ(planner4.timeLeft->median, 150);
    // Indexed by the number of stars: one attempt got one star, one got two, and none got zero or
    // three.
    EXPECT_EQ(planner4.stars, (std::array<int, 4>{0, 1, 1, 0}));
    // Two reshuffles with seed 1 and one with seed 2, over two attempts.
    EXPECT_DOUBLE_EQ(planner4.reshufflesPerAttempt, 1.5);
    EXPECT_FALSE(planner4.panelsLeftOnTimeUps) << "no time-up to count panels on";

    const LabStats::Cell& classic9 = stats.cell(9, "classic");
    EXPECT_EQ(classic9.attempts, 3);
    EXPECT_EQ(classic9.timeUps, 2);
    ASSERT_TRUE(classic9.panelsLeftOnTimeUps);
    // The two time-ups left 5 and 2 panels; the clear on this stage is not part of the mean, which
    // would otherwise drop to 7 / 3.
    EXPECT_DOUBLE_EQ(*classic9.panelsLeftOnTimeUps, 3.5);
    const LabStats::Cell& classic4 = stats.cell(4, "classic");
    EXPECT_EQ(classic4.unfinished, 1) << "an attempt without a result";
    EXPECT_FALSE(classic4.hasRate()) << "no result, no rate: not a clear rate of 0";
    // With no clear to measure, the figures are absent rather than zero, so a reader has to test
    // them before use.
    EXPECT_FALSE(classic4.timeLeft);
    EXPECT_FALSE(classic4.score);

    ASSERT_EQ(stats.totals().size(), 2u);
    // Totals follow the order of the bots given to the constructor, which puts the classic second.
    const LabStats::BotTotal& classic = stats.totals()[1];
    EXPECT_EQ(classic.bot, "classic");
    EXPECT_EQ(classic.attempts, 4);
    EXPECT_EQ(classic.clears, 1);
    EXPECT_EQ(classic.unfinished, 1);
    // Stage 9 has 1 clear in 3 results, under one half. Stage 4 holds just an unfinished attempt,
    // so it is counted as a stage without a rate instead.
    EXPECT_EQ(classic.stagesBelowHalf, 1) << "stage 9; stage 4 has no rate";
    EXPECT_EQ(classic.stagesWithoutRate, 1);
    EXPECT_EQ(classic.weakest, std::vector<int>{9});
}

TEST(LabStatsTest, UnfinishedAttemptsAreLeftOutOfTheRate) {
    const LabStats stats({7}, {"greedy"},
                         {attempt(7, 1, "greedy", "clear", 120, 1),
                          attempt(7, 2, "greedy", "none", 0, 0),
                          attempt(7, 3, "greedy", "timeup", 0, 0, 0, 1, 1)});
    const LabStats::Cell& c = stats.cell(7, "greedy");
    EXPECT_EQ(c.finished, 2);
    EXPECT_DOUBLE_EQ(c.clearRate, 0.5) << "1 clear of 2 results, not of 3 attempts";
    // The interval must rest on the same two results as the rate; wilson(1, 3) would give
    // different bounds.
    const auto [low, high] = LabStats::wilson(1, 2);
    EXPECT_DOUBLE_EQ(c.low, low);
    EXPECT_DOUBLE_EQ(c.high, high);
    EXPECT_DOUBLE_EQ(stats.totals()[0].clearRate, 0.5);
}

TEST(LabStatsTest, EveryStageOfTheLowestRateIsNamed) {
    const LabStats stats(
        {1, 2, 3, 4}, {"novice"},
        {attempt(1, 1, "novice", "timeup", 0, 0), attempt(2, 1, "novice", "clear", 9, 1),
         attempt(3, 1, "novice", "timeup", 0, 0), attempt(4, 1, "novice", "none", 0, 0)});
    const LabStats::BotTotal& t = stats.totals()[0];
    // Stages 1 and 3 both stand at 0 of 1. Treating the unfinished stage 4 as a rate of 0 would
    // add it to the list.
    EXPECT_EQ(t.weakest, (std::vector<int>{1, 3})) << "a tie, and stage 4 has no rate to tie with";
    // A single stage has to stand for the tie, and it is the lowest one.
    EXPECT_EQ(t.weakestStage, 1);
    EXPECT_DOUBLE_EQ(t.weakestRate, 0);
}

// Rates tie when their fractions are equal, whatever the counts: 1 of 3 and
// 2 of 6 are one rate, the lower stage named first.
TEST(LabStatsTest, EqualFractionsOfDifferentCountsTie) {
    std::vector<LabStats::Attempt> attempts;
    // Plays seeds 1 to attemptsOf on one stage, the first `clears` of them cleared and the rest
    // timed up, so the rate is exactly clears / attemptsOf.
    const auto play = [&attempts](int stage, int clears, int attemptsOf) {
        for (int seed = 1; seed <= attemptsOf; ++seed)
            attempts.push_back(seed <= clears ? attempt(stage, seed, "planner", "clear", 50, 1)
                                              : attempt(stage, seed, "planner", "timeup", 0, 0));
    };
    // The rates are 2/3, 1/3, 2/6 and 1/2, so stages 2 and 3 share the lowest, and neither the
    // first nor the last stage can be named by accident.
    play(1, 2, 3);
    play(2, 1, 3);
    play(3, 2, 6);
    play(4, 1, 2);
    const LabStats stats({1, 2, 3, 4}, {"planner"}, std::move(attempts));
    const LabStats::BotTotal& t = stats.totals()[0];
    EXPECT_EQ(t.weakest, (std::vector<int>{2, 3}));
    EXPECT_EQ(t.weakestStage, 2);
    EXPECT_DOUBLE_EQ(t.weakestRate, 1.0 / 3);
}

// Cells are bits 8·r + i, row r from the top: bit 0 the top left corner,
// bit 63 the bottom right.
TEST(LabStatsTest, CountsTheCellsLeftDirtyOverTheTimeUpsAndPicksTheWorstToWatch) {
    // The 1 is widened before the shift, because shifting a plain int by 63 places is undefined.
    constexpr std::uint64_t topLeft = 1, bottomRight = std::uint64_t{1} << 63;
    const LabStats stats({5}, {"planner"},
                         {attempt(5, 1, "planner", "timeup", 0, 0, 0, 1, topLeft),
                          attempt(5, 2, "planner", "timeup", 0, 0, 0, 2, topLeft | bottomRight),
                          attempt(5, 3, "planner", "timeup", 0, 0, 0, 2, topLeft | bottomRight),
                          attempt(5, 4, "planner", "none", 0, 0, 0, 9, ~std::uint64_t{0}),
                          attempt(5, 5, "planner", "clear", 10, 1)});
    const LabStats::Cell& c = stats.cell(5, "planner");
    EXPECT_EQ(c.timeUps, 3);
    // The top left bit is set in all three time-ups, the bottom right one in just two.
    EXPECT_EQ(c.dirtyAtTimeUp[0], 3);
    EXPECT_EQ(c.dirtyAtTimeUp[63], 2);
    // The masks hold 1 + 2 + 2 bits. The unfinished attempt has all 64 set, so counting it would
    // give 69.
    EXPECT_EQ(std::accumulate(c.dirtyAtTimeUp.begin(), c.dirtyAtTimeUp.end(), 0), 5)
        << "only the time-ups count, not the unfinished attempt";
    ASSERT_TRUE(c.watch);
    // Seeds 2 and 3 tie at two panels. Seed 4 has nine but is unfinished, and a time-up goes
    // before it.
    EXPECT_EQ(c.watch->plan.seed, 2) << "the most panels left, the lower seed of two";

    const LabStats unfinished({5}, {"planner"},
                              {attempt(5, 1, "planner", "clear", 10, 1),
                               attempt(5, 2, "planner", "none", 0, 0),
                               attempt(5, 3, "planner", "none", 0, 0)});
    ASSERT_TRUE(unfinished.cell(5, "planner").watch);
    EXPECT_EQ(unfinished.cell(5, "planner").watch->plan.seed, 2)
        << "no time-up: the first unfinished";
    const LabStats cleared({5}, {"planner"}, {attempt(5, 1, "planner", "clear", 10, 1)});
    // A clear is nothing to watch, so a cell with clears alone offers no attempt.
    EXPECT_FALSE(cleared.cell(5, "planner").watch);
}

struct NeighbourCase {
    int middleClears;    // of 10 at stage 3
    int neighbourClears; // of 10 at each of stages 1, 2, 4, 5
    LabStats::Versus versus;
    const char* reason;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) {
    *os << c.reason;
}

class LabStatsNeighbourTest : public testing::TestWithParam<NeighbourCase> {};

// Stage 6 lies three away from stage 3 and never clears: it must not pull
// the neighbours' rate down.
TEST_P(LabStatsNeighbourTest, MarksAStageWhoseDifferenceFromItsNeighboursLeavesOutZero) {
    const NeighbourCase& c = GetParam();
    std::vector<LabStats::Attempt> attempts;
    for (const int stage : {1, 2, 3, 4, 5, 6})
        for (int seed = 1; seed <= 10; ++seed) {
            // Counting stage 6 would show in the rate: with neighbours at 10 of 10 it would fall
            // from 40 of 40 to 40 of 50.
            const int clears = stage == 3 ? c.middleClears : stage == 6 ? 0 : c.neighbourClears;
            attempts.push_back(
                attempt(stage, seed, "classic", seed <= clears ? "clear" : "timeup", 0, 0));
        }
    const LabStats stats({1, 2, 3, 4, 5, 6}, {"classic"}, attempts);
    const LabStats::Cell& middle = stats.cell(3, "classic");
    ASSERT_TRUE(middle.neighboursRate);
    // Stages 1, 2, 4 and 5 clear equally often, so their pooled rate equals the rate of each one;
    // stage 3 itself is not in it.
    EXPECT_DOUBLE_EQ(*middle.neighboursRate, c.neighbourClears / 10.0);
    EXPECT_EQ(middle.versus, c.versus);
}

// By Newcombe's method, 9 of 10 less 40 of 40 is −0.1 with an interval from about −0.404 to 0.020.
// It contains zero, so the stage counts as level despite its lower rate.
INSTANTIATE_TEST_SUITE_P(
    Table, LabStatsNeighbourTest,
    testing::Values(
        NeighbourCase{0, 10, LabStats::Versus::harder, "none among stages all cleared"},
        NeighbourCase{9, 10, LabStats::Versus::level, "9 of 10 against 40 of 40: within chance"},
        NeighbourCase{10, 2, LabStats::Versus::easier, "all among stages rarely cleared"},
        NeighbourCase{5, 5, LabStats::Versus::level, "the same rate"}));

} // namespace
