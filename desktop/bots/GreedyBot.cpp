/*
 * Copies the board into a model, scores its legal moves one step deep, and draws at random among
 * the equal best. Time gems are set apart and weighed against the clock instead of by score. The
 * move lists are members refilled on each call, while the colours seen and the random stream carry
 * over from one call to the next.
 */
#include "desktop/bots/GreedyBot.hpp"

#include <utility>

#include "desktop/bots/BoardModel.hpp"
#include "desktop/bots/RunScore.hpp"
#include "play/GameScene.hpp"
#include "play/PuyoManager.hpp"

namespace {

constexpr int kN = BoardModel::kSize;
constexpr int kPanelScore = RunScore::panelScore;
constexpr int kMoaiScore = RunScore::moaiScore;
constexpr int kGemScore = RunScore::gemScore;

using Overlay = BoardModel::Overlay;

bool asleep(const BoardModel& m, int i, int j) {
    if (!BoardModel::onBoard(i, j))
        return false;
    const Overlay o = m.at(i, j).overlay;
    return o == Overlay::Moai || o == Overlay::PreMoai;
}

// What a line gem's line reaches: panels and sleeping moai.
int lineReach(const BoardModel& m, int i, int j, int kind) {
    int score = 0;
    for (int k = 0; k < kN; ++k) {
        const int x = kind == BoardModel::kHorizontal ? k : i;
        const int y = kind == BoardModel::kHorizontal ? j : k;
        // A panel under a moai adds nothing of its own: a sleeping moai counts in its place, and a
        // waking one leaves the cell worth nothing.
        score += (m.at(x, y).hp > 0 && !m.blocked(x, y) ? kPanelScore : 0) +
                 (asleep(m, x, y) ? kMoaiScore : 0);
    }
    return score;
}

// The panels a multi gem cleans on average over the five colours it may
// break.
int multiReach(const BoardModel& m) {
    int score = 0;
    // A colour repeated in the list is counted once per slot, so with 1, 4, 1, 4, 1 the panels
    // under colour 1 weigh three fifths of the average.
    for (const int colour : m.colours())
        for (int x = 0; x < kN; ++x)
            for (int y = 0; y < kN; ++y) {
                const auto& c = m.at(x, y);
                if (c.colour == colour && c.kind == 0 && !m.blocked(x, y) && c.hp > 0)
                    score += kPanelScore;
            }
    return score / static_cast<int>(m.colours().size());
}

} // namespace

GreedyBot::Scored GreedyBot::scoreMove(const BoardModel& model, const Move& move) {
    Scored s;
    if (move.isTap()) {
        const int kind = model.at(move.i, move.j).kind;
        int reach = 0;
        if (kind == BoardModel::kHorizontal || kind == BoardModel::kVertical)
            reach = lineReach(model, move.i, move.j, kind);
        else if (kind == BoardModel::kMulti)
            reach = multiReach(model);
        // The gem's own score is left out of this test, so a tap that reaches nothing can be told
        // apart although its score includes kGemScore.
        s.cleans = reach > 0;
        s.score = kGemScore + reach;
        return s;
    }
    // The swap is made on a kernel of its own, so the model stays as it was for the next move.
    BoardKernel swapped = model.kernel();
    swapped.swapGems(BoardKernel::cellOf(move.i, move.j), BoardKernel::cellOf(move.ti, move.tj));
    // Only a moai still asleep counts.
    BoardKernel::Mask sleeping = 0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            if (asleep(model, i, j))
                sleeping |= BoardKernel::bit(BoardKernel::cellOf(i, j));
    const RunScore::MoaiCounts moai = RunScore::moaiAround(sleeping);
    s.score = RunScore::linesAt(swapped, moai, move.i, move.j, s.cleans) +
              RunScore::linesAt(swapped, moai, move.ti, move.tj, s.cleans);
    return s;
}

std::optional<Bot::Move> GreedyBot::chooseMove(const GameScene& game, const PuyoManager& board) {
    BoardModel model = BoardModel::fromBoard(board);
    // This has to come before the choice, as multiReach averages over the model's colours.
    m_colours.lookAt(model);
    return choose(std::move(model), game.getTimeRemaining());
}

std::optional<Bot::Move> GreedyBot::choose(const BoardModel& model, float secondsLeft) {
    if (model.dirtyCount() == 0)
        return std::nullopt;
    model.legalMoves(m_moves);
    m_best.clear();
    m_timeGems.clear();
    int bestScore = 0;
    bool anyCleans = false;
    for (Move move : m_moves) {
        if (move.isTap() && model.at(move.i, move.j).kind == BoardModel::kTime) {
            m_timeGems.push_back(move);
            continue;
        }
        const Scored s = scoreMove(model, move);
        // A special gem that reaches nothing is kept for later.
        if (move.isTap() && !s.cleans)
            continue;
        anyCleans = anyCleans || s.cleans;
        move.score = s.score;
        if (s.score > bestScore) {
            bestScore = s.score;
            m_best.clear();
        }
        // Scores of 30, 50, 50 and 40 leave the two 50s in the list. The test against 0 is needed
        // because bestScore starts there, and a worthless move would otherwise tie with it.
        if (s.score == bestScore && s.score > 0)
            m_best.push_back(move);
    }
    // A time gem is taken when the clock is low or when no other move cleans anything; otherwise
    // it stays on the board.
    if (!m_timeGems.empty() && (secondsLeft < kLowClockSeconds || !anyCleans))
        return m_timeGems[static_cast<std::size_t>(
            m_random.below(static_cast<int>(m_timeGems.size())))];
    // Nothing scores (only special gems that reach nothing, or swaps of a
    // special gem that break nothing): any move, as a board holding a special
    // gem is never reshuffled and waiting would stall the attempt.
    if (m_best.empty())
        m_best = m_moves;
    // Still empty only when there was no legal move at all; the draw below needs a positive count.
    if (m_best.empty())
        return std::nullopt;
    return m_best[static_cast<std::size_t>(m_random.below(static_cast<int>(m_best.size())))];
}
