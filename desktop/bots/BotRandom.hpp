#pragma once

#include <cstdint>

// A bot's own stream of chance (SplitMix64): small, fast, and the same on
// every compiler and library, so that a bot's choices repeat exactly for the
// same seed. It shares nothing with the game's 48-bit generator.
class BotRandom {
public:
    explicit BotRandom(std::uint64_t seed) : m_state(seed) {}

    [[nodiscard]] std::uint64_t next();
    // Uniform in 0 … n − 1; n must be positive.
    [[nodiscard]] int below(int n);

private:
    std::uint64_t m_state;
};
