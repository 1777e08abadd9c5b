#pragma once

#include <cstdint>
#include <optional>

#include "engine/Geometry.hpp"

class GameScene;
class PuyoManager;

// The built-in player: plays the board through the same touch path as a
// person. It dismisses help bubbles, presses start when the game waits for
// it, and on a board at rest makes one move — a swipe onto a neighbour or a
// tap on a special gem — chosen deterministically from the board: moves that
// clean panels and free moai first, then longer lines. Result screens are
// left alone.
class AutoPlayer {
public:
    // Called once per frame, before the frame's update.
    void step(std::uint64_t frame);
    // The last frame it touched the screen in.
    [[nodiscard]] std::optional<std::uint64_t> lastInputFrame() const { return m_lastInput; }

    struct Move {
        int i = -1, j = -1;   // the gem touched
        int ti = -1, tj = -1; // the neighbour swiped onto; (-1, -1) for a tap
        int score = -1;
    };
    // The best move on this board, if any (exposed for tests).
    [[nodiscard]] static std::optional<Move> chooseMove(const PuyoManager& board);
    [[nodiscard]] static engine::Vec2 cellCentre(int i, int j);

private:
    void press(std::uint64_t frame, const engine::Vec2& at, const engine::Vec2& releaseAt);
    void act(std::uint64_t frame, GameScene& game);

    std::optional<engine::Vec2> m_pendingRelease;
    bool m_releaseMoves = false;
    std::optional<std::uint64_t> m_lastInput;
};
