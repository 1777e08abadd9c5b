#pragma once

#include <array>
#include <string>

#include "screen/Util.hpp"

// The stage layouts, one per stage. Entry n - 1 is stage n; each stage is eight row
// texts from the top board row (j = 7) down to the bottom one (j = 0), and
// character i of a row is column i. Digits: 0 clean cell, 1 half-dirty panel,
// 2 dirty panel, 3 rock, 4 moai over a dirty panel, 5 pre-moai over a dirty
// panel.
inline constexpr int stageCount = Util::kStageCount;
using StageLayout = std::array<const char*, 8>;
extern const std::array<StageLayout, stageCount> stageMap;

// The layout the board builds for stage n (1 … 80; any other number is
// stage 1): the table's entry, or the one that replaces it for this process.
// Replacements are how the level lab tries a changed stage without
// rebuilding the game; nothing else sets one.
[[nodiscard]] const StageLayout& stageLayout(int stage);
// Rows as in the table, top row first; each must be 8 digits 0 … 5 (the
// caller checks). A stage outside 1 … 80 is ignored.
void replaceStageLayout(int stage, const std::array<std::string, 8>& rows);
void restoreStageLayouts();
