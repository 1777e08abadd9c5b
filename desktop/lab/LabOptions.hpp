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
    // A worker process of a run (started by the lab itself, not documented).
    bool worker = false;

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
};

struct LabOptionsParseResult {
    std::optional<LabOptions> options;
    std::string error; // set when options is empty
};
