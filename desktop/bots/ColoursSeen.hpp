#pragma once

#include <array>

class BoardModel;

// The gem colours a player has seen on the board so far in an attempt: what
// a person knows of the colours in play, and all a bot may know of them.
// Which colours the stage deals is the game's own secret until they show.
class ColoursSeen {
public:
    // Adds the colours of the plain gems on `model` to those seen, then
    // gives the model the colours seen so far as the ones new gems may take
    // (in ascending order; fewer than five seen are repeated in turn, none
    // leaves the model's own).
    void lookAt(BoardModel& model);

private:
    std::array<bool, 6> m_seen{};
};
