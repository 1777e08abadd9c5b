#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "desktop/lab/LabAttempt.hpp"

// The figures of a lab run: every attempt in a fixed order (stage, then bot
// in the order the run names them, then seed) and, per stage and bot, what
// the report shows. Everything here follows from the attempts alone, so the
// same attempts give the same figures however they were played.
class LabStats {
public:
    struct Attempt {
        LabAttempt::Plan plan;
        LabAttempt::Result result;
    };
    struct Quartiles {
        double mean = 0, q1 = 0, median = 0, q3 = 0;
    };
    struct Cell {
        int stage = 0;
        std::string bot;
        int attempts = 0;
        int clears = 0;
        double clearRate = 0;
        double low = 0, high = 0;          // the 95 % Wilson score interval
        std::optional<Quartiles> timeLeft; // over the clears; none without one
        std::array<int, 4> stars{};        // attempts with 0 … 3 stars
        double reshufflesPerAttempt = 0;
        int timeUps = 0;
        std::optional<double> panelsLeftOnTimeUps; // mean; none without a time-up
        int unfinished = 0;                        // attempts that ended without a result
    };
    struct BotTotal {
        std::string bot;
        int attempts = 0;
        int clears = 0;
        double clearRate = 0;
        int stagesBelowHalf = 0;
        int weakestStage = 0;
        double weakestRate = 0;
    };

    LabStats(std::vector<int> stages, std::vector<std::string> bots, std::vector<Attempt> attempts);

    [[nodiscard]] const std::vector<int>& stages() const { return m_stages; }
    [[nodiscard]] const std::vector<std::string>& bots() const { return m_bots; }
    [[nodiscard]] const std::vector<Attempt>& attempts() const { return m_attempts; }
    [[nodiscard]] const std::vector<Cell>& cells() const { return m_cells; } // stage, then bot
    [[nodiscard]] const Cell& cell(int stage, const std::string& bot) const;
    [[nodiscard]] const std::vector<BotTotal>& totals() const { return m_totals; }

    // The 95 % Wilson score interval of `successes` in `trials` (> 0).
    static std::pair<double, double> wilson(int successes, int trials);
    // Mean and quartiles (linear between the nearest ranks); values not empty.
    static Quartiles quartiles(std::vector<int> values);

private:
    std::vector<int> m_stages;
    std::vector<std::string> m_bots;
    std::vector<Attempt> m_attempts;
    std::vector<Cell> m_cells;
    std::vector<BotTotal> m_totals;
};
