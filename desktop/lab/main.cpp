// The level lab: plays many attempts of the stages by the built-in bots and
// writes a difficulty report (CSV, JSON and one page for a browser).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "desktop/lab/LabCompare.hpp"
#include "desktop/lab/LabMerge.hpp"
#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/LabRun.hpp"
#include "desktop/lab/LabWorker.hpp"
#include "desktop/lab/LayoutFile.hpp"
#include "desktop/runner/CommandLine.hpp"
#include "play/StageLayouts.hpp"

namespace {

// Returns 2, the exit status for a bad command line or input file; a run that fails later exits
// with 1.
int badUsage(const std::string& message) {
    std::cerr << "tellumbo-lab: " << message << '\n' << LabOptions::usage();
    return 2;
}

// Reads and applies --layouts; an error text for standard error, or empty.
std::string applyLayouts(const std::string& path, LabRun::Layouts& replaced) {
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
        replaced[stage.stage] = stage.rows;
    }
    return {};
}

// Reads the link to the running executable, so that the workers run the same program even when
// argv[0] is a bare name found through PATH. Where the link cannot be read, argv[0] has to do.
std::string programPath(const char* argv0) {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::string(argv0) : self.string();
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
    if (!args.empty() && args.front() == "compare")
        return LabCompare::run({args.begin() + 1, args.end()});
    auto parsed = LabOptions::parse(args, defaultJobs());
    if (!parsed.options)
        return badUsage(parsed.error);
    const LabOptions options = std::move(*parsed.options);
    if (options.help) {
        std::cout << LabOptions::helpText();
        return 0;
    }
    if (options.merge)
        return LabMerge::run(options);
    LabRun::Layouts replaced;
    if (!options.layoutsPath.empty()) {
        const std::string error = applyLayouts(options.layoutsPath, replaced);
        if (!error.empty()) {
            std::cerr << "tellumbo-lab: " << error << '\n';
            return 2;
        }
    }
    if (options.worker)
        return LabWorker::run(options);
    return LabRun(options, std::move(replaced), programPath(argv[0])).run();
}
