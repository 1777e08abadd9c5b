// The level lab's command line, and how a run is laid out in attempts.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "desktop/lab/LabOptions.hpp"

namespace {

TEST(LabOptionsTest, DefaultsAreEveryStageAndBotAHundredTimesOnEveryCore) {
    // The second argument to parse is the job count that stands when the command line has no
    // --jobs: 6 goes in here and jobs comes out as 6. Tests that pass --jobs override it.
    const auto o = LabOptions::parse({}, 6).options;
    ASSERT_TRUE(o);
    EXPECT_EQ(o->stages.size(), 80u);
    EXPECT_EQ(o->stages.front(), 1);
    EXPECT_EQ(o->stages.back(), 80);
    EXPECT_EQ(o->runs, 100);
    EXPECT_EQ(o->seed, 1);
    EXPECT_EQ(o->jobs, 6);
    EXPECT_EQ(o->bots, (std::vector<std::string>{"classic", "novice", "greedy", "planner"}));
    // One attempt for each stage, bot and seed: 80 × 4 × 100 = 32,000. The 80u keeps the product
    // unsigned, to compare with an unsigned count.
    EXPECT_EQ(o->attemptCount(), 80u * 4 * 100);
}

TEST(LabOptionsTest, StagesAreRangesAndListsInOrderEachOnce) {
    const auto o =
        LabOptions::parse({"--stages", "40,1-3,2", "--bot", "planner,novice"}, 1).options;
    ASSERT_TRUE(o);
    // Stage 2 is named by the range and again by itself, yet is kept once, and 40 moves behind the
    // range: stages are sorted, while bots keep the order typed.
    EXPECT_EQ(o->stages, (std::vector<int>{1, 2, 3, 40}));
    EXPECT_EQ(o->bots, (std::vector<std::string>{"planner", "novice"})) << "in the order given";
}

struct Bad {
    std::vector<std::string> args;
    std::string mentions;
    const char* reason;
};

// GoogleTest finds this by argument type and prints the reason for a table row, in place of a dump
// of its members.
void PrintTo(const Bad& c, std::ostream* os) {
    *os << c.reason;
}

class LabOptionsBadTest : public testing::TestWithParam<Bad> {};

TEST_P(LabOptionsBadTest, NamesWhatIsWrong) {
    const Bad& c = GetParam();
    SCOPED_TRACE(c.reason);
    const auto r = LabOptions::parse(c.args, 4);
    ASSERT_FALSE(r.options);
    EXPECT_NE(r.error.find(c.mentions), std::string::npos) << r.error;
}

// Each row is wrong in one way, and its second text need only occur somewhere in the error. The
// seed row sits at the edge of a 64-bit signed number: seeds count up from --seed, so with two
// runs the second would be one past the largest value.
INSTANTIATE_TEST_SUITE_P(
    Table, LabOptionsBadTest,
    testing::Values(
        Bad{{"--stages", "0-3"}, "--stages: '0-3'", "stage 0 is none"},
        Bad{{"--stages", "79-81"}, "--stages: '79-81'", "past the last stage"},
        Bad{{"--stages", "9-3"}, "--stages: '9-3'", "a range backwards"},
        Bad{{"--stages", "1-"}, "--stages", "a range without its end"},
        Bad{{"--stages", "1,,2"}, "--stages", "an empty item"},
        Bad{{"--runs", "0"}, "--runs: must be 1", "no attempt at all"},
        Bad{{"--runs", "1000001"}, "--runs: must be 1", "more than a million"},
        Bad{{"--runs", "ten"}, "--runs: not a whole number", "a word"},
        Bad{{"--jobs", "0"}, "--jobs: must be 1", "no worker"},
        Bad{{"--jobs", "257"}, "--jobs: must be 1", "too many workers"},
        Bad{{"--bot", "expert"}, "--bot: unknown bot 'expert'", "no such bot"},
        Bad{{"--bot", "greedy,greedy"}, "--bot: 'greedy' is named twice", "a bot twice"},
        Bad{{"--seed", "9223372036854775807", "--runs", "2"},
            "--seed",
            "the last seed would overflow"},
        Bad{{"--out"}, "--out needs a value", "missing at the end"},
        Bad{{"--layouts", "--quiet"}, "--layouts needs a value", "an option is no file"},
        Bad{{"--out", ""}, "--out: empty value", "no directory"},
        Bad{{"--fast"}, "unknown option '--fast'", "no such option"}));

// Every attempt of a run once: each stage by each bot with each seed.
TEST(LabOptionsTest, AttemptsCoverTheRunOnce) {
    const auto o =
        LabOptions::parse(
            {"--stages", "3-5", "--runs", "4", "--seed", "-2", "--bot", "greedy,classic"}, 2)
            .options;
    ASSERT_TRUE(o);
    std::set<std::tuple<int, long, std::string>> seen;
    // The set drops duplicates, so its size equals the attempt count only if no index repeats a
    // plan: 3 stages × 4 seeds × 2 bots = 24.
    for (std::size_t k = 0; k < o->attemptCount(); ++k) {
        const LabAttempt::Plan s = o->attemptAt(k);
        seen.insert({s.stage, s.seed, s.bot});
    }
    EXPECT_EQ(seen.size(), o->attemptCount());
    // Tuples sort by stage, then seed, then bot, so the first entry is the lowest of all three and
    // the last one carries the highest seed, -2 + 4 - 1 = 1.
    EXPECT_EQ(*seen.begin(), std::make_tuple(3, -2L, std::string("classic")));
    EXPECT_EQ(std::get<1>(*seen.rbegin()), 1L) << "seeds -2 … 1";
}

// A worker plans the same run as the lab that starts it.
TEST(LabOptionsTest, WorkersPlanTheSameRun) {
    const auto o = LabOptions::parse({"--stages", "2,7-8", "--runs", "3", "--seed", "11", "--bot",
                                      "novice,planner", "--layouts", "my stages.txt", "--jobs", "5",
                                      "--out", "there", "--quiet"},
                                     2)
                       .options;
    ASSERT_TRUE(o);
    // The arguments go back through the same parser, so whatever workerArguments leaves out falls
    // back to a default and shows up below as a different plan. The space in the layouts path
    // checks that it stays one argument.
    const auto w = LabOptions::parse(o->workerArguments(), 2).options;
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->worker);
    ASSERT_EQ(w->attemptCount(), o->attemptCount());
    EXPECT_EQ(w->layoutsPath, "my stages.txt");
    for (std::size_t k = 0; k < o->attemptCount(); ++k) {
        // Equal counts are not enough: index k has to name the same attempt on both sides, here
        // for each of 3 × 3 × 2 = 18 indices.
        const LabAttempt::Plan a = o->attemptAt(k), b = w->attemptAt(k);
        EXPECT_EQ(std::tie(a.stage, a.seed, a.bot), std::tie(b.stage, b.seed, b.bot)) << k;
    }
}

} // namespace
