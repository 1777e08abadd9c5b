#pragma once

#include <cstdint>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

class LabStats;

// The files of a lab report: attempts.csv, stages.csv, report.json and the
// page (ReportPage). Their text follows from the figures alone — no clock,
// no host, no count of workers — so the same run writes the same bytes.
class LabReport {
public:
    struct Run {
        int runs = 0;
        std::int64_t seed = 0;
        std::string layoutsPath; // empty: the table's layouts
        std::set<int> replaced;  // stages whose layout the file replaced
    };

    LabReport(const LabStats& stats, Run run);

    [[nodiscard]] std::string attemptsCsv() const;
    [[nodiscard]] std::string stagesCsv() const;
    // Everything: the run, the star thresholds, per stage its layout and per
    // bot its figures, per bot its totals, and every attempt.
    [[nodiscard]] nlohmann::ordered_json json(bool withAttempts = true) const;

    // Writes the four files into `dir` (created when missing); false with
    // a message naming the file that could not be written.
    bool write(const std::string& dir, std::string& error) const;

    // The least time left, in whole seconds, that earns 2 and 3 stars.
    [[nodiscard]] static int secondsForStars(int stars);
    // Figures as the lab's files write them: rounded so that they read well,
    // and the same figure always printed the same way, whatever the locale.
    [[nodiscard]] static double rounded(double value, int decimals);
    [[nodiscard]] static std::string fixed(double value, int decimals);

private:
    const LabStats& m_stats;
    Run m_run;
};
