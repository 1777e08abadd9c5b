// The level lab: plays many attempts of the stages by the built-in bots and
// writes a difficulty report (CSV, JSON and one page for a browser).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "desktop/CommandLine.hpp"
#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/LabProgress.hpp"
#include "desktop/lab/LabReport.hpp"
#include "desktop/lab/LabStats.hpp"
#include "desktop/lab/LabWorker.hpp"
#include "desktop/lab/LayoutFile.hpp"
#include "desktop/lab/WorkerPool.hpp"
#include "play/StageLayouts.hpp"

namespace {

int badUsage(const std::string& message) {
    std::cerr << "tellumbo-lab: " << message << '\n' << LabOptions::usage();
    return 2;
}

// Reads and applies --layouts; an error text for standard error, or empty.
std::string applyLayouts(const std::string& path, std::set<int>& replaced) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "--layouts: cannot read '" + path + "'";
    std::ostringstream text;
    text << in.rdbuf();
    const LayoutFile::Result parsed = LayoutFile::parse(text.str());
    if (!parsed.error.empty())
        return path + ": " + parsed.error;
    for (const LayoutFile::Stage& stage : parsed.stages) {
        replaceStageLayout(stage.stage, stage.rows);
        replaced.insert(stage.stage);
    }
    return {};
}

std::string programPath(const char* argv0) {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::string(argv0) : self.string();
}

void printTotals(const LabStats& stats) {
    for (const LabStats::BotTotal& t : stats.totals()) {
        std::cerr << "tellumbo-lab: " << t.bot << ": " << t.clears << " of " << t.attempts
                  << " cleared, " << t.stagesBelowHalf << " stages below 50 %, ";
        if (t.weakest.empty()) {
            std::cerr << "no stage came to a result";
        } else {
            std::cerr << (t.weakest.size() > 1 ? "weakest stages " : "weakest stage ");
            for (std::size_t k = 0; k < t.weakest.size(); ++k)
                std::cerr << (k ? ", " : "") << t.weakest[k];
            std::cerr << " (" << static_cast<int>(t.weakestRate * 100 + 0.5)
                      << (t.weakest.size() > 1 ? " %, tied)" : " %)");
        }
        if (t.unfinished > 0)
            std::cerr << ", " << t.unfinished << " unfinished";
        std::cerr << '\n';
    }
}

// The cores, unless JOBS (as the build scripts take it) says how many the
// machine may give; a JOBS that is no whole number from 1 is not taken.
int defaultJobs() {
    if (const char* jobs = std::getenv("JOBS"); jobs && *jobs) {
        if (const auto n = CommandLine::parseInteger(jobs); n && *n >= 1 && *n <= 1 << 16)
            return static_cast<int>(*n);
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    auto parsed = LabOptions::parse(args, defaultJobs());
    if (!parsed.options)
        return badUsage(parsed.error);
    const LabOptions options = std::move(*parsed.options);
    if (options.help) {
        std::cout << LabOptions::helpText();
        return 0;
    }
    std::set<int> replaced;
    if (!options.layoutsPath.empty()) {
        const std::string error = applyLayouts(options.layoutsPath, replaced);
        if (!error.empty()) {
            std::cerr << "tellumbo-lab: " << error << '\n';
            return 2;
        }
    }
    if (options.worker)
        return LabWorker::run(options);

    // Refused now rather than after minutes of play.
    std::error_code failed;
    std::filesystem::create_directories(options.outDir, failed);
    if (failed || !std::filesystem::is_directory(options.outDir, failed))
        return badUsage("--out: cannot make the directory '" + options.outDir + "'");

    const std::size_t total = options.attemptCount();
    std::vector<LabStats::Attempt> attempts(total);
    LabProgress progress(total, options.quiet, ::isatty(STDERR_FILENO) != 0,
                         [](const std::string& text) { std::cerr << text << std::flush; });
    // What a worker started afresh would parse, for one played in a fork.
    const std::vector<std::string> workerArguments = options.workerArguments();
    const LabOptions workerOptions =
        LabOptions::parse(workerArguments, defaultJobs()).options.value();
    WorkerPool pool(
        programPath(argv[0]), workerArguments,
        [&workerOptions] { return LabWorker::run(workerOptions); }, options.jobs);
    const bool played = pool.run(
        total,
        [&](std::size_t index, const LabAttempt::Result& result) {
            attempts[index] = {options.attemptAt(index), result};
            progress.advance();
        },
        [&](std::size_t index) {
            const LabAttempt::Plan plan = options.attemptAt(index);
            return "the attempt at stage " + std::to_string(plan.stage) + ", seed " +
                   std::to_string(plan.seed) + ", bot " + plan.bot;
        });
    progress.finish();
    if (!played) {
        std::cerr << "tellumbo-lab: " << pool.error() << '\n';
        return 1;
    }
    const LabStats stats(options.stages, options.bots, std::move(attempts));
    const LabReport report(stats, {options.runs, options.seed, options.layoutsPath, replaced});
    std::string error;
    if (!report.write(options.outDir, error)) {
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
