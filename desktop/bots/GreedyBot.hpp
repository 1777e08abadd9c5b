#pragma once

#include <vector>

#include "desktop/bots/Bot.hpp"
#include "desktop/bots/BotRandom.hpp"
#include "desktop/bots/ColoursSeen.hpp"

class BoardModel;

// The classic player with its plain mistakes mended. Like it, it takes the
// move whose lines clean the most panels and reach the most moai, then the
// longest; but it counts no moai that is already waking, fires a line gem
// only when its line reaches a dirty panel or a moai (a multi gem when the
// colours it may break stand on dirty panels), taps a time gem when the
// clock runs low or no move cleans anything, makes no move once no dirty
// panel is left (the clear then comes at once), and breaks ties with its own
// stream instead of always taking the leftmost.
class GreedyBot : public Bot {
public:
    // Below this many seconds a time gem is worth more than any line.
    static constexpr float kLowClockSeconds = 30.0f;

    explicit GreedyBot(std::uint64_t seed) : m_random(seed) {}

    [[nodiscard]] std::optional<Move> chooseMove(const GameScene& game,
                                                 const PuyoManager& board) override;
    // The choice on a model, with `secondsLeft` on the clock (tests).
    [[nodiscard]] std::optional<Move> choose(const BoardModel& model, float secondsLeft);

    struct Scored {
        int score = 0;
        bool cleans = false; // reaches a dirty panel or a sleeping moai
    };
    [[nodiscard]] static Scored scoreMove(const BoardModel& model, const Move& move);

private:
    BotRandom m_random;
    ColoursSeen m_colours;
    std::vector<Move> m_moves;
    std::vector<Move> m_best;
    std::vector<Move> m_timeGems;
};
