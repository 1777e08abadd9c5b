#pragma once

#include <vector>

#include "desktop/bots/Bot.hpp"
#include "desktop/bots/BotRandom.hpp"

class BoardModel;

// A beginner: any move the game would keep — a swap that makes a line or a
// tap on a special gem — drawn from its own stream with no preference.
class NoviceBot : public Bot {
public:
    explicit NoviceBot(std::uint64_t seed) : m_random(seed) {}

    [[nodiscard]] std::optional<Move> chooseMove(const GameScene& game,
                                                 const PuyoManager& board) override;
    // The choice on a model (tests).
    [[nodiscard]] std::optional<Move> choose(const BoardModel& model);

private:
    BotRandom m_random;
    std::vector<Move> m_moves;
};
