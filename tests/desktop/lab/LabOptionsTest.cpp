// The level lab's command line, and how a run is laid out in attempts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "desktop/lab/LabOptions.hpp"

namespace {

// The second argument to parse becomes the number of jobs when --jobs is absent, hence 6 here. The
// attempt count is the product 80 stages by 4 bots by 100 runs, 32000.
TEST(LabOptionsTest, DefaultsAreEveryStageAndBotAHundredTimesOnEveryCore) {
    const auto o = LabOptions::parse({}, 6).options;
    ASSERT_TRUE(o);
    EXPECT_EQ(o->stages.size(), 80u);
    EXPECT_EQ(o->stages.front(), 1);
    EXPECT_EQ(o->stages.back(), 80);
    EXPECT_EQ(o->runs, 100);
    EXPECT_EQ(o->seed, 1);
    EXPECT_EQ(o->jobs, 6);
    EXPECT_EQ(o->bots, (std::vector<std::string>{"classic", "novice", "greedy", "planner"}));
    EXPECT_EQ(o->attemptCount(), 80u * 4 * 100);
}

// Stage 2 is named twice, inside 1-3 and alone, and 40 comes first. The stages come out sorted
// with the repeat dropped, but the bots keep the order they were typed in.
TEST(LabOptionsTest, StagesAreRangesAndListsInOrderEachOnce) {
    const auto o =
        LabOptions::parse({"--stages", "40,1-3,2", "--bot", "planner,novice"}, 1).options;
    ASSERT_TRUE(o);
    EXPECT_EQ(o->stages, (std::vector<int>{1, 2, 3, 40}));
    EXPECT_EQ(o->bots, (std::vector<std::string>{"planner", "novice"})) << "in the order given";
}

// One refused command line. The text in mentions has to appear somewhere in the error, so the rest
// of the message may change freely; reason labels the case in test output.
struct Bad {
    std::vector<std::string> args;
    std::string mentions;
    const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Bad.
// Failures then show the reason instead of the struct's raw bytes.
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

// Limits are tried just outside their range: stages 0 and 81, runs 0 and 1000001, jobs 0 and 257.
// The seed case needs two seeds starting at the largest 64-bit value, so the second has no room.
// An option that follows --layouts is refused as its value, which keeps --quiet from being read as
// a file name.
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
        Bad{{"--out", "a", "--resume", "b"},
            "--resume: the run's directory is given twice, apart",
            "a run's directory and another to resume"},
        Bad{{"--out"}, "--out needs a value", "missing at the end"},
        Bad{{"--layouts", "--quiet"}, "--layouts needs a value", "an option is no file"},
        Bad{{"--out", ""}, "--out: empty value", "no directory"},
        Bad{{"--fast"}, "unknown option '--fast'", "no such option"}));

// Every attempt of a run once: each stage by each bot with each seed.
TEST(LabOptionsTest, AttemptsCoverTheRunOnce) {
    // Three stages, four seeds and two bots make 24 attempts. The first seed is negative to show
    // that seeds count upwards through zero.
    const auto o =
        LabOptions::parse(
            {"--stages", "3-5", "--runs", "4", "--seed", "-2", "--bot", "greedy,classic"}, 2)
            .options;
    ASSERT_TRUE(o);
    std::set<std::tuple<int, long, std::string>> seen;
    for (std::size_t k = 0; k < o->attemptCount(); ++k) {
        const LabAttempt::Plan s = o->attemptAt(k);
        seen.insert({s.stage, s.seed, s.bot});
    }
    // The set drops repeats, so equal sizes mean that no two indices gave the same attempt.
    EXPECT_EQ(seen.size(), o->attemptCount());
    // Tuples sort by stage, then seed, then bot. The smallest is therefore stage 3 with seed -2 by
    // classic, which sorts before greedy, and the largest carries the last seed, -2 + 4 - 1 = 1.
    EXPECT_EQ(*seen.begin(), std::make_tuple(3, -2L, std::string("classic")));
    EXPECT_EQ(std::get<1>(*seen.rbegin()), 1L) << "seeds -2 … 1";
}

// A worker plans the same run as the lab that starts it.
TEST(LabOptionsTest, WorkersPlanTheSameRun) {
    // The layouts path holds a space, so it comes through only if it stays one argument. The other
    // options are set away from their defaults, so that one lost on the way to the worker would
    // change the plan.
    const auto o = LabOptions::parse({"--stages", "2,7-8", "--runs", "3", "--seed", "11", "--bot",
                                      "novice,planner", "--layouts", "my stages.txt", "--jobs", "5",
                                      "--out", "there", "--quiet"},
                                     2)
                       .options;
    ASSERT_TRUE(o);
    const auto w = LabOptions::parse(o->workerArguments(), 2).options;
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->worker);
    ASSERT_EQ(w->attemptCount(), o->attemptCount());
    EXPECT_EQ(w->layoutsPath, "my stages.txt");
    // Comparing index by index checks the order too, not just the set of attempts: index k has to
    // mean the same stage, seed and bot to the lab and to its worker.
    for (std::size_t k = 0; k < o->attemptCount(); ++k) {
        const LabAttempt::Plan a = o->attemptAt(k), b = w->attemptAt(k);
        EXPECT_EQ(std::tie(a.stage, a.seed, a.bot), std::tie(b.stage, b.seed, b.bot)) << k;
    }
}

// One run, given by its arguments, and the number of shards it is dealt into.
struct Sharding {
    std::vector<std::string> args;
    int shards;
};

void PrintTo(const Sharding& c, std::ostream* os) {
    for (const auto& a : c.args)
        *os << a << ' ';
    *os << "in " << c.shards;
}

class LabShardTest : public testing::TestWithParam<Sharding> {};

// Every attempt in exactly one shard, the shards' sizes within one of each
// other, and each shard's share of every bot and of every stage near its
// share of the run: slow and quick attempts mixed, however the counts of
// stages, bots and shards fall together.
TEST_P(LabShardTest, EveryAttemptOnceInShardsOfEvenSizeAndMix) {
    // Holds for each attempt the shard that took it. Shards count from 1, which leaves 0 free to
    // mean that none has.
    const Sharding& c = GetParam();
    std::vector<int> owner;
    // Starting from the largest and the smallest possible size lets the first shard set both.
    std::size_t smallest = SIZE_MAX, largest = 0;
    LabOptions whole = LabOptions::parse(c.args, 1).options.value();
    owner.assign(whole.attemptCount(), 0);
    for (int k = 1; k <= c.shards; ++k) {
        std::vector<std::string> args = c.args;
        // Each shard is parsed anew from the same arguments plus its own k/n, as separate
        // processes would do it. Nothing is passed from one shard to the next, so the split has to
        // follow from the options alone.
        args.insert(args.end(), {"--shard", std::to_string(k) + "/" + std::to_string(c.shards)});
        const LabOptions o = LabOptions::parse(args, 1).options.value();
        const std::vector<std::size_t> mine = o.shardAttempts();
        // shardSize gives the size from the counts alone, and it has to agree with the list
        // actually dealt.
        EXPECT_EQ(mine.size(), LabOptions::shardSize(o.attemptCount(), k, c.shards));
        smallest = std::min(smallest, mine.size());
        largest = std::max(largest, mine.size());
        std::map<std::string, std::size_t> perBot;
        std::map<int, std::size_t> perStage;
        for (const std::size_t index : mine) {
            // A nonzero owner also catches an index listed twice within one shard.
            ASSERT_EQ(owner[index], 0) << "attempt " << index << " in two shards";
            owner[index] = k;
            ++perBot[o.attemptAt(index).bot];
            ++perStage[o.attemptAt(index).stage];
        }
        // As dealt at random: each share within four standard deviations of
        // its expectation, for shares large enough to tell.
        const double even = static_cast<double>(whole.attemptCount()) / c.shards;
        // The square root of the share serves as the standard deviation. With 32000 attempts in 4
        // shards, a bot's share is 2000 and may be off by about 179; a stage's share is 100 and
        // may be off by 40. Shares under 25 pass unchecked, since the allowance there is nearly as
        // large as the share itself.
        auto near = [](std::size_t count, double share) {
            return share < 25 ||
                   std::abs(static_cast<double>(count) - share) <= 4 * std::sqrt(share);
        };
        // Looking up a bot the shard lacks gives a count of 0, so a bot missing altogether fails
        // the check when its share is 25 or more.
        for (const std::string& bot : whole.bots)
            EXPECT_TRUE(near(perBot[bot], even / static_cast<double>(whole.bots.size())))
                << "shard " << k << ", " << bot << ": " << perBot[bot];
        for (const int stage : whole.stages)
            EXPECT_TRUE(near(perStage[stage], even / static_cast<double>(whole.stages.size())))
                << "shard " << k << ", stage " << stage << ": " << perStage[stage];
    }
    // Together with the check for double owners, this makes the shards an exact partition of the
    // run.
    EXPECT_EQ(std::count(owner.begin(), owner.end(), 0), 0) << "attempts in no shard";
    EXPECT_LE(largest - smallest, 1u);
}

// Four bots in four shards, or 80 stages in eight, are counts where dealing out every nth attempt
// could give a shard a single bot or few stages. The run of two attempts in five shards leaves
// three of them empty, with sizes 0 and 1 still within one of each other. The first case, 72
// attempts in 4 shards, has shares too small for the mix check and tests coverage and size.
INSTANTIATE_TEST_SUITE_P(
    Table, LabShardTest,
    testing::Values(Sharding{{"--stages", "1-6", "--runs", "3"}, 4},
                    Sharding{{"--stages", "1-80", "--runs", "100"}, 4},
                    Sharding{{"--stages", "1-80", "--runs", "10"}, 8},
                    Sharding{{"--stages", "1-8", "--runs", "50", "--bot", "planner,novice"}, 2},
                    Sharding{{"--stages", "3", "--runs", "2", "--bot", "greedy"}, 5},
                    Sharding{{"--stages", "1-2", "--runs", "1"}, 1}));

} // namespace
