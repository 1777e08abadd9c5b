/*
 * Scores moves by playing them on copies of the model and picks one of the best. chooseMove()
 * builds the model and hands it to choose(), which first raises the weight of cells that are hard
 * to reach, since the values computed afterwards read those weights. A move's score is an average
 * over sampled refills plus a share of the best follow-up's worth. Refills and tie breaks draw
 * from the same m_random, so changing the number or order of draws changes later choices for the
 * same seed.
 */
#include "desktop/bots/PlannerBot.hpp"

#include <utility>

#include <algorithm>
#include <climits>

#include "play/GameScene.hpp"
#include "play/PuyoManager.hpp"

namespace {

constexpr int kN = BoardModel::kSize;
constexpr int kPanelValue = 100;
constexpr int kMoaiValue = 60;
constexpr int kPreMoaiValue = 30;
// Far below a panel, so that broken gems hardly do more than separate close moves: a hundred of
// them equal one panel of weight 1.
constexpr int kGemValue = 1;
// A walled-in panel is worth this many ordinary ones.
constexpr int kWalledInWeight = 4;
// A special gem on the board is worth this share of what it reaches now.
constexpr int kPotentialPercent = 60;
// Refill draws per move, and how much the best move after it counts.
constexpr int kSamples = 3;
constexpr int kNextPercent = 50;

using Overlay = BoardModel::Overlay;

bool asleep(const BoardModel& m, int i, int j) {
    const Overlay o = m.at(i, j).overlay;
    return o == Overlay::Moai || o == Overlay::PreMoai;
}

// Worth of the whole row (kHorizontal) or else the column through (i, j). A sleeping moai counts
// instead of the panel under it. Two dirty panels of weight 1 and a moai of weight 4 give 200 +
// 240 = 440.
int lineValue(const BoardModel& m, int i, int j, int kind) {
    int value = 0;
    for (int k = 0; k < kN; ++k) {
        const int x = kind == BoardModel::kHorizontal ? k : i;
        const int y = kind == BoardModel::kHorizontal ? j : k;
        const auto& c = m.at(x, y);
        if (asleep(m, x, y))
            value += kMoaiValue * m.weight(x, y);
        else if (c.overlay == Overlay::None && c.hp > 0)
            value += kPanelValue * m.weight(x, y);
    }
    return value;
}

// The average over the model's colours, not the sum: panels worth 600 in all over 4 colours make
// 150. Only plain gems on uncovered dirty panels count, and colours() must not be empty, as its
// size is the divisor.
int multiValue(const BoardModel& m) {
    int value = 0;
    for (const int colour : m.colours())
        for (int x = 0; x < kN; ++x)
            for (int y = 0; y < kN; ++y) {
                const auto& c = m.at(x, y);
                if (c.colour == colour && c.kind == 0 && c.overlay == Overlay::None && c.hp > 0)
                    value += kPanelValue * m.weight(x, y);
            }
    return value / static_cast<int>(m.colours().size());
}

int gainsValue(const BoardModel::Gains& g) {
    // Wakes at their weight, split between the kinds by their count.
    const int wakes = g.moaiWoken + g.preMoaiWoken;
    // One moai and one pre-moai woken with weightedWakes 5 give (60 + 30) * 5 / 2 = 225. Zero
    // wakes are caught first because the count is the divisor.
    const int wakeValue = wakes == 0 ? 0
                                     : (kMoaiValue * g.moaiWoken + kPreMoaiValue * g.preMoaiWoken) *
                                           g.weightedWakes / wakes;
    return kPanelValue * g.weightedHits + wakeValue + kGemValue * g.gemsBroken;
}

} // namespace

std::array<bool, 64> PlannerBot::walledIn(const BoardModel& model) {
    std::array<bool, 64> walled{};
    // onBoard() comes first, so at() is not asked for a cell past the edge. Overlays are not
    // looked at: a covered cell still lengthens a run.
    auto holdsGems = [&](int i, int j) {
        return BoardModel::onBoard(i, j) && model.at(i, j).tile && !model.at(i, j).rock;
    };
    auto runThrough = [&](int i, int j, int di, int dj) {
        int n = 1;
        for (int k = 1; holdsGems(i + k * di, j + k * dj); ++k)
            ++n;
        for (int k = 1; holdsGems(i - k * di, j - k * dj); ++k)
            ++n;
        return n;
    };
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            walled[static_cast<std::size_t>(i * kN + j)] =
                holdsGems(i, j) && runThrough(i, j, 1, 0) < 3 && runThrough(i, j, 0, 1) < 3;
    return walled;
}

std::array<bool, 64> PlannerBot::sealedIn(const BoardModel& model) {
    // Cells that hold gems now, and moai that a gem breaking next to them
    // can wake; a woken moai opens its cell, which may reach further ones.
    std::array<bool, 64> open{};
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            open[static_cast<std::size_t>(i * kN + j)] = model.playable(i, j);
    // Passes repeat until one opens nothing. Cells already open are skipped, so grew is set only
    // by a new opening and the loop must end. A chain of moai leading towards lower i or j may
    // need one pass per cell.
    for (bool grew = true; grew;) {
        grew = false;
        for (int i = 0; i < kN; ++i)
            for (int j = 0; j < kN; ++j) {
                auto& here = open[static_cast<std::size_t>(i * kN + j)];
                if (here || !model.blocked(i, j))
                    continue;
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& o : d) {
                    const int x = i + o[0], y = j + o[1];
                    if (BoardModel::onBoard(x, y) && open[static_cast<std::size_t>(x * kN + y)])
                        here = true;
                }
                grew = grew || here;
            }
    }
    std::array<bool, 64> sealed{};
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            sealed[static_cast<std::size_t>(i * kN + j)] =
                model.blocked(i, j) && !open[static_cast<std::size_t>(i * kN + j)];
    return sealed;
}

// Every multi gem has the same worth, so it is computed once. Time gems add nothing. Lines worth
// 250 in all count as 250 * 60 / 100 = 150.
int PlannerBot::potential(const BoardModel& model) {
    int value = 0;
    bool multiSeen = false;
    int multiWorth = 0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            const auto& c = model.at(i, j);
            if (c.colour < 0 || c.kind == 0)
                continue;
            if (c.kind == BoardModel::kHorizontal || c.kind == BoardModel::kVertical) {
                value += lineValue(model, i, j, c.kind);
            } else if (c.kind == BoardModel::kMulti) {
                if (!multiSeen)
                    multiWorth = multiValue(model);
                multiSeen = true;
                value += multiWorth;
            }
        }
    return value * kPotentialPercent / 100;
}

// Potential counts as a difference, so using up a special gem costs what it promised. Firing a
// line gem that cleans two panels, with no other specials, gives 200 + 0 - 120 = 80 besides the
// gems broken. samples must be above 0.
int PlannerBot::valueOf(const BoardModel& before, const Move& move, int samples) {
    const int potentialBefore = potential(before);
    int total = 0;
    for (int s = 0; s < samples; ++s) {
        BoardModel after = before;
        const BoardModel::Gains gains = after.play(move, &m_random);
        total += gainsValue(gains) + potential(after) - potentialBefore;
    }
    return total / samples;
}

int PlannerBot::bestNextValue(const BoardModel& board) {
    board.legalMoves(m_nextMoves);
    // Starting at 0 means a follow-up that only loses value never lowers the first move's score.
    int best = 0;
    const int potentialBefore = potential(board);
    for (const Move& move : m_nextMoves) {
        if (move.isTap() && board.at(move.i, move.j).kind == BoardModel::kTime)
            continue;
        BoardModel after = board;
        // Unknown new gems: what the second move is worth can only lean on
        // the gems already seen.
        const BoardModel::Gains gains = after.play(move, nullptr);
        best = std::max(best, gainsValue(gains) + potential(after) - potentialBefore);
    }
    return best;
}

std::optional<Bot::Move> PlannerBot::chooseMove(const GameScene& game, const PuyoManager& board) {
    BoardModel model = BoardModel::fromBoard(board);
    // Has to come before the next line, which moves the model away.
    m_colours.lookAt(model);
    return choose(std::move(model), game.getTimeRemaining());
}

std::optional<Bot::Move> PlannerBot::choose(BoardModel model, float secondsLeft) {
    if (model.dirtyCount() == 0)
        return std::nullopt;
    // Both maps are taken from the untouched layout and index cells as i * kN + j. The weights
    // must be set before any scoring; copies played later start from this model.
    const auto walled = walledIn(model);
    const auto sealed = sealedIn(model);
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            if (walled[static_cast<std::size_t>(i * kN + j)] ||
                sealed[static_cast<std::size_t>(i * kN + j)])
                model.setWeight(i, j, kWalledInWeight);
    model.legalMoves(m_moves);
    std::vector<Move> timeGems;
    std::vector<Move> scored;
    for (Move move : m_moves) {
        if (move.isTap() && model.at(move.i, move.j).kind == BoardModel::kTime) {
            timeGems.push_back(move);
            continue;
        }
        // Each call draws from m_random, so the order of m_moves is part of what makes a seed
        // repeatable.
        move.score = valueOf(model, move, kSamples);
        scored.push_back(move);
    }
    // Every move one move further, the new gems left unknown; best first, so
    // that ties go the same way for the same board.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Move& a, const Move& b) { return a.score > b.score; });
    for (Move& move : scored) {
        BoardModel after = model;
        // The gains are dropped here because valueOf() has already counted them. A score of 180
        // with a follow-up worth 90 becomes 180 + 45 = 225.
        after.play(move, nullptr);
        move.score += bestNextValue(after) * kNextPercent / 100;
    }
    // Of equal moves any; a board where nothing cleans still gets a move, as
    // moving is the only way to new chances.
    int best = 0;
    std::vector<Move> top;
    for (const Move& move : scored) {
        // The empty test lets the first move in even when its score is below the starting 0, as
        // scores can be negative.
        if (top.empty() || move.score > best) {
            best = move.score;
            top.clear();
        }
        if (move.score == best)
            top.push_back(move);
    }
    // A best score under 50, half an ordinary panel, counts as cleaning nothing.
    const bool nothingCleans = top.empty() || best < kPanelValue / 2;
    if (!timeGems.empty() && (secondsLeft < kLowClockSeconds || nothingCleans))
        return timeGems[static_cast<std::size_t>(
            m_random.below(static_cast<int>(timeGems.size())))];
    // Reached only without time gems, since an empty top sets nothingCleans and any time gem would
    // have been returned above.
    if (top.empty())
        return std::nullopt;
    return top[static_cast<std::size_t>(m_random.below(static_cast<int>(top.size())))];
}
