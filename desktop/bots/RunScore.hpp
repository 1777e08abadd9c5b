#pragma once

#include <array>
#include <cstdint>

#include "play/BoardKernel.hpp"

// The classic player's worth of the lines a gem stands in: every gem of a
// run of 3 or more counts, more on a dirty panel and for each moai beside
// it. The classic and the greedy bot score by it; only what they count as a
// moai differs.
class RunScore {
public:
    // A cleaned panel or a moai reached beats any line length.
    static constexpr int panelScore = 100;
    static constexpr int moaiScore = 60;
    static constexpr int gemScore = 10;

    // For every cell, the moai of `moai` on it and on its four neighbours.
    using MoaiCounts = std::array<std::int8_t, BoardKernel::cellCount>;
    [[nodiscard]] static MoaiCounts moaiAround(BoardKernel::Mask moai);

    // The runs through (i, j) along both axes, 0 without one; `cleans` is
    // set when a run reaches a dirty panel or a moai.
    [[nodiscard]] static int linesAt(const BoardKernel& board, const MoaiCounts& moai, int i, int j,
                                     bool& cleans);
};
