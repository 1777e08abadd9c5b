/*
 * Turns the lab's command line into options, and settles which attempts a run consists of and
 * which shard plays each. Parsing takes the arguments in turn, hands those with a value to a
 * checker that returns an error text (empty when all is well), and fills in defaults at the end.
 * After that an attempt is just an index: attemptAt maps it to stage, bot and seed, and shardOf
 * maps it to a shard. Both depend only on the options, so separate processes given the same ones
 * agree without talking to each other. workerArguments writes the options back as arguments for a
 * worker process.
 */
#include "desktop/lab/LabOptions.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>

#include "desktop/bots/Bot.hpp"
#include "desktop/runner/CommandLine.hpp"
#include "play/StageLayouts.hpp"

namespace {

constexpr int kMaxRuns = 1'000'000;
// Bounds the default taken from the number of cores as well as a given --jobs.
constexpr int kMaxJobs = 256;
constexpr int kMaxShards = 100'000;

// Always yields at least one part, and keeps empty ones: "1,,3" gives "1", "" and "3", so a stray
// comma reaches the caller's check instead of vanishing.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        // Without a further separator end is npos, and substr cuts the huge length down to the
        // rest of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// "N", "A-B" or a comma list of them; empty error text when it reads.
std::string parseStages(const std::string& text, std::vector<int>& stages) {
    const std::string range = "1 … " + std::to_string(stageCount);
    for (const std::string& part : split(text, ',')) {
        // The search starts at the second character, so that a leading minus stays with its
        // number: "-3" reads as the single stage −3 and fails the range check, while "1-10" splits
        // at its dash.
        const std::size_t dash = part.find('-', 1);
        const auto first = CommandLine::parseInteger(part.substr(0, dash));
        // A single number is the range from itself to itself, so both forms share the checks and
        // the loop.
        const auto last =
            dash == std::string::npos ? first : CommandLine::parseInteger(part.substr(dash + 1));
        if (!first || !last)
            return "--stages: expected N, A-B or a list of them: '" + text + "'";
        // Keeps the loop short and the cast to int within range; "8-3" is refused rather than
        // turned round.
        if (*first < 1 || *last > stageCount || *first > *last)
            return "--stages: '" + part + "' is not within " + range + " (and A ≤ B)";
        // Overlaps are merged, not refused: "1-3,2" gives 1, 2, 3.
        for (long long s = *first; s <= *last; ++s)
            if (std::find(stages.begin(), stages.end(), s) == stages.end())
                stages.push_back(static_cast<int>(s));
    }
    // Puts lists that name the same stages differently into one order. attemptAt counts through
    // this list, so "40,1-10" and "1-10,40" give the same attempts the same indices.
    std::sort(stages.begin(), stages.end());
    return {};
}

// Unlike the stages, bots stay in the order given, and a repeated one is refused. The order enters
// the numbering of the attempts.
std::string parseBots(const std::string& text, std::vector<std::string>& bots) {
    for (const std::string& name : split(text, ',')) {
        if (!Bot::isName(name))
            return "--bot: unknown bot '" + name + "' (classic, novice, greedy, planner)";
        if (std::find(bots.begin(), bots.end(), name) != bots.end())
            return "--bot: '" + name + "' is named twice";
        bots.push_back(name);
    }
    return {};
}

// "K/N" with 1 ≤ K ≤ N ≤ kMaxShards; empty error text when it reads.
std::string parseShard(const std::string& text, int& index, int& count) {
    const std::size_t slash = text.find('/');
    const auto k = CommandLine::parseInteger(text.substr(0, slash));
    // Without a slash the whole text was read as K; leaving N empty makes the check below refuse
    // it.
    const auto n = slash == std::string::npos ? std::nullopt
                                              : CommandLine::parseInteger(text.substr(slash + 1));
    if (!k || !n || *n < 1 || *n > kMaxShards || *k < 1 || *k > *n)
        return "--shard: expected K/N with 1 ≤ K ≤ N ≤ " + std::to_string(kMaxShards) + ": '" +
               text + "'";
    // Written only once both numbers have passed, so a refused text leaves the options as they
    // were.
    index = static_cast<int>(*k);
    count = static_cast<int>(*n);
    return {};
}

LabOptions::Result parseMerge(const std::vector<std::string>& args) {
    LabOptions o;
    o.merge = true;
    // Drops the default directory, so that the check at the end can tell that --out was not given.
    o.outDir.clear();
    auto fail = [](const std::string& message) {
        return LabOptions::Result{std::nullopt, "merge: " + message};
    };
    // Starts at 1, as args[0] is the word merge itself.
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& name = args[k];
        if (name == "--out") {
            std::string missing;
            const auto v = CommandLine::takeValue(args, k, missing);
            if (!v)
                return fail(missing);
            if (v->empty())
                return fail("--out: empty value");
            o.outDir = *v;
        } else if (name == "--quiet") {
            o.quiet = true;
        } else if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name.rfind("--", 0) == 0) {
            return fail("unknown option '" + name + "'");
        } else {
            o.parts.push_back(name);
        }
    }
    // Comes before the checks for parts and --out, so that merge --help works with nothing else
    // given.
    if (o.help)
        return {o, {}};
    if (o.parts.empty())
        return fail("no parts given");
    if (o.outDir.empty())
        return fail("--out DIR is needed");
    return {o, {}};
}

// --runs, --seed or --jobs with its value; empty error text when it reads.
std::string takeCount(const std::string& name, const std::string& v, LabOptions& o) {
    const auto n = CommandLine::parseInteger(v);
    if (!n)
        return name + ": not a whole number: '" + v + "'";
    if (name == "--runs") {
        if (*n < 1 || *n > kMaxRuns)
            return "--runs: must be 1 … " + std::to_string(kMaxRuns) + ": '" + v + "'";
        o.runs = static_cast<int>(*n);
    } else if (name == "--jobs") {
        if (*n < 1 || *n > kMaxJobs)
            return "--jobs: must be 1 … " + std::to_string(kMaxJobs) + ": '" + v + "'";
        o.jobs = static_cast<int>(*n);
    } else {
        // Any 64-bit seed passes here. Whether the last seed still fits depends on --runs, which
        // may come later, so parse checks that after the loop.
        o.seed = *n;
    }
    return {};
}

// --layouts, --out, --resume or --scratch with its value; `outGiven` notes
// an --out, so that it and a --resume may not name two directories.
std::string takePath(const std::string& name, const std::string& v, bool& outGiven, LabOptions& o) {
    if (v.empty())
        return name + ": empty value";
    // "--out a --resume a" is accepted and "--out a --resume b" refused, in either order, as is a
    // second --out with another value. The paths are compared as text, so "a" and "a/" count as
    // different.
    if ((name == "--out" || name == "--resume") && (outGiven || o.resume) && v != o.outDir)
        return name + ": the run's directory is given twice, apart";
    if (name == "--layouts")
        o.layoutsPath = v;
    else if (name == "--scratch")
        o.scratchDir = v;
    else
        o.outDir = v;
    // Both flags, once set, stay set whatever options follow.
    outGiven = outGiven || name == "--out";
    o.resume = o.resume || name == "--resume";
    return {};
}

// One option that takes a value, with it; empty error text when it reads.
std::string takeValued(const std::string& name, const std::string& v, bool& outGiven,
                       LabOptions& o) {
    if (name == "--stages") {
        // Parsed into a list of its own, so an error leaves the options alone and a repeated
        // --stages replaces the earlier list instead of adding to it. The bots below work the same
        // way.
        std::vector<int> stages;
        std::string error = parseStages(v, stages);
        if (error.empty())
            o.stages = std::move(stages);
        return error;
    }
    if (name == "--bot") {
        std::vector<std::string> bots;
        std::string error = parseBots(v, bots);
        if (error.empty())
            o.bots = std::move(bots);
        return error;
    }
    if (name == "--runs" || name == "--seed" || name == "--jobs")
        return takeCount(name, v, o);
    if (name == "--shard") {
        std::string error = parseShard(v, o.shardIndex, o.shardCount);
        o.shard = o.shard || error.empty();
        return error;
    }
    return takePath(name, v, outGiven, o);
}

// Has to agree with takeValued: a name listed here that no branch there handles would fall through
// to takePath and be stored as the output directory.
bool takesValue(const std::string& name) {
    for (const char* option : {"--stages", "--bot", "--runs", "--seed", "--jobs", "--layouts",
                               "--out", "--resume", "--scratch", "--shard"})
        if (name == option)
            return true;
    return false;
}

} // namespace

const char* LabOptions::usage() {
    return "usage: tellumbo-lab [--stages 1-80] [--runs 100] [--seed 1] [--jobs N]\n"
           "                    [--bot NAME[,NAME…]] [--layouts FILE] [--out DIR] [--quiet]\n"
           "                    [--shard K/N] [--resume DIR]\n"
           "       tellumbo-lab merge PART… --out DIR [--quiet]\n"
           "       tellumbo-lab compare A B [--out DIR] [--quiet]\n";
}

const char* LabOptions::helpText() {
    // Static, so that the pointer returned stays valid after the call; the text is put together
    // once.
    static const std::string text =
        std::string(usage()) +
        "\n"
        "Plays RUNS attempts of every stage by every bot, with the seeds SEED, SEED+1, …,\n"
        "each as `tellumbo --headless --start game --stage N --seed S --epoch 0 --autoplay\n"
        "--bot NAME --exit-on-result` on a fresh data directory plays it, in JOBS worker\n"
        "processes, and writes into DIR:\n"
        "  attempts.csv  one row per attempt, with the panels it left (dirtyCells)\n"
        "  stages.csv    per stage and bot: clear rate with its 95 % interval, time left,\n"
        "                stars, reshuffles, panels left on time-ups\n"
        "  report.json   the same\n"
        "  index.html    the report as one page: a difficulty curve per bot, a sortable\n"
        "                table with each layout's panels left at time-up, the command\n"
        "                that plays a failing attempt\n"
        "\n"
        "  --stages     N, A-B or a list (1-10,40); default 1-80\n"
        "  --runs       attempts per stage and bot (1 … 1000000); default 100\n"
        "  --seed       the first attempt's seed; default 1\n"
        "  --jobs       worker processes (1 … 256); default: $JOBS, else the cores\n"
        "  --bot        classic, novice, greedy, planner, or a list; default all four\n"
        "  --layouts    stage layouts that replace the table's: a stage number, then its\n"
        "               8 rows from the top down, each 8 digits 0 … 5; '#' comments\n"
        "  --out        the report directory, created when missing; default lab-report\n"
        "  --quiet      no progress on standard error\n"
        "  --shard K/N  play only the K-th of N slices of the attempts (each a fair mix)\n"
        "               and write them as DIR/part-K-of-N.jsonl, not the report\n"
        "  --resume DIR go on with the run stopped in DIR (give its other arguments\n"
        "               again; they must be the same)\n"
        "\n"
        "  merge PART… --out DIR   the parts of every shard of one run into DIR: the\n"
        "               four files of the whole run, byte for byte\n"
        "\n"
        "compare A B: sets two reports side by side (A and B are report directories, or\n"
        "their report.json): per stage and bot both played, the change in clear rate from\n"
        "A to B with its 95 % interval (Newcombe's hybrid score interval), marked when it\n"
        "leaves out 0; writes DIR/index.html and DIR/compare.csv (default lab-compare).\n"
        "\n"
        "Each result is written to DIR as it comes (.journal.jsonl, gone once the\n"
        "report is in place; a shard's part), so a run stopped by Ctrl-C, SIGTERM or\n"
        "SIGHUP is resumed. The four files are replaced together. A worker that dies\n"
        "is replaced and its attempt played again; one that kills two workers is\n"
        "counted as crashed. Attempts never reach the maker's service, whatever the\n"
        "environment says. Scratch goes in $TMPDIR, else /dev/shm.\n"
        "\n"
        "Exit status: 0 done, 2 bad options, layouts, parts, nothing to resume (the\n"
        "message names the line), or a report to compare that is damaged or shares no\n"
        "stage and bot with the other; 128 + N stopped by signal N; 1 any other\n"
        "failure.\n";
    return text.c_str();
}

LabOptions::Result LabOptions::parse(const std::vector<std::string>& args, int cores) {
    // The word merge counts only as the first argument; after it a different set of options holds.
    if (!args.empty() && args[0] == "merge")
        return parseMerge(args);
    LabOptions o;
    bool outGiven = false;
    // A count of cores of 0 still gives one job. A later --jobs overrides this.
    o.jobs = std::clamp(cores, 1, kMaxJobs);
    auto fail = [](const std::string& message) { return Result{std::nullopt, message}; };
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& name = args[k];
        if (name == "--quiet") {
            o.quiet = true;
        } else if (name == "--help" || name == "-h") {
            o.help = true;
        } else if (name == "--worker") {
            // Put first by workerArguments when the lab starts its own worker processes; usage
            // does not list it.
            o.worker = true;
        } else if (takesValue(name)) {
            std::string missing;
            const auto v = CommandLine::takeValue(args, k, missing);
            if (!v)
                return fail(missing);
            // takeValued works on o directly, so after an error o may be half filled; fail returns
            // no options at all.
            if (std::string error = takeValued(name, *v, outGiven, o); !error.empty())
                return fail(error);
        } else {
            return fail("unknown option '" + name + "'");
        }
    }
    // An empty list can only mean that the option was not given, since a given one holds at least
    // one entry or has failed. From here on neither list is empty, which attemptAt needs for its
    // divisions.
    if (o.stages.empty())
        for (int s = 1; s <= stageCount; ++s)
            o.stages.push_back(s);
    if (o.bots.empty())
        o.bots.assign(Bot::kNames.begin(), Bot::kNames.end());
    // The last seed must be a seed too.
    if (o.seed > std::numeric_limits<std::int64_t>::max() - (o.runs - 1))
        return fail("--seed: " + std::to_string(o.seed) + " + --runs goes past the largest seed");
    return Result{o, {}};
}

// What a worker has to know to arrive at the same attempts: parse must turn these arguments back
// into the same runs, seed, stages and bots. Jobs, shard and output directory are not passed on.
// An option added later that changes what an attempt is belongs here too.
std::vector<std::string> LabOptions::workerArguments() const {
    std::vector<std::string> args = {"--worker", "--runs", std::to_string(runs), "--seed",
                                     std::to_string(seed)};
    // Written out singly, as in "1,2,3", which parseStages reads back to the same list.
    std::string stageList;
    for (const int s : stages)
        stageList += (stageList.empty() ? "" : ",") + std::to_string(s);
    args.insert(args.end(), {"--stages", stageList});
    std::string botList;
    for (const auto& b : bots)
        botList += (botList.empty() ? "" : ",") + b;
    args.insert(args.end(), {"--bot", botList});
    // Left out when empty, because takePath refuses an empty value.
    if (!layoutsPath.empty())
        args.insert(args.end(), {"--layouts", layoutsPath});
    if (!scratchDir.empty())
        args.insert(args.end(), {"--scratch", scratchDir});
    return args;
}

namespace {

// Works modulo 2^64 through unsigned overflow. The result depends on nothing but x, which the
// shards' agreement rests on.
std::uint64_t mixed(std::uint64_t x) {
    // splitmix64's finaliser.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A fixed pseudo-random permutation of 0 … total − 1: a four-round Feistel
// network on the smallest square power of two that holds total, walked
// until it lands within (under four steps on average).
std::uint64_t scattered(std::uint64_t index, std::uint64_t total) {
    // half is the width in bits of each half of x. For 80 stages, 4 bots and 100 runs total is
    // 32000: 2^14 is too small and 2^16 holds it, so half is 8 and mask 255. The test half < 32
    // comes first, so the shift never reaches 64 bits, which would be undefined.
    unsigned half = 1;
    while (half < 32 && (std::uint64_t{1} << (2 * half)) < total)
        ++half;
    const std::uint64_t mask = (std::uint64_t{1} << half) - 1;
    // index must be below total. The rounds permute all numbers of 2 × half bits, so walking on
    // from index must at the latest come back to index itself, and the loop ends.
    std::uint64_t x = index;
    do {
        std::uint64_t left = x >> half, right = x & mask;
        for (std::uint64_t round = 0; round < 4; ++round) {
            // A round can be undone whatever mixed returns, since the old right half is kept and
            // the left only XORed. That makes the whole a permutation, with no two indices on one
            // place. A changed constant or number of rounds would deal the attempts differently,
            // and shards played before and after would no longer fit together.
            const std::uint64_t next = left ^ (mixed(right + round * 0x9e3779b97f4a7c15ULL) & mask);
            left = right;
            right = next;
        }
        x = left << half | right;
    } while (x >= total);
    return x;
}

} // namespace

int LabOptions::shardOf(std::size_t index, std::size_t total, int shardCount) {
    // A lone attempt goes to shard 1, which agrees with shardSize: 1 for the first shard and 0 for
    // the others.
    if (shardCount <= 1 || total <= 1)
        return 1;
    // Attempts dealt round the shards in the order of the permutation: each
    // shard gets the same count, ±1, and its share of every stage and bot,
    // where dealing them in the run's order would give a shard one bot alone
    // whenever the count of shards divides that of stages × bots.
    return static_cast<int>(scattered(index, total) % static_cast<std::uint64_t>(shardCount)) + 1;
}

std::size_t LabOptions::shardSize(std::size_t total, int shardIndex, int shardCount) {
    // Counts the places 0 … total − 1 that leave the remainder k, without walking them. For 10
    // attempts in 3 shards that is (10 + 2) / 3 = 4, (9 + 2) / 3 = 3 and (8 + 2) / 3 = 3. The test
    // total > k keeps the unsigned subtraction from wrapping when there are more shards than
    // attempts; shardIndex must be at least 1 for the same reason.
    const auto k = static_cast<std::size_t>(shardIndex - 1);
    return total > k ? (total - k + static_cast<std::size_t>(shardCount) - 1) /
                           static_cast<std::size_t>(shardCount)
                     : 0;
}

std::vector<std::size_t> LabOptions::shardAttempts() const {
    // Asks for the shard of every attempt of the run, so the indices come out ascending, and there
    // are as many as shardSize tells.
    std::vector<std::size_t> indices;
    const std::size_t total = attemptCount();
    for (std::size_t i = 0; i < total; ++i)
        if (shardOf(i, total, shardCount) == shardIndex)
            indices.push_back(i);
    return indices;
}

LabAttempt::Plan LabOptions::attemptAt(std::size_t index) const {
    // The bot changes fastest, then the stage, then the seed. With stages 1 to 80 and four bots
    // perRun is 320, so index 325 is run 1, rest 5: stages[1], which is stage 2, bots[1], and the
    // seed plus 1. All bots thus meet a stage with the same seeds.
    const std::size_t perRun = stages.size() * bots.size();
    const std::size_t run = index / perRun;
    const std::size_t rest = index % perRun;
    LabAttempt::Plan plan;
    plan.stage = stages[rest / bots.size()];
    plan.bot = bots[rest % bots.size()];
    // Cannot overflow for a run below runs, as parse has refused a seed whose last attempt would
    // go past the largest value.
    plan.seed = seed + static_cast<std::int64_t>(run);
    return plan;
}
