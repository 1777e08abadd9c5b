#pragma once

#include <array>

// The eighty stage layouts. Entry n - 1 is stage n; each stage is eight row
// texts from the top board row (j = 7) down to the bottom one (j = 0), and
// character i of a row is column i. Digits: 0 clean cell, 1 half-dirty panel,
// 2 dirty panel, 3 rock, 4 moai over a dirty panel, 5 pre-moai over a dirty
// panel.
inline constexpr int stageCount = 80;
using StageLayout = std::array<const char*, 8>;
extern const std::array<StageLayout, stageCount> stageMap;
