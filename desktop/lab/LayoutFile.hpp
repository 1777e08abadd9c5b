#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A file of stage layouts that replace the table's for a lab run, written as
// the stage table itself reads: a stage number, then its 8 rows from the top
// row down, each 8 digits 0 … 5 (0 clean, 1 half-dirty, 2 dirty, 3 rock,
// 4 moai, 5 pre-moai). Tokens are separated by white space and may run over
// lines; "Stage" before the number and ':' after it are allowed; '#' starts a
// comment. The file comes from outside: parse never fails silently, and a
// refused file gets a message naming its line.
class LayoutFile {
public:
    struct Stage {
        int stage = 0;
        int line = 0; // where its number stands
        std::array<std::string, 8> rows;
    };
    struct Result {
        std::vector<Stage> stages; // in stage order; empty when refused
        std::string error;         // "line N: …" when refused
    };

    [[nodiscard]] static Result parse(std::string_view text);
};
