#pragma once

#include "desktop/bots/Bot.hpp"

// The first built-in player, kept move for move so that every fixture built
// on --autoplay stays valid: on a board at rest it makes the move that
// cleans the most, chosen deterministically from the board — moves that
// clean panels and free moai first, then longer lines; of equal moves the
// first, column by column from the left and in a column from the bottom.
// It draws no chance.
class ClassicBot : public Bot {
public:
    [[nodiscard]] std::optional<Move> chooseMove(const GameScene& game,
                                                 const PuyoManager& board) override;
    // The same choice without a scene (tests).
    [[nodiscard]] static std::optional<Move> bestMove(const PuyoManager& board);
};
