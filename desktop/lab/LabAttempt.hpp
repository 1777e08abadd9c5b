#pragma once

#include <cstdint>
#include <string>

// One attempt of the level lab, played in this process exactly as
//   tellumbo --headless --start game --stage N --seed S --epoch 0 --autoplay
//            --bot NAME --exit-on-result --data-dir <fresh>
// plays it in a process of its own: the engine's process-wide state is put
// back as a new process has it before every attempt (director, key-value
// store, caches, HTTP client, plug-ins, settings), the data directory is
// emptied, and the runner itself plays — without trace, log or drawing,
// which change nothing in play.
class LabAttempt {
public:
    struct Plan {
        int stage = 1;
        std::int64_t seed = 1;
        std::string bot = "classic";
    };
    struct Result {
        std::string outcome = "none"; // clear, timeup; none if no result came
        int score = 0;
        int timeLeft = 0; // whole seconds, as the result screen counts them
        int stars = 0;
        std::uint64_t frames = 0;
        int moves = 0;
        int reshuffles = 0;
        int dirtyLeft = 0;      // panels still to clean at the end
        int timeGemsUnused = 0; // time gems left on the board at the end
        // The panels still to clean at the end, cell by cell: bit 8·r + i is
        // column i of layout row r (row 0 the top, as the stage table reads).
        std::uint64_t dirtyCells = 0;
    };

    // `dataDir`: a scratch directory of this attempt runner's own; its
    // contents are removed before every attempt.
    explicit LabAttempt(std::string dataDir);

    [[nodiscard]] Result play(const Plan& plan);

private:
    void resetProcessState();

    std::string m_dataDir;
};
