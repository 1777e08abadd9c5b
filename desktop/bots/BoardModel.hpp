#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "desktop/bots/Bot.hpp"
#include "play/BoardKernel.hpp"

class BotRandom;
class PuyoManager;

// A copy of a board at rest that a bot can look at and play on without
// touching the game: the tiles, the moai, the gems, and the board's rules —
// which swaps are taken, how lines are found, merged and broken, how special
// gems are made and fire, how moai wake, how columns fall and refill — as the
// board manager applies them. The line test, the runs and their merging,
// which gem of a group becomes special and of what kind, and the refill
// order are BoardKernel's, the board manager's own; what a special gem's
// effect breaks and how moai wake are played here. Time is left out: one
// move plays out as a cascade of whole steps (lines break, gems fall, moai
// that woke are gone or turned), so the result is what the board looks like
// once it has settled.
//
// Nothing here draws from the game's generator. New gems and the colour a
// multi gem breaks are the only unknowns: they come from the caller's stream,
// or a new gem is left unknown (a gem that matches nothing).
class BoardModel {
public:
    static constexpr int kSize = 8;
    static constexpr int kNoGem = -1;
    // A new gem whose colour is not known; it stands in no line.
    static constexpr int kUnknown = 7;

    static constexpr int kMulti = 20;
    static constexpr int kTime = 21;
    static constexpr int kHorizontal = 23;
    static constexpr int kVertical = 24;

    enum class Overlay : std::uint8_t { None, Moai, MoaiBreaking, PreMoai, PreMoaiTurning };

    struct Cell {
        std::int8_t colour = kNoGem;
        std::int8_t kind = 0; // special kind, 0 for a plain gem
        std::int8_t hp = 0;   // hits the panel still needs
        bool tile = false;
        bool rock = false;
        bool resting = true; // the gem can be selected
        bool broken = false; // breaks in the step being played
        Overlay overlay = Overlay::None;
    };

    // What one move did, summed over its whole cascade.
    struct Gains {
        int hits = 0;         // panel hit points taken off
        int weightedHits = 0; // the same, each times its cell's weight
        int cleaned = 0;      // panels that became clean
        int moaiWoken = 0;
        int preMoaiWoken = 0;
        int weightedWakes = 0; // moai and pre-moai woken, each times its cell's weight
        int gemsBroken = 0;
        int lineGemsMade = 0;
        int multiGemsMade = 0;
        int timeGemsMade = 0;
        int secondsAdded = 0;
        int steps = 0; // breaking steps, the first included
    };

    BoardModel() { m_weights.fill(1); }
    // The board as a player sees it: tiles, moai (waking or not), gems and
    // whether each can be touched. Nothing the screen hides: the colours in
    // play are the defaults until set (ColoursSeen), no time gem is near and
    // no column is locked, until the caller says otherwise.
    [[nodiscard]] static BoardModel fromBoard(const PuyoManager& board);
    // A board from its dump: `tiles` and `gems` as the runner's state event
    // writes them (top row first), for tests. Gems '0'–'5', 'M', 'T', 'H',
    // 'V' (a special gem of colour 0), '.' none; tiles '0'–'5', '.' none.
    [[nodiscard]] static BoardModel fromRows(const std::array<const char*, kSize>& tiles,
                                             const std::array<const char*, kSize>& gems);

    [[nodiscard]] static bool onBoard(int i, int j) {
        return i >= 0 && i < kSize && j >= 0 && j < kSize;
    }
    [[nodiscard]] const Cell& at(int i, int j) const {
        return m_cells[static_cast<std::size_t>(index(i, j))];
    }
    [[nodiscard]] Cell& at(int i, int j) { return m_cells[static_cast<std::size_t>(index(i, j))]; }

    // A tile that is no rock and has no moai over it.
    [[nodiscard]] bool playable(int i, int j) const;
    // A moai or pre-moai stands there, asleep or waking.
    [[nodiscard]] bool blocked(int i, int j) const;
    [[nodiscard]] bool hasGem(int i, int j) const { return at(i, j).colour != kNoGem; }
    [[nodiscard]] bool isSpecial(int i, int j) const { return at(i, j).kind > 0; }
    // Panels still to clean, those under moai included.
    [[nodiscard]] int dirtyCount() const;

    // The colours in play; new gems take one of them.
    void setColours(const std::array<int, 5>& colours) { m_colours = colours; }
    [[nodiscard]] const std::array<int, 5>& colours() const { return m_colours; }
    void setLocksActive(bool active) { m_locksActive = active; }
    void setBreakCounter(int count) { m_breakCounter = count; }
    // Cells a panel hit or a moai woken counts extra on (weightedHits,
    // weightedWakes); 1 by default.
    void setWeight(int i, int j, int weight) {
        m_weights[static_cast<std::size_t>(index(i, j))] = static_cast<std::int8_t>(weight);
    }
    [[nodiscard]] int weight(int i, int j) const {
        return m_weights[static_cast<std::size_t>(index(i, j))];
    }

    // The colours of the new gems of each column, bottom first, when they are
    // known (a test that feeds the draws a real board made); taken in turn,
    // kUnknown once a column's run out. The caller keeps them alive.
    struct NewGems {
        std::array<std::vector<int>, kSize> columns;
        std::array<std::size_t, kSize> taken{};
    };
    void setNewGems(NewGems* gems) { m_newGems = gems; }

    // --- moves -----------------------------------------------------------
    // The game takes the swap (both gems whole and at rest, no moai on either
    // cell, not two plain gems of one colour, orthogonal neighbours) …
    [[nodiscard]] bool canSwap(int i, int j, int ti, int tj) const;
    // … and keeps it: either gem stands in a line of 3 where it lands.
    [[nodiscard]] bool swapMakesLine(int i, int j, int ti, int tj) const;
    // A special gem there can be tapped.
    [[nodiscard]] bool canTap(int i, int j) const;
    // Every swap the game keeps (each pair once, the lower-left gem first)
    // and every special gem that can be tapped, in board order.
    void legalMoves(std::vector<Bot::Move>& out) const;
    // Would a gem of `colour` at (i, j) stand in a line of 3?
    [[nodiscard]] bool hasLine(int i, int j, int colour) const;
    // The board for the rules: a gem rests and combines when it is at rest
    // and not broken; a moai asleep or waking blocks its cell; a gem of
    // unknown colour breaks in no line.
    [[nodiscard]] BoardKernel kernel() const;

    // Plays the move and its cascade to the end. New gems and a multi gem's
    // colour come from `chance` (unknown gems and every colour in turn is
    // the caller's to arrange when it is null: multiColour, then kUnknown).
    Gains play(const Bot::Move& move, BotRandom* chance, int multiColour = -1);

private:
    [[nodiscard]] static int index(int i, int j) { return i * kSize + j; }

    [[nodiscard]] bool swapMakesLine(const BoardKernel& kernel, int i, int j, int ti, int tj) const;
    void breakGroups(const BoardKernel::Groups& groups, Gains& gains);
    void settle(BotRandom* chance, Gains& gains);
    // Moai that woke are gone, pre-moai that woke are moai; true when a cell
    // opened.
    bool finishWaking();
    void fall(BotRandom* chance);
    void hit(int i, int j, Gains& gains);
    void wake(int i, int j, bool preMoaiToo, Gains& gains);
    void fire(int i, int j, BotRandom* chance, int multiColour, Gains& gains);
    void breakLine(int i, int j, int di, int dj, BotRandom* chance, int multiColour, Gains& gains);
    void breakColour(int i, int j, int colour, Gains& gains);
    void breakByEffect(int i, int j, Gains& gains);
    void countBreak(int i, int j, Gains& gains);
    [[nodiscard]] int newColour(BotRandom* chance) const;
    void removeBroken();

    std::array<Cell, kSize * kSize> m_cells{};
    std::array<std::int8_t, kSize * kSize> m_weights{};
    std::array<bool, kSize * kSize> m_swapped{};
    std::array<int, 5> m_colours{0, 1, 2, 3, 4};
    bool m_locksActive = false;
    int m_breakCounter = 0;
    NewGems* m_newGems = nullptr;
};
