#pragma once

// Steps on a board that tests of every layer take through its public
// operations.

#include "play/Board.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"

namespace puyotest {

// Does some gem show its idle sparkle?
inline bool anySparkling(const PuyoManager& board) {
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Puyo* gem = board.getObject(i, j);
            if (gem && gem->idleAnimating)
                return true;
        }
    }
    return false;
}

// Every playable cell holds a gem, and every gem is in place, whole and not
// falling: what isSettled keeps, found by looking at each cell.
inline bool settledByLooking(const PuyoManager& board) {
    for (int i = 0; i < PuyoManager::boardSize; ++i) {
        for (int j = 0; j < PuyoManager::boardSize; ++j) {
            const Puyo* gem = board.getObject(i, j);
            if (gem ? !gem->canSelect() || gem->falling : board.isGrid(i, j))
                return false;
        }
    }
    return true;
}

// Hits every dirty panel until it is clean, as breaking gems on it would:
// the stage is then clear once the board rests.
inline void cleanEveryPanel(PuyoManager& board) {
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            for (const Board* tile = board.getBoardTile(i, j);
                 tile && tile->type != Board::typeClean && tile->type != Board::typeRock &&
                 tile->hp > 0;)
                board.hitBoard(i, j);
        }
    }
}

} // namespace puyotest
