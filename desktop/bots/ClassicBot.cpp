/*
 * Scores taps and swaps on a kernel taken once from the board and keeps a single best move, with
 * nothing remembered between calls. A special gem is scored by what it reaches from its cell; a
 * plain gem is swapped within the kernel, the lines at both cells are added up, and the swap is
 * undone before the next candidate.
 */
#include "desktop/bots/ClassicBot.hpp"

#include "desktop/bots/RunScore.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"

namespace {

constexpr int kN = BoardKernel::size;

// What a special gem reaches when tapped.
int specialScore(const BoardKernel& k, int i, int j, int kind) {
    int score = RunScore::gemScore;
    auto cell = [&](int x, int y) {
        const int c = BoardKernel::cellOf(x, y);
        // A cell with both a panel to clean and a moai over it adds both scores.
        score +=
            (k.hp(c) > 0 ? RunScore::panelScore : 0) + (k.isBlocked(c) ? RunScore::moaiScore : 0);
    };
    if (kind == BoardKernel::kindHorizontal)
        for (int x = 0; x < kN; ++x)
            cell(x, j);
    else if (kind == BoardKernel::kindVertical)
        for (int y = 0; y < kN; ++y)
            cell(i, y);
    else if (kind == BoardKernel::kindMulti)
        score += RunScore::panelScore;
    return score;
}

} // namespace

std::optional<Bot::Move> ClassicBot::chooseMove(const GameScene& /*game*/,
                                                const PuyoManager& board) {
    return bestMove(board);
}

std::optional<Bot::Move> ClassicBot::bestMove(const PuyoManager& board) {
    BoardKernel k = board.kernel();
    // Every moai counts, waking or not.
    const RunScore::MoaiCounts moai = RunScore::moaiAround(k.blocked());
    std::optional<Move> best;
    auto consider = [&](const Move& m) {
        // The strict comparison lets the first of equal moves stand, so the scan order settles
        // ties; a score of 0 is never chosen.
        if (m.score > 0 && (!best || m.score > best->score))
            best = m;
    };
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            Puyo* gem = board.getObject(i, j);
            if (!gem || k.isBlocked(BoardKernel::cellOf(i, j)))
                continue;
            if (gem->specialKind > 0) {
                consider({i, j, -1, -1, specialScore(k, i, j, gem->specialKind)});
                continue;
            }
            // Looking only right and up meets each pair once: (2, 3) and (3, 3) are tried from (2,
            // 3) alone.
            const int dirs[2][2] = {{1, 0}, {0, 1}};
            for (const auto& d : dirs) {
                const int ti = i + d[0], tj = j + d[1];
                if (!BoardKernel::onBoard(ti, tj))
                    continue;
                Puyo* other = board.getObject(ti, tj);
                if (!other || !board.canSwapPuyo(gem, other))
                    continue;
                const int a = BoardKernel::cellOf(i, j), b = BoardKernel::cellOf(ti, tj);
                k.swapGems(a, b);
                bool cleans = false;
                const int score = RunScore::linesAt(k, moai, i, j, cleans) +
                                  RunScore::linesAt(k, moai, ti, tj, cleans);
                k.swapGems(a, b);
                consider({i, j, ti, tj, score});
            }
        }
    return best;
}
