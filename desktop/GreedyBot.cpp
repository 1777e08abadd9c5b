#include "desktop/GreedyBot.hpp"

#include <utility>

#include "desktop/BoardModel.hpp"
#include "play/GameScene.hpp"
#include "play/PuyoManager.hpp"

namespace {

constexpr int kN = BoardModel::kSize;
// The classic player's weights: a cleaned panel or a moai reached beats any
// line length.
constexpr int kPanelScore = 100;
constexpr int kMoaiScore = 60;
constexpr int kGemScore = 10;

using Overlay = BoardModel::Overlay;

bool asleep(const BoardModel& m, int i, int j) {
    if (!BoardModel::onBoard(i, j))
        return false;
    const Overlay o = m.at(i, j).overlay;
    return o == Overlay::Moai || o == Overlay::PreMoai;
}

int moaiAround(const BoardModel& m, int i, int j) {
    const int d[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    int n = 0;
    for (const auto& o : d)
        n += asleep(m, i + o[0], j + o[1]) ? 1 : 0;
    return n;
}

// The classic scoring of the run through (i, j) along one axis, 0 without a
// run; `cleans` is set when the run reaches a panel or a sleeping moai.
int runScore(const BoardModel& m, int i, int j, int di, int dj, bool& cleans) {
    const auto& c = m.at(i, j);
    if (c.colour < 0 || c.kind != 0 || m.blocked(i, j))
        return 0;
    auto same = [&](int x, int y) {
        return BoardModel::onBoard(x, y) && !m.blocked(x, y) && m.at(x, y).kind == 0 &&
               m.at(x, y).colour == c.colour;
    };
    int lo = 0, hi = 0;
    while (same(i - (lo + 1) * di, j - (lo + 1) * dj))
        ++lo;
    while (same(i + (hi + 1) * di, j + (hi + 1) * dj))
        ++hi;
    if (lo + hi + 1 < 3)
        return 0;
    int score = 0;
    for (int k = -lo; k <= hi; ++k) {
        const int x = i + k * di, y = j + k * dj;
        const int moai = moaiAround(m, x, y);
        const bool panel = m.at(x, y).hp > 0;
        cleans = cleans || panel || moai > 0;
        score += kGemScore + (panel ? kPanelScore : 0) + kMoaiScore * moai;
    }
    return score;
}

int linesAt(const BoardModel& m, int i, int j, bool& cleans) {
    return runScore(m, i, j, 1, 0, cleans) + runScore(m, i, j, 0, 1, cleans);
}

// What a line gem's line reaches: panels and sleeping moai.
int lineReach(const BoardModel& m, int i, int j, int kind) {
    int score = 0;
    for (int k = 0; k < kN; ++k) {
        const int x = kind == BoardModel::kHorizontal ? k : i;
        const int y = kind == BoardModel::kHorizontal ? j : k;
        score += (m.at(x, y).hp > 0 && !m.blocked(x, y) ? kPanelScore : 0) +
                 (asleep(m, x, y) ? kMoaiScore : 0);
    }
    return score;
}

// The panels a multi gem cleans on average over the five colours it may
// break.
int multiReach(const BoardModel& m) {
    int score = 0;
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
        s.cleans = reach > 0;
        s.score = kGemScore + reach;
        return s;
    }
    BoardModel swapped = model;
    auto& a = swapped.at(move.i, move.j);
    auto& b = swapped.at(move.ti, move.tj);
    std::swap(a.colour, b.colour);
    std::swap(a.kind, b.kind);
    s.score =
        linesAt(swapped, move.i, move.j, s.cleans) + linesAt(swapped, move.ti, move.tj, s.cleans);
    return s;
}

std::optional<Bot::Move> GreedyBot::chooseMove(const GameScene& game, const PuyoManager& board) {
    return choose(BoardModel::fromBoard(board), game.getTimeRemaining());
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
        if (s.score == bestScore && s.score > 0)
            m_best.push_back(move);
    }
    if (!m_timeGems.empty() && (secondsLeft < kLowClockSeconds || !anyCleans))
        return m_timeGems[static_cast<std::size_t>(
            m_random.below(static_cast<int>(m_timeGems.size())))];
    // Nothing scores (only special gems that reach nothing, or swaps of a
    // special gem that break nothing): any move, as a board holding a special
    // gem is never reshuffled and waiting would stall the attempt.
    if (m_best.empty())
        m_best = m_moves;
    if (m_best.empty())
        return std::nullopt;
    return m_best[static_cast<std::size_t>(m_random.below(static_cast<int>(m_best.size())))];
}
