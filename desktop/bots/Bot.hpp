#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class GameScene;
class PuyoManager;

// A way of playing a board: asked for one move whenever the built-in player
// (AutoPlayer) finds the board at rest and open to touches. A bot only
// chooses; the player carries the move out through the same touches a
// person makes. Bots that need chance draw it from a stream of their own,
// never from the game's generator, so that a bot never changes what the
// game deals.
class Bot {
public:
    struct Move {
        int i = -1, j = -1;   // the gem touched
        int ti = -1, tj = -1; // the neighbour swiped onto; (-1, -1) for a tap
        int score = -1;

        [[nodiscard]] bool isTap() const { return ti < 0; }
    };

    // The names --bot takes, the default first.
    static constexpr std::array<std::string_view, 4> kNames = {"classic", "novice", "greedy",
                                                               "planner"};

    virtual ~Bot() = default;

    // The move to make on this board, or none to wait.
    [[nodiscard]] virtual std::optional<Move> chooseMove(const GameScene& game,
                                                         const PuyoManager& board) = 0;

    [[nodiscard]] static bool isName(std::string_view name);
    // The bot of that name (null for an unknown one), its stream seeded
    // with `seed`.
    [[nodiscard]] static std::unique_ptr<Bot> create(std::string_view name, std::uint64_t seed);
};
