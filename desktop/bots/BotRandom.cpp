#include "desktop/bots/BotRandom.hpp"

#include <cassert>

std::uint64_t BotRandom::next() {
    std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

int BotRandom::below(int n) {
    assert(n > 0);
    // The top bits through a multiply: no modulo bias worth the name for the
    // small n a board offers.
    return static_cast<int>(((next() >> 32) * static_cast<std::uint64_t>(n)) >> 32);
}
