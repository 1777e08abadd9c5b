#pragma once

#include <optional>
#include <string>

#include "desktop/lab/LabAttempt.hpp"

struct LabOptions;

// One worker process of a lab run: reads attempt numbers from standard
// input, one a line, plays each in turn in this process (LabAttempt) and
// answers each with one result line on standard output, until its input
// ends. Anything else the game would print goes to standard error, so the
// answers stay clean.
class LabWorker {
public:
    // The exit status of the worker.
    static int run(const LabOptions& options);

    // The answer line for one attempt, and back.
    [[nodiscard]] static std::string formatResult(std::size_t index,
                                                  const LabAttempt::Result& result);
    struct Answer {
        std::size_t index = 0;
        LabAttempt::Result result;
    };
    [[nodiscard]] static std::optional<Answer> parseResult(const std::string& line);
};
