#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads back the figures of a lab report (its report.json) that a comparison
// needs: per stage its layout and, per bot, how many attempts came to a clear
// and to a result. The file is outside input: anything that is not such a
// report is refused with a message naming what is wrong, never half read.
class LabReportReader {
public:
    struct Cell {
        int attempts = 0;
        int clears = 0;
        int finished = 0; // attempts with a result: clear or time-up
    };
    struct Stage {
        int stage = 0;
        std::vector<std::string> layout; // 8 rows of 8 tile digits, top first
        bool replaced = false;
        std::vector<Cell> cells; // in the order of Report::bots
    };
    struct Report {
        int runs = 0;
        std::int64_t seed = 0;
        std::string layouts; // the --layouts file named, or empty
        std::vector<std::string> bots;
        std::vector<Stage> stages; // in stage order, each once
    };
    struct Result {
        std::optional<Report> report;
        std::string error; // set when report is empty
    };

    [[nodiscard]] static Result parse(const std::string& text);
};
