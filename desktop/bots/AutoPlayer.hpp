#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "desktop/bots/Bot.hpp"
#include "engine/Geometry.hpp"

class GameScene;

// The built-in player: plays the board through the same touch path as a
// person, one finger. It dismisses help bubbles, presses start when the game
// waits for it, and on a board at rest makes one move — a swipe onto a
// neighbour or a tap on a special gem — that its bot chooses. Result screens
// are left alone. The player owns its bot.
class AutoPlayer {
public:
    // The classic bot.
    AutoPlayer();
    // Without a bot (null), the classic one.
    explicit AutoPlayer(std::unique_ptr<Bot> bot);
    ~AutoPlayer();
    AutoPlayer(const AutoPlayer&) = delete;
    AutoPlayer& operator=(const AutoPlayer&) = delete;

    // Called once per frame, before the frame's update.
    void step(std::uint64_t frame);
    // The last frame it touched the screen in.
    [[nodiscard]] std::optional<std::uint64_t> lastInputFrame() const { return m_lastInput; }
    // Moves made on the board (swipes and taps on special gems).
    [[nodiscard]] int moveCount() const { return m_moves; }
    // The last of them, as its bot chose it.
    [[nodiscard]] const std::optional<Bot::Move>& lastMove() const { return m_lastMove; }

    [[nodiscard]] static engine::Vec2 cellCentre(int i, int j);

private:
    void press(std::uint64_t frame, const engine::Vec2& at, const engine::Vec2& releaseAt);
    void act(std::uint64_t frame, GameScene& game);

    std::unique_ptr<Bot> m_bot;
    std::optional<engine::Vec2> m_pendingRelease;
    bool m_releaseMoves = false;
    std::optional<std::uint64_t> m_lastInput;
    int m_moves = 0;
    std::optional<Bot::Move> m_lastMove;
};
