#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/lab/LabAttempt.hpp"

// The level lab's command line. parse() never exits: a bad option gives an
// error text naming it, which main prints before leaving with status 2.
struct LabOptions {
    std::vector<int> stages;       // in order, each once
    int runs = 100;                // attempts of each stage by each bot
    std::int64_t seed = 1;         // the first attempt's seed; then seed + 1, …
    int jobs = 0;                  // worker processes; 0 until parse sets the cores
    std::vector<std::string> bots; // in the order given; all four by default
    std::string layoutsPath;
    std::string outDir = "lab-report";
    bool quiet = false;
    bool help = false;
    // --shard K/N: this run plays the K-th of N slices of the attempts
    // (1 ≤ K ≤ N) and writes a part; 1/1 is the whole run.
    int shardIndex = 1;
    int shardCount = 1;
    bool shard = false; // --shard given: a part, not the report, is written
    // --resume DIR: go on with the run that DIR's journal holds (DIR is --out).
    bool resume = false;
    // `tellumbo-lab merge PART… --out DIR`: the parts into the report.
    bool merge = false;
    std::vector<std::string> parts;
    // A worker process of a run (started by the lab itself, not documented),
    // and the lab's scratch directory that it keeps its own in.
    bool worker = false;
    std::string scratchDir;

    using Result = struct LabOptionsParseResult;
    // args: argv[1 …]; `cores` is the default of --jobs.
    static Result parse(const std::vector<std::string>& args, int cores);
    static const char* usage();
    static const char* helpText();

    // The options a worker is started with, so that it plans the same run.
    [[nodiscard]] std::vector<std::string> workerArguments() const;
    // Attempt `index` of the run (0 … attemptCount() − 1). Runs go round the
    // stages and bots, so that slow and quick attempts mix from the start.
    [[nodiscard]] LabAttempt::Plan attemptAt(std::size_t index) const;
    [[nodiscard]] std::size_t attemptCount() const {
        return stages.size() * bots.size() * static_cast<std::size_t>(runs);
    }
    // The shard (1 … shardCount) that plays attempt `index` of `total`. The
    // attempts are scattered over the shards by a fixed pseudo-random
    // permutation, so that each gets its share of every stage and bot — slow
    // and quick alike — whatever the counts, and the shards' sizes differ by
    // at most one.
    [[nodiscard]] static int shardOf(std::size_t index, std::size_t total, int shardCount);
    // How many attempts of `total` shard K of N plays.
    [[nodiscard]] static std::size_t shardSize(std::size_t total, int shardIndex, int shardCount);
    // The attempts of this run's shard, in the run's order.
    [[nodiscard]] std::vector<std::size_t> shardAttempts() const;
};

struct LabOptionsParseResult {
    std::optional<LabOptions> options;
    std::string error; // set when options is empty
};
