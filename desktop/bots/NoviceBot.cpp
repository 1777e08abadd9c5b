/*
 * Fills one reused list with the model's legal moves and picks an index from the seeded stream; an
 * empty list returns before below() could be given 0.
 */
#include "desktop/bots/NoviceBot.hpp"

#include "desktop/bots/BoardModel.hpp"

std::optional<Bot::Move> NoviceBot::chooseMove(const GameScene& /*game*/,
                                               const PuyoManager& board) {
    return choose(BoardModel::fromBoard(board));
}

std::optional<Bot::Move> NoviceBot::choose(const BoardModel& model) {
    model.legalMoves(m_moves);
    if (m_moves.empty())
        return std::nullopt;
    return m_moves[static_cast<std::size_t>(m_random.below(static_cast<int>(m_moves.size())))];
}
