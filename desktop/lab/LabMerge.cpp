/*
 * Joins the part files of a sharded run into one report, and writes a report from a list of
 * attempts. Merging reads the parts one by one, holds each against the first, collects their
 * attempts and checks that no shard is missing before anything is written. It then puts the run's
 * own layouts in place and hands everything to writeReport, which computes the statistics, swaps
 * the files in as a set and prints the totals. Refused parts give status 2, a report that could
 * not be written gives 1.
 */
#include "desktop/lab/LabMerge.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "desktop/lab/LabPart.hpp"
#include "desktop/lab/LabReport.hpp"
#include "desktop/lab/OutputSet.hpp"
#include "play/StageLayouts.hpp"

namespace {

// Returns the status for refused input, so that each check in run is one return statement.
int refuse(const std::string& message) {
    std::cerr << "tellumbo-lab: merge: " << message << '\n';
    return 2;
}

void printTotals(const LabStats& stats) {
    for (const LabStats::BotTotal& t : stats.totals()) {
        std::cerr << "tellumbo-lab: " << t.bot << ": " << t.clears << " of " << t.attempts
                  << " cleared, " << t.stagesBelowHalf << " stages below 50 %, ";
        // Empty when the bot has no finished attempt on any stage, in which case there is no
        // weakest rate to print.
        if (t.weakest.empty()) {
            std::cerr << "no stage came to a result";
        } else {
            std::cerr << (t.weakest.size() > 1 ? "weakest stages " : "weakest stage ");
            for (std::size_t k = 0; k < t.weakest.size(); ++k)
                std::cerr << (k ? ", " : "") << t.weakest[k];
            // Adding 0.5 before the cast rounds to the nearest whole percent: 0.376 becomes 38.1
            // and prints as 38.
            std::cerr << " (" << static_cast<int>(t.weakestRate * 100 + 0.5)
                      << (t.weakest.size() > 1 ? " %, tied)" : " %)");
        }
        if (t.unfinished > 0)
            std::cerr << ", " << t.unfinished << " unfinished";
        std::cerr << '\n';
    }
}

} // namespace

int LabMerge::writeReport(const LabOptions& options, std::vector<LabStats::Attempt> attempts,
                          const std::set<int>& replaced) {
    const LabStats stats(options.stages, options.bots, std::move(attempts));
    const LabReport report(stats, {options.runs, options.seed, options.layoutsPath, replaced});
    std::error_code failed;
    std::filesystem::create_directories(options.outDir, failed);
    // A signal now would leave the set half made: it waits for the swap.
    sigset_t stopping, before;
    sigemptyset(&stopping);
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stopping, s);
    // The mask held until now is kept in before, so a signal the caller had blocked already stays
    // blocked afterwards.
    sigprocmask(SIG_BLOCK, &stopping, &before);
    std::string error;
    const bool written = OutputSet::replace(
        options.outDir,
        [&report](const std::string& dir, std::string& e) { return report.write(dir, e); }, error);
    // Comes before the result is looked at, so the mask is restored on success and on failure
    // alike. A signal that arrived meanwhile is delivered here, once the replacement is over.
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!written) {
        std::cerr << "tellumbo-lab: " << error << '\n';
        return 1;
    }
    if (!options.quiet) {
        printTotals(stats);
        std::cerr << "tellumbo-lab: the report is "
                  << (std::filesystem::path(options.outDir) / "index.html").string() << '\n';
    }
    return 0;
}

int LabMerge::run(const LabOptions& options) {
    // Header of the first part, the standard for the rest; first is that part's path, kept for the
    // message when another does not match.
    std::optional<LabPart::Header> run;
    std::string first;
    std::map<int, std::string> shards; // shard → its file
    std::vector<LabStats::Attempt> attempts;
    for (const std::string& path : options.parts) {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return refuse("cannot read '" + path + "'");
        std::ostringstream text;
        text << in.rdbuf();
        const LabPart::Contents part = LabPart::parse(text.str());
        // The error has to be ruled out before the header is dereferenced below.
        if (!part.error.empty())
            return refuse(path + ": " + part.error);
        const LabPart::Header& h = *part.header;
        if (!part.complete)
            return refuse(path + ": shard " + std::to_string(h.shardIndex) + "/" +
                          std::to_string(h.shardCount) + " is not finished (" +
                          std::to_string(part.entries.size()) +
                          " attempts so far); go on with it by --resume");
        if (!run) {
            run = h;
            first = path;
        } else if (!h.sameRun(*run) || h.shardCount != run->shardCount) {
            return refuse(path + " is a part of another run (" + h.describeRun() + ", " +
                          std::to_string(h.shardCount) + " shards) than " + first + " (" +
                          run->describeRun() + ", " + std::to_string(run->shardCount) + " shards)");
        }
        // emplace leaves an entry that is already there alone, so at->second is still the earlier
        // file and both can be named.
        if (const auto [at, added] = shards.emplace(h.shardIndex, path); !added)
            return refuse("shard " + std::to_string(h.shardIndex) +
                          " is given twice: " + at->second + " and " + path);
        for (const LabPart::Entry& e : part.entries)
            attempts.push_back({e.plan, e.result});
    }
    // Shards count from 1: with parts 1 and 3 of 3 the message names shard 2. At least one part
    // must have been given, or run is empty here; the merge command line is refused without one.
    for (int k = 1; k <= run->shardCount; ++k)
        if (shards.count(k) == 0)
            return refuse("shard " + std::to_string(k) + " of " + std::to_string(run->shardCount) +
                          " is missing");
    // The report shows the layouts the run played.
    std::set<int> replaced;
    // Has to happen before writeReport, which builds the report; the stage numbers go along so
    // that it knows which layouts were replaced.
    for (const auto& [stage, rows] : run->layouts) {
        replaceStageLayout(stage, rows);
        replaced.insert(stage);
    }
    // Stages, bots, runs and seed come from the parts' header; only the directory and quiet are
    // taken from the merge command line.
    LabOptions report = run->options();
    report.outDir = options.outDir;
    report.quiet = options.quiet;
    return writeReport(report, std::move(attempts), replaced);
}
