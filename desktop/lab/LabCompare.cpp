/*
 * Compares two lab reports from the command line and writes the result as a web page and a CSV.
 * Control runs straight down: the arguments are parsed, both reports are read whole, a
 * LabComparison pairs their stages and bots, and the two files are put into the output directory
 * as a set. Bad arguments, an unreadable report or reports with nothing in common end with status
 * 2 before the output directory is touched; a failure to write ends with 1. Messages go to
 * standard error, and helpers that can fail pass their text back through an error argument for run
 * to print.
 */
#include "desktop/lab/LabCompare.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "desktop/lab/ComparePage.hpp"
#include "desktop/lab/LabComparison.hpp"
#include "desktop/lab/LabOptions.hpp"
#include "desktop/lab/LabReportReader.hpp"
#include "desktop/lab/OutputSet.hpp"
#include "desktop/runner/CommandLine.hpp"

namespace {

// Returns the exit status itself, so a parser can report and leave in one statement.
int badUsage(const std::string& message) {
    std::cerr << "tellumbo-lab: " << message << '\n' << LabOptions::usage();
    return 2;
}

// A report to compare: a report directory or its report.json, read whole;
// the report or empty with `error` set.
std::optional<LabReportReader::Report> readReport(const std::string& path, std::string& error) {
    std::error_code failed;
    // The error_code overload does not throw: a path that does not exist counts as no directory,
    // is taken as the file itself and is refused below.
    const std::filesystem::path file = std::filesystem::is_directory(path, failed)
                                           ? std::filesystem::path(path) / "report.json"
                                           : std::filesystem::path(path);
    // Far beyond any report (a million attempts is some 300 MB): a bigger file
    // is not one, and is not read into memory.
    constexpr std::uintmax_t kLargest = std::uintmax_t{1} << 30;
    const std::uintmax_t size = std::filesystem::file_size(file, failed);
    std::ifstream in(file, std::ios::binary);
    // Must come before the size check: a failed file_size returns the largest uintmax_t, which
    // would otherwise be reported as a file too large.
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
    // The report is a member of a local, so without the move it would be copied on return. When
    // parsing failed it is empty, and error already holds the reason.
    return std::move(parsed.report);
}

struct Arguments {
    // Exactly two once parseArguments has returned 0. Their order counts: the change is the
    // second's rate less the first's.
    std::vector<std::string> paths; // A and B
    std::string outDir = "lab-compare";
    bool quiet = false;
};

// 0, or the exit status of a bad command line.
int parseArguments(const std::vector<std::string>& args, Arguments& parsed) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string missing;
        if (args[k] == "--out") {
            const auto value = CommandLine::takeValue(args, k, missing);
            if (!value)
                return badUsage("compare: " + missing);
            if (value->empty())
                return badUsage("compare: --out: empty value");
            parsed.outDir = *value;
        } else if (args[k] == "--quiet") {
            parsed.quiet = true;
        } else if (args[k].rfind("--", 0) == 0) {
            // Only a double dash marks an option; an argument such as -x is taken as a report
            // path.
            return badUsage("compare: unknown option '" + args[k] + "'");
        } else {
            parsed.paths.push_back(args[k]);
        }
    }
    if (parsed.paths.size() != 2)
        return badUsage("compare: expected two reports, A and B");
    return 0;
}

// The page and the CSV, replaced as a set as the run's report is, so that a
// reader never finds one from each comparison.
bool writeComparison(const LabComparison& comparison, const Arguments& args, std::string& error) {
    std::error_code failed;
    // A directory that already exists is no error here.
    std::filesystem::create_directories(args.outDir, failed);
    if (failed) {
        error = "cannot make the directory '" + args.outDir + "': " + failed.message();
        return false;
    }
    // The page is rendered before the set is opened, so the callback only has the CSV to format
    // and the two files to write. The && there stops at the first file that fails and keeps its
    // message.
    const std::string page = ComparePage::html(comparison.json(args.paths[0], args.paths[1]));
    return OutputSet::replace(
        args.outDir,
        [&](const std::string& dir, std::string& e) {
            const std::filesystem::path base(dir);
            return OutputSet::writeFile(base / "compare.csv", comparison.csv(), e) &&
                   OutputSet::writeFile(base / "index.html", page, e);
        },
        error);
}

void printSummary(const LabComparison& comparison, const std::filesystem::path& out) {
    // Rows without an interval count in the total but never as marked: 12 rows of which 3 are
    // marked print as 3 of 12.
    std::size_t marked = 0;
    for (const LabComparison::Row& row : comparison.rows())
        marked += row.marked() ? 1 : 0;
    std::cerr << "tellumbo-lab: compare: " << marked << " of " << comparison.rows().size()
              << " changes in clear rate leave out 0 in their 95 % interval\n";
    if (!comparison.leftOut().empty())
        std::cerr << "tellumbo-lab: compare: not compared: " << comparison.leftOut() << '\n';
    std::cerr << "tellumbo-lab: the comparison is " << (out / "index.html").string() << '\n';
}

} // namespace

int LabCompare::run(const std::vector<std::string>& args) {
    Arguments parsed;
    // Any status but 0 has had its message printed already.
    if (const int status = parseArguments(args, parsed))
        return status;
    std::vector<LabReportReader::Report> reports;
    // A is read first and lands in reports[0]; the first report that cannot be read ends the run,
    // so the second may go unread.
    for (const std::string& path : parsed.paths) {
        std::string error;
        auto report = readReport(path, error);
        if (!report) {
            std::cerr << "tellumbo-lab: compare: " << error << '\n';
            return 2;
        }
        reports.push_back(std::move(*report));
    }
    const LabComparison comparison(reports[0], reports[1]);
    // True when no stage and bot pair is shared, even if the reports share stages alone or bots
    // alone; leftOut then tells what each side had.
    if (comparison.empty()) {
        std::cerr << "tellumbo-lab: compare: the two reports share no stage played by the same bot"
                  << (comparison.leftOut().empty() ? "" : " (" + comparison.leftOut() + ")")
                  << '\n';
        return 2;
    }
    std::string error;
    if (!writeComparison(comparison, parsed, error)) {
        std::cerr << "tellumbo-lab: compare: " << error << '\n';
        return 1;
    }
    if (!parsed.quiet)
        printSummary(comparison, parsed.outDir);
    return 0;
}
