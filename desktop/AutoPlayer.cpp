/*
 * Turns the board into a swipe or a tap and sends it through the director as touches, spread over
 * two frames. While a release is pending, step() does nothing but finish that gesture; otherwise
 * act() deals first with the start button, then with help bubbles, and last with the board. A move
 * is chosen only once the board is at rest, from a snapshot of colours, panel hits and overlays on
 * which swaps are tried without touching the real gems. The choice uses no random numbers, so the
 * same board gives the same move.
 */
#include "desktop/AutoPlayer.hpp"

#include <array>

#include "engine/Director.hpp"
#include "play/Board.hpp"
#include "play/GameScene.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"
#include "shell/Util.hpp"

namespace {

constexpr int kN = 8;
// Both markers are negative, so the colour test in runScore turns away empty cells and special
// gems alike.
constexpr int kNone = -1;
constexpr int kSpecial = -2;

// Weights: a cleaned panel or a moai reached beats any line length.
constexpr int kPanelScore = 100;
constexpr int kMoaiScore = 60;
constexpr int kGemScore = 10;

struct Snapshot {
    std::array<std::array<int, kN>, kN> colour{}; // kNone, kSpecial or 0 … 5
    std::array<std::array<int, kN>, kN> hp{};
    std::array<std::array<int, kN>, kN> overlay{}; // 0 or 4 / 5

    [[nodiscard]] bool blocked(int i, int j) const {
        return overlay[i][j] == 4 || overlay[i][j] == 5;
    }
    [[nodiscard]] bool onBoard(int i, int j) const { return i >= 0 && i < kN && j >= 0 && j < kN; }

    [[nodiscard]] int moaiAround(int i, int j) const {
        int n = 0;
        const int d[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& o : d)
            if (onBoard(i + o[0], j + o[1]) && blocked(i + o[0], j + o[1]))
                ++n;
        return n;
    }

    // Score of the runs through (i, j) along one axis, or 0 without a run.
    [[nodiscard]] int runScore(int i, int j, int di, int dj) const {
        const int c = colour[i][j];
        if (c < 0 || blocked(i, j))
            return 0;
        // A blocked cell ends a run even when the gem in it has the right colour.
        auto same = [&](int x, int y) {
            return onBoard(x, y) && !blocked(x, y) && colour[x][y] == c;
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
            // Three gems, one of them on a panel with hits left and one beside a single moai, give
            // 3 × 10 + 100 + 60 = 190.
            score += kGemScore + (hp[x][y] > 0 ? kPanelScore : 0) + kMoaiScore * moaiAround(x, y);
        }
        return score;
    }

    // A gem where two runs cross counts in both: two plain runs of three sharing a corner give 60,
    // not 50.
    [[nodiscard]] int linesAt(int i, int j) const {
        return runScore(i, j, 1, 0) + runScore(i, j, 0, 1);
    }

    [[nodiscard]] int specialScore(int i, int j, int kind) const {
        int score = kGemScore;
        auto cell = [&](int x, int y) {
            score += (hp[x][y] > 0 ? kPanelScore : 0) + (blocked(x, y) ? kMoaiScore : 0);
        };
        // Kind 23 sums the cells that share j, kind 24 those that share i. Kind 20 gets a flat
        // 110, and other kinds keep the base 10, so a tap always scores above zero and remains a
        // candidate.
        if (kind == 23)
            for (int x = 0; x < kN; ++x)
                cell(x, j);
        else if (kind == 24)
            for (int y = 0; y < kN; ++y)
                cell(i, y);
        else if (kind == 20)
            score += kPanelScore;
        return score;
    }
};

Snapshot snapshotOf(const PuyoManager& board) {
    Snapshot s;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            const Puyo* gem = board.getObject(i, j);
            s.colour[i][j] = !gem ? kNone : gem->specialKind > 0 ? kSpecial : gem->type;
            const Board* tile = board.getBoardTile(i, j);
            // A tile of type 3 counts as having no hits left, so it earns no panel score.
            s.hp[i][j] = tile && tile->type != 3 ? tile->hp : 0;
            const Board* over = board.getOverlay(i, j);
            s.overlay[i][j] = over ? over->type : 0;
        }
    return s;
}

// Asked in every frame; the gem that moves is the usual answer, so it is
// looked for first.
bool boardAtRest(const PuyoManager& board) {
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            if (const Puyo* gem = board.getObject(i, j); gem && !gem->canSelect())
                return false;
    return board.isReadyToEnd() && board.checkAllPuyoInPosition();
}

} // namespace

engine::Vec2 AutoPlayer::cellCentre(int i, int j) {
    // 280 is 3.5 pitches of 80, which puts the centre of the view midway between columns 3 and 4.
    // Row 0 lies at y = 137 and row 7 at 137 + 7 × 81 = 704.
    return {Util::POINT_CENTER.x - 280 + 80.0f * i, 137 + 81.0f * j};
}

std::optional<AutoPlayer::Move> AutoPlayer::chooseMove(const PuyoManager& board) {
    Snapshot s = snapshotOf(board);
    std::optional<Move> best;
    auto consider = [&](const Move& m) {
        // The strict comparison lets the first of equal moves win, so scan order (i, then j, then
        // the i neighbour before the j one) settles ties. Swaps that form no run score 0 and are
        // dropped.
        if (m.score > 0 && (!best || m.score > best->score))
            best = m;
    };
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j) {
            Puyo* gem = board.getObject(i, j);
            if (!gem || s.blocked(i, j))
                continue;
            if (gem->specialKind > 0) {
                consider({i, j, -1, -1, s.specialScore(i, j, gem->specialKind)});
                continue;
            }
            // Two directions are enough: the other two neighbours meet this gem when the scan
            // starts from them.
            const int dirs[2][2] = {{1, 0}, {0, 1}};
            for (const auto& d : dirs) {
                const int ti = i + d[0], tj = j + d[1];
                if (!s.onBoard(ti, tj))
                    continue;
                Puyo* other = board.getObject(ti, tj);
                if (!other || !const_cast<PuyoManager&>(board).canSwapPuyo(gem, other))
                    continue;
                // Only the colours trade places, as panels and overlays belong to the cells. The
                // second swap restores the snapshot, which the following candidates read.
                std::swap(s.colour[i][j], s.colour[ti][tj]);
                const int score = s.linesAt(i, j) + s.linesAt(ti, tj);
                std::swap(s.colour[i][j], s.colour[ti][tj]);
                consider({i, j, ti, tj, score});
            }
        }
    return best;
}

void AutoPlayer::press(std::uint64_t frame, const engine::Vec2& at, const engine::Vec2& releaseAt) {
    engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::Began, {{0, at}});
    m_pendingRelease = releaseAt;
    m_releaseMoves = !(releaseAt == at);
    m_lastInput = frame;
}

void AutoPlayer::act(std::uint64_t frame, GameScene& game) {
    // Below the lowest row, whose centre is at y = 137, so the press lands on no gem.
    const engine::Vec2 offBoard(Util::POINT_CENTER.x, 40);
    if (game.isWaitingForStart()) {
        const engine::Vec2 start = game.getStartButtonPosition();
        press(frame, start, start);
        return;
    }
    if (game.isShortHelpUp() || game.isItemHelpUp()) {
        press(frame, offBoard, offBoard);
        return;
    }
    PuyoManager* board = game.getPuyoManager();
    if (!board || !game.acceptsBoardTouches() || !boardAtRest(*board))
        return;
    const auto move = chooseMove(*board);
    if (!move)
        return;
    const engine::Vec2 from = cellCentre(move->i, move->j);
    // A tap has ti = -1 and is released where it began, so step() sends no Moved for it.
    const engine::Vec2 to = move->ti < 0 ? from : cellCentre(move->ti, move->tj);
    press(frame, from, to);
}

void AutoPlayer::step(std::uint64_t frame) {
    auto* director = engine::Director::getInstance();
    if (m_pendingRelease) {
        // A swipe needs its Moved at the neighbour before the Ended. Returning afterwards leaves
        // the next decision to a later frame: pressed in frame 10, released in 11, next press in
        // 12 at the earliest.
        if (m_releaseMoves)
            director->dispatchTouches(engine::TouchPhase::Moved, {{0, *m_pendingRelease}});
        director->dispatchTouches(engine::TouchPhase::Ended, {{0, *m_pendingRelease}});
        m_pendingRelease.reset();
        m_lastInput = frame;
        return;
    }
    GameScene* game = GameScene::getInstance();
    // Only when the game scene is the one on screen (not while a fade runs).
    if (!game || game->isEnded() || !game->getParent() ||
        director->getRunningScene() != game->getParent())
        return;
    act(frame, *game);
}
