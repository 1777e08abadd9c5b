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
#include "desktop/runner/CommandLine.hpp"

namespace {

int badUsage(const std::string& message) {
    std::cerr << "tellumbo-lab: " << message << '\n' << LabOptions::usage();
    return 2;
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

} // namespace

int LabCompare::run(const std::vector<std::string>& args) {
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
