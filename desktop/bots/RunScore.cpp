#include "desktop/bots/RunScore.hpp"

#include <bit>
#include <utility>

RunScore::MoaiCounts RunScore::moaiAround(BoardKernel::Mask moai) {
    // A cell counts the moai on it and beside it; said from the moai's side,
    // each moai counts once for itself and once for each neighbour on the
    // board, and a board has few of them.
    MoaiCounts counts{};
    for (BoardKernel::Mask left = moai; left; left &= left - 1) {
        const int cell = std::countr_zero(left);
        const int i = cell / BoardKernel::size, j = cell % BoardKernel::size;
        const int d[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& o : d) {
            const int x = i + o[0], y = j + o[1];
            if (BoardKernel::onBoard(x, y))
                ++counts[static_cast<std::size_t>(BoardKernel::cellOf(x, y))];
        }
    }
    return counts;
}

int RunScore::linesAt(const BoardKernel& board, const MoaiCounts& moai, int i, int j,
                      bool& cleans) {
    int score = 0;
    for (const auto& [di, dj] : {std::pair{1, 0}, std::pair{0, 1}}) {
        const BoardKernel::Reach run = board.runThrough(i, j, di, dj);
        if (run.length() < 3)
            continue;
        for (int k = -run.back; k <= run.forth; ++k) {
            const int cell = BoardKernel::cellOf(i + k * di, j + k * dj);
            const int around = moai[static_cast<std::size_t>(cell)];
            const bool panel = board.hp(cell) > 0;
            cleans = cleans || panel || around > 0;
            score += gemScore + (panel ? panelScore : 0) + moaiScore * around;
        }
    }
    return score;
}
