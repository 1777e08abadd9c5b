// The figures of a lab report from its attempts.
#include <gtest/gtest.h>

#include <cmath>

#include "desktop/lab/LabStats.hpp"

namespace {

// Builds an attempt from just the values these figures need; score, frames and the other result
// fields keep their defaults.
LabStats::Attempt attempt(int stage, long seed, const std::string& bot, const std::string& outcome,
                          int timeLeft, int stars, int reshuffles = 0, int dirtyLeft = 0) {
    LabStats::Attempt a;
    a.plan = {stage, seed, bot};
    a.result.outcome = outcome;
    a.result.timeLeft = timeLeft;
    a.result.stars = stars;
    a.result.reshuffles = reshuffles;
    a.result.dirtyLeft = dirtyLeft;
    return a;
}

// Expected bounds of the Wilson score interval, which stays within 0 and 1 and keeps a width even
// when all or none of the trials succeed.
struct WilsonCase {
    int successes, trials;
    double low, high;
    const char* reason;
};

void PrintTo(const WilsonCase& c, std::ostream* os) {
    *os << c.successes << " of " << c.trials << ": " << c.reason;
}

class LabStatsWilsonTest : public testing::TestWithParam<WilsonCase> {};

TEST_P(LabStatsWilsonTest, MatchesTheFormula) {
    const WilsonCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    const auto [low, high] = LabStats::wilson(c.successes, c.trials);
    // The table gives five decimals, hence the tolerance. Two rows are easy to check by hand with
    // z² = 3.8415: for 1 of 1 the low bound is 1 / (1 + z²) = 0.20655, and for 0 of 10 the high
    // bound is z² / (10 + z²) = 0.27753.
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

struct QuartileCase {
    std::vector<int> values;
    double mean, q1, median, q3;
    const char* reason;
};

void PrintTo(const QuartileCase& c, std::ostream* os) {
    *os << c.reason;
}

class LabStatsQuartileTest : public testing::TestWithParam<QuartileCase> {};

TEST_P(LabStatsQuartileTest, InterpolatesBetweenRanks) {
    const QuartileCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    // A quartile lies at position p × (n - 1) of the sorted values, counted from 0, and is
    // interpolated between its neighbours. For 10, 20, 30, 40 the first quartile is at 0.75, so 10
    // + 0.75 × 10 = 17.5, and the third at 2.25, so 32.5.
    const LabStats::Quartiles q = LabStats::quartiles(c.values);
    EXPECT_DOUBLE_EQ(q.mean, c.mean);
    EXPECT_DOUBLE_EQ(q.q1, c.q1);
    EXPECT_DOUBLE_EQ(q.median, c.median);
    EXPECT_DOUBLE_EQ(q.q3, c.q3);
}

// The third row fails if the values are not sorted first. With five values the positions are 1, 2
// and 3 exactly, so nothing is interpolated.
INSTANTIATE_TEST_SUITE_P(
    Table, LabStatsQuartileTest,
    testing::Values(QuartileCase{{100}, 100, 100, 100, 100, "one value is every quartile"},
                    QuartileCase{{10, 20}, 15, 12.5, 15, 17.5, "two values"},
                    QuartileCase{{40, 10, 30, 20}, 25, 17.5, 25, 32.5, "unsorted input"},
                    QuartileCase{{1, 2, 3, 4, 5}, 3, 2, 3, 4, "odd count hits ranks"}));

TEST(LabStatsTest, FiguresPerStageAndBotInAFixedOrder) {
    // Given out of order, as workers deliver them.
    const LabStats stats(
        {4, 9}, {"planner", "classic"},
        {attempt(9, 2, "classic", "timeup", 0, 0, 3, 5),
         attempt(4, 2, "planner", "clear", 200, 2, 1), attempt(9, 1, "classic", "clear", 260, 3),
         attempt(4, 1, "planner", "clear", 100, 1, 2), attempt(4, 1, "classic", "none", 0, 0),
         attempt(9, 1, "planner", "timeup", 0, 0, 0, 2),
         attempt(9, 3, "classic", "timeup", 0, 0, 0, 2)});
    // Joins stage, bot and seed into one short text an attempt, so a wrong order shows in a single
    // readable comparison. Planner comes before classic as in the list given above, not by the
    // alphabet.
    std::vector<std::string> order;
    for (const auto& a : stats.attempts())
        order.push_back(std::to_string(a.plan.stage) + a.plan.bot + std::to_string(a.plan.seed));
    EXPECT_EQ(order, (std::vector<std::string>{"4planner1", "4planner2", "4classic1", "9planner1",
                                               "9classic1", "9classic2", "9classic3"}))
        << "stage, then the bots as the run names them, then seed";

    // Both planner attempts on stage 4 are clears, with 100 and 200 seconds left, so the median is
    // 150. They earned 1 and 2 stars, one count each at those indices, and needed 2 and 1
    // reshuffles, 1.5 on average.
    const LabStats::Cell& planner4 = stats.cell(4, "planner");
    EXPECT_EQ(planner4.clears, 2);
    EXPECT_DOUBLE_EQ(planner4.clearRate, 1.0);
    ASSERT_TRUE(planner4.timeLeft);
    EXPECT_DOUBLE_EQ(planner4.timeLeft->median, 150);
    EXPECT_EQ(planner4.stars, (std::array<int, 4>{0, 1, 1, 0}));
    EXPECT_DOUBLE_EQ(planner4.reshufflesPerAttempt, 1.5);
    // The mean is absent, not 0, when there was no time-up: 0 would read as time-ups that left no
    // panel.
    EXPECT_FALSE(planner4.panelsLeftOnTimeUps) << "no time-up to count panels on";

    const LabStats::Cell& classic9 = stats.cell(9, "classic");
    EXPECT_EQ(classic9.attempts, 3);
    EXPECT_EQ(classic9.timeUps, 2);
    ASSERT_TRUE(classic9.panelsLeftOnTimeUps);
    // The two time-ups left 5 and 2 panels; the clear is not part of the mean.
    EXPECT_DOUBLE_EQ(*classic9.panelsLeftOnTimeUps, 3.5);
    // The outcome "none" counts as neither clear nor time-up. With no clear in the cell there is
    // no time left to summarise either.
    EXPECT_EQ(stats.cell(4, "classic").unfinished, 1) << "an attempt without a result";
    EXPECT_FALSE(stats.cell(4, "classic").timeLeft);

    ASSERT_EQ(stats.totals().size(), 2u);
    // Totals follow the run's order of bots, so classic is at index 1. It has one attempt on stage
    // 4 and three on stage 9.
    const LabStats::BotTotal& classic = stats.totals()[1];
    EXPECT_EQ(classic.bot, "classic");
    EXPECT_EQ(classic.attempts, 4);
    EXPECT_EQ(classic.clears, 1);
    // Classic cleared 0 of 1 on stage 4 and 1 of 3 on stage 9, both under one half; stage 4 has
    // the lower rate.
    EXPECT_EQ(classic.stagesBelowHalf, 2);
    EXPECT_EQ(classic.weakestStage, 4) << "the first of equal rates";
}

} // namespace
