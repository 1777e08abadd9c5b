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
#include "desktop/lab/ComparePage.hpp"
#include "desktop/lab/LabComparison.hpp"
#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/LabProgress.hpp"
#include "desktop/lab/LabReport.hpp"
#include "desktop/lab/LabReportReader.hpp"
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

// A report to compare: a report directory or its report.json, read whole;
// the report or empty with `error` set.
std::optional<LabReportReader::Report> readReport(const std::string& path, std::string& error) {
    std::error_code failed;
    const std::filesystem::path file = std::filesystem::is_directory(path, failed)
                                           ? std::filesystem::path(path) / "report.json"
                                           : std::filesystem::path(path);
    // Far beyond any report (a million attempts is some 300 MB): a bigger file
    // is not one, and is not read into memory.
    constexpr std::uintmax_t kLargest = std::uintmax_t{1} << 30;
    const std::uintmax_t size = std::filesystem::file_size(file, failed);
    std::ifstream in(file, std::ios::binary);
    if (failed || !in) {
        error = "cannot read '" + file.string() + "'";
        return std::nullopt;
    }
    if (size > kLargest) {
        error = file.string() + ": too large for a report";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    LabReportReader::Result parsed = LabReportReader::parse(text.str());
    if (!parsed.report)
        error = file.string() + ": " + parsed.error;
    return std::move(parsed.report);
}

int compareReports(const std::vector<std::string>& args) {
    std::vector<std::string> paths;
    std::string outDir = "lab-compare";
    bool quiet = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string missing;
        if (args[k] == "--out") {
            const auto value = CommandLine::takeValue(args, k, missing);
            if (!value)
                return badUsage("compare: " + missing);
            if (value->empty())
                return badUsage("compare: --out: empty value");
            outDir = *value;
        } else if (args[k] == "--quiet") {
            quiet = true;
        } else if (args[k].rfind("--", 0) == 0) {
            return badUsage("compare: unknown option '" + args[k] + "'");
        } else {
            paths.push_back(args[k]);
        }
    }
    if (paths.size() != 2)
        return badUsage("compare: expected two reports, A and B");
    std::vector<LabReportReader::Report> reports;
    for (const std::string& path : paths) {
        std::string error;
        auto report = readReport(path, error);
        if (!report) {
            std::cerr << "tellumbo-lab: compare: " << error << '\n';
            return 2;
        }
        reports.push_back(std::move(*report));
    }
    const LabComparison comparison(reports[0], reports[1]);
    if (comparison.empty()) {
        std::cerr << "tellumbo-lab: compare: the two reports share no stage played by the same bot"
                  << (comparison.leftOut().empty() ? "" : " (" + comparison.leftOut() + ")")
                  << '\n';
        return 2;
    }
    std::error_code failed;
    std::filesystem::create_directories(outDir, failed);
    const std::filesystem::path out(outDir);
    const std::string page = ComparePage::html(comparison.json(paths[0], paths[1]));
    for (const auto& [name, text] :
         {std::pair{"compare.csv", comparison.csv()}, std::pair{"index.html", page}}) {
        std::ofstream file(out / name, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            std::cerr << "tellumbo-lab: compare: cannot write '" << (out / name).string() << "'\n";
            return 1;
        }
    }
    if (!quiet) {
        std::size_t marked = 0;
        for (const LabComparison::Row& row : comparison.rows())
            marked += row.marked() ? 1 : 0;
        std::cerr << "tellumbo-lab: compare: " << marked << " of " << comparison.rows().size()
                  << " changes in clear rate leave out 0 in their 95 % interval\n";
        if (!comparison.leftOut().empty())
            std::cerr << "tellumbo-lab: compare: not compared: " << comparison.leftOut() << '\n';
        std::cerr << "tellumbo-lab: the comparison is " << (out / "index.html").string() << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "compare")
        return compareReports({args.begin() + 1, args.end()});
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
