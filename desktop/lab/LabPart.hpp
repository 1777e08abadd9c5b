#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/lab/LabAttempt.hpp"

struct LabOptions;

// A part of a lab run: what one shard of it played (or, for a whole run, its
// journal), as JSON Lines. The first line names the run — its stages, runs,
// seed, bots and the layouts it played (the file's path and the stages it
// replaced, row by row) — and the shard; then one line per attempt as it
// ends, with its number in the run, its plan and its full result; last, a
// line with the count, written when the shard is done. Each line is written
// whole, so a run that is stopped leaves a part that reads up to its last
// whole line and can be gone on with.
//
// Parts come from other machines and other hands: parse() checks everything
// (each attempt's plan against the run's, its shard, doubles, the result's
// values) and names the first line it refuses.
class LabPart {
public:
    struct Header {
        std::vector<int> stages;
        int runs = 0;
        std::int64_t seed = 0;
        std::vector<std::string> bots;
        std::string layoutsPath;                           // as given, empty for none
        std::map<int, std::array<std::string, 8>> layouts; // the stages it replaced
        int shardIndex = 1;
        int shardCount = 1;

        // The run's options this part belongs to (for its plans).
        [[nodiscard]] LabOptions options() const;
        // The same run, whichever shard.
        [[nodiscard]] bool sameRun(const Header& other) const;
        // The run's arguments as a command line would give them, for messages.
        [[nodiscard]] std::string describeRun() const;
    };
    struct Entry {
        std::size_t index = 0;
        LabAttempt::Plan plan;
        LabAttempt::Result result;
    };
    struct Contents {
        std::optional<Header> header;
        std::vector<Entry> entries; // as they stand in the file
        bool complete = false;      // the count line is there and right
        // Bytes of whole lines that read, from the start: where a part that
        // was cut off (or damaged) is gone on with.
        std::size_t goodBytes = 0;
        std::string error; // "line N: …" for the first line refused
    };

    [[nodiscard]] static Header headerOf(const LabOptions& options,
                                         const std::map<int, std::array<std::string, 8>>& layouts);
    [[nodiscard]] static std::string headerLine(const Header& header);
    [[nodiscard]] static std::string entryLine(const Entry& entry);
    [[nodiscard]] static std::string endLine(std::size_t count);
    [[nodiscard]] static Contents parse(std::string_view text);

    // "part-K-of-N.jsonl"; a whole run's journal is kJournalName.
    [[nodiscard]] static std::string fileName(int shardIndex, int shardCount);
    static constexpr const char* kJournalName = ".journal.jsonl";
};
