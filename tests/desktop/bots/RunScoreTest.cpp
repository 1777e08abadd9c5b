// What the classic player counts beside a gem: the moai on a cell and on its
// four neighbours, read off a board's moai mask.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "desktop/bots/RunScore.hpp"

namespace {

using Mask = BoardKernel::Mask;

// Cell by cell, asking each of the five places.
int countedAround(Mask moai, int i, int j) {
    int n = 0;
    for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        if (BoardKernel::onBoard(i + di, j + dj) &&
            (moai & BoardKernel::bit(BoardKernel::cellOf(i + di, j + dj))))
            ++n;
    return n;
}

TEST(RunScoreTest, MoaiAroundCountsEachCellAndItsNeighbours) {
    std::mt19937_64 rng(3);
    // Corners, edges, a full board and boards of every density.
    std::vector<Mask> masks = {0,
                               ~Mask{0},
                               BoardKernel::bit(0),
                               BoardKernel::bit(63),
                               BoardKernel::bit(BoardKernel::cellOf(0, 7)),
                               BoardKernel::bit(BoardKernel::cellOf(7, 0))};
    for (int n = 0; n < 60; ++n)
        masks.push_back(rng() & rng() & (n % 2 ? rng() : ~Mask{0}));
    for (const Mask moai : masks) {
        const RunScore::MoaiCounts counts = RunScore::moaiAround(moai);
        for (int i = 0; i < BoardKernel::size; ++i)
            for (int j = 0; j < BoardKernel::size; ++j)
                ASSERT_EQ(counts[static_cast<std::size_t>(BoardKernel::cellOf(i, j))],
                          countedAround(moai, i, j))
                    << "moai " << std::hex << moai << std::dec << ", cell (" << i << ", " << j
                    << ")";
    }
}

} // namespace
