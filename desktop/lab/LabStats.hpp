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
        double min = 0, max = 0;
    };
    // How a stage stands against its neighbours (the stages of the run whose
    // numbers lie within two of it, by the same bot): markedly harder or
    // easier when the 95 % interval of its clear rate minus their pooled one
    // (Newcombe's, below) lies wholly below or above 0.
    enum class Versus { level, harder, easier };
    static constexpr int kNeighbourReach = 2;
    struct Cell {
        int stage = 0;
        std::string bot;
        int attempts = 0;
        int clears = 0;
        // Over the attempts that came to a result (clear or time-up); an
        // unfinished attempt is neither, and without a finished one there is
        // no rate (hasRate() false, the three figures 0).
        int finished = 0;
        double clearRate = 0;
        double low = 0, high = 0;          // the 95 % Wilson score interval
        std::optional<Quartiles> timeLeft; // over the clears; none without one
        std::optional<Quartiles> score;    // over the finished attempts
        std::array<int, 4> stars{};        // attempts with 0 … 3 stars
        double reshufflesPerAttempt = 0;
        int timeUps = 0;
        std::optional<double> panelsLeftOnTimeUps; // mean; none without a time-up
        int unfinished = 0;                        // attempts that ended without a result
        // Per cell (index 8·r + i, row r from the top): the time-ups that
        // left it dirty.
        std::array<int, 64> dirtyAtTimeUp{};
        std::optional<double> neighboursRate; // pooled; none without a neighbour's result
        Versus versus = Versus::level;
        // An attempt to watch: the time-up that left the most panels (the
        // lowest seed of equals), else the first unfinished; none if all
        // cleared.
        std::optional<Attempt> watch;

        [[nodiscard]] bool hasRate() const { return finished > 0; }
    };
    struct BotTotal {
        std::string bot;
        int attempts = 0;
        int clears = 0;
        double clearRate = 0;
        int unfinished = 0;
        int stagesBelowHalf = 0;   // of the stages with a rate
        int stagesWithoutRate = 0; // every attempt unfinished
        std::vector<int> weakest;  // the stages of the lowest rate, all of them if tied
        int weakestStage = 0;      // the first of them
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
    // The 95 % interval of pB − pA, Newcombe's hybrid score interval (his
    // method 10, from the two Wilson score intervals); trials > 0.
    static std::pair<double, double> newcombe(int successesA, int trialsA, int successesB,
                                              int trialsB);
    // Mean, quartiles (linear between the nearest ranks) and the extremes;
    // values not empty.
    static Quartiles quartiles(std::vector<int> values);
    // "" (level), "harder", "easier".
    static const char* versusName(Versus versus);

private:
    // One stage and bot's attempts summed up, before the neighbours are
    // compared.
    [[nodiscard]] Cell cellOf(int stage, const std::string& bot) const;
    // One bot over every stage, from the cells.
    [[nodiscard]] BotTotal totalOf(const std::string& bot) const;
    void compareWithNeighbours();

    std::vector<int> m_stages;
    std::vector<std::string> m_bots;
    std::vector<Attempt> m_attempts;
    std::vector<Cell> m_cells;
    std::vector<BotTotal> m_totals;
};
