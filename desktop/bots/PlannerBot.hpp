#pragma once

#include <array>
#include <vector>

#include "desktop/bots/BoardModel.hpp"
#include "desktop/bots/Bot.hpp"
#include "desktop/bots/BotRandom.hpp"
#include "desktop/bots/ColoursSeen.hpp"

// A player that looks ahead. It plays every move the game would keep on a
// copy of the board (BoardModel), cascades and refills included, the new
// gems drawn from its own stream a few times over, and values what each
// leaves behind: panels cleaned, moai woken, and the special gems it makes,
// by what they will reach. Panels that no plain line can ever reach (walled
// in by rocks), and moai that no breaking gem can ever wake, count several
// times over, so that where only a line or multi gem can clean the rest it
// sets out to make one there. Each move is
// looked at one move further. Like the greedy player it taps time gems
// when the clock runs low or nothing else cleans, and stops once the board
// is clean.
class PlannerBot : public Bot {
public:
    static constexpr float kLowClockSeconds = 30.0f;

    explicit PlannerBot(std::uint64_t seed) : m_random(seed) {}

    [[nodiscard]] std::optional<Move> chooseMove(const GameScene& game,
                                                 const PuyoManager& board) override;
    // The choice on a model, with `secondsLeft` on the clock (tests).
    [[nodiscard]] std::optional<Move> choose(BoardModel model, float secondsLeft);

    // Panels of this layout that no line of three plain gems can ever cover:
    // every row and column run of non-rock cells through them is shorter
    // than three.
    [[nodiscard]] static std::array<bool, 64> walledIn(const BoardModel& model);
    // Moai that no gem can ever break next to: walled in by rocks and other
    // such moai, only a line gem's line wakes them.
    [[nodiscard]] static std::array<bool, 64> sealedIn(const BoardModel& model);

private:
    [[nodiscard]] int valueOf(const BoardModel& before, const Move& move, int samples);
    [[nodiscard]] int bestNextValue(const BoardModel& board);
    [[nodiscard]] static int potential(const BoardModel& model);

    BotRandom m_random;
    ColoursSeen m_colours;
    std::vector<Move> m_moves;
    std::vector<Move> m_nextMoves;
};
