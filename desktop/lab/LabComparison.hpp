#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/lab/LabReportReader.hpp"

// Two lab reports side by side (A, then B: the change is B − A): per stage
// and bot that both played, the change in clear rate with its 95 % interval
// (Newcombe's hybrid score interval for a difference of two proportions),
// marked when the interval leaves out 0. What only one of them played is
// named, not compared.
class LabComparison {
public:
    struct Side {
        int clears = 0;
        int finished = 0;
        int unfinished = 0;
        [[nodiscard]] std::optional<double> rate() const;
    };
    struct Row {
        int stage = 0;
        std::string bot;
        Side a, b;
        bool layoutChanged = false;
        // None unless both sides have an attempt with a result.
        std::optional<double> change, low, high;
        [[nodiscard]] bool marked() const { return low && (*low > 0 || *high < 0); }
    };

    LabComparison(const LabReportReader::Report& a, const LabReportReader::Report& b);

    [[nodiscard]] const std::vector<Row>& rows() const { return m_rows; } // stage, then bot
    [[nodiscard]] bool empty() const { return m_rows.empty(); }
    // What one report has and the other lacks.
    [[nodiscard]] const std::vector<int>& stagesOnlyIn(bool inB) const {
        return inB ? m_stagesOnlyB : m_stagesOnlyA;
    }
    [[nodiscard]] const std::vector<std::string>& botsOnlyIn(bool inB) const {
        return inB ? m_botsOnlyB : m_botsOnlyA;
    }
    // A line of what is left out, or empty.
    [[nodiscard]] std::string leftOut() const;

    [[nodiscard]] std::string csv() const;
    // `nameA`, `nameB`: how the page names the two reports.
    [[nodiscard]] nlohmann::ordered_json json(const std::string& nameA,
                                              const std::string& nameB) const;

private:
    std::vector<Row> m_rows;
    std::vector<int> m_stagesOnlyA, m_stagesOnlyB;
    std::vector<std::string> m_botsOnlyA, m_botsOnlyB;
    std::vector<std::string> m_bots;
};
