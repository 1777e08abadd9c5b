#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One attempt of the level lab, played in this process exactly as
//   tellumbo --headless --start game --stage N --seed S --epoch 0 --autoplay
//            --bot NAME --exit-on-result --data-dir <fresh>
// plays it in a process of its own: the engine's process-wide state is put
// back as a new process has it before every attempt (director, key-value
// store, caches, HTTP client, plug-ins, settings), the data directory is
// emptied, and the runner itself plays — without trace, log or drawing,
// which change nothing in play, and without a service whatever the
// environment names (as the runner plays with none): a login's replies land
// when the network lets them, and the banners they bring draw numbers from
// the game's generator.
class LabAttempt {
public:
    struct Plan {
        int stage = 1;
        std::int64_t seed = 1;
        std::string bot = "classic";

        [[nodiscard]] nlohmann::ordered_json toJson() const;
        // The same plan back; nothing when a member is missing or of the
        // wrong kind (the values themselves are the caller's to check).
        [[nodiscard]] static std::optional<Plan> fromJson(const nlohmann::json& json);
        bool operator==(const Plan&) const = default;
    };
    struct Result {
        // clear, timeup; none if no result came; crashed when the attempt
        // killed its worker twice (the lab's own verdict, never a worker's).
        std::string outcome = "none";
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

        // Every member, for the workers' answers and the lab's parts: the one
        // place that knows how a result is written and read back.
        [[nodiscard]] nlohmann::ordered_json toJson() const;
        // The same result back; nothing when a member is missing, of the
        // wrong kind or past its member's range.
        [[nodiscard]] static std::optional<Result> fromJson(const nlohmann::json& json);
        bool operator==(const Result&) const = default;
    };
    static constexpr const char* kCrashed = "crashed";

    // `dataDir`: a scratch directory of this attempt runner's own; its
    // contents are removed before every attempt.
    explicit LabAttempt(std::string dataDir);

    [[nodiscard]] Result play(const Plan& plan);

private:
    void resetProcessState();

    std::string m_dataDir;
};
