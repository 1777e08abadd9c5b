#include "play/SwipeDirection.hpp"

#include <cmath>

// The game first told the quarters apart by the single-precision angle
// atan2f(dx, dy) · 180 / π. Its rounding puts each diagonal a few units in the
// last place off the exact one, and on x87 the extended precision between
// the operations moved them again. What that formula gave on x86-64 depends
// only on the quarter and on the quotient q = |dx| / |dy| rounded to float,
// with one threshold of q per diagonal; those thresholds are kept here and
// compared exactly, so recorded swipes still turn the way they did.

namespace {

// x87 keeps a float wider than float between operations; a trip through
// memory rounds it as SSE, NEON and VFP round after every operation.
float roundedToFloat(float value) {
    volatile float stored = value;
    return stored;
}

double roundedToDouble(double value) {
    volatile double stored = value;
    return stored;
}

// Whether the float quotient a / b (a, b >= 0) rounds to the threshold or
// above: whether a / b passes `midpoint`, halfway between the threshold and
// the float below it. midpoint · b is exact in double (25 + 24 bits), so the
// comparison is too. A tie happens only for infinities: `tieReaches` says
// whether a tie rounds to the threshold (to even).
bool quotientReaches(float a, float b, double midpoint, bool tieReaches) {
    const double scaled = midpoint * static_cast<double>(b);
    const auto wide = static_cast<double>(a);
    return tieReaches ? wide >= scaled : wide > scaled;
}

// The thresholds of q, per quarter of the plane around the press point.
// dx >= 0, dy >= 0: right from q = 1 on.
bool upRightIsRight(float ax, float ay) {
    return quotientReaches(ax, ay, 1.0 - 0x1p-25, true);
}
// dx < 0, dy >= 0: left from q = 1 + 2^-23 on.
bool upLeftIsLeft(float ax, float ay) {
    return quotientReaches(ax, ay, 1.0 + 0x1p-24, false);
}
// dx >= 0, dy < 0: right from q = 1 + 3 · 2^-23 on.
bool downRightIsRight(float ax, float ay) {
    return quotientReaches(ax, ay, 1.0 + 5 * 0x1p-24, false);
}
// dx < 0, dy < 0: left from q = 1 - 4 · 2^-24 on.
bool downLeftIsLeft(float ax, float ay) {
    return quotientReaches(ax, ay, 1.0 - 9 * 0x1p-25, true);
}

// The largest double whose square root, rounded to float, is still the tap
// radius: a move is a tap when dx² + dy², rounded to double, is at most this,
// which is where hypotf put the edge.
constexpr double kLongestTapSquared = 0x1.9000028000011p+8;
static_assert(SwipeDirection::kTapRadius == 20.0f, "kLongestTapSquared is made for 20");

} // namespace

bool SwipeDirection::isTap(const engine::Vec2& begin, const engine::Vec2& end) {
    const auto dx = static_cast<double>(roundedToFloat(end.x - begin.x));
    const auto dy = static_cast<double>(roundedToFloat(end.y - begin.y));
    return roundedToDouble(dx * dx + dy * dy) <= kLongestTapSquared;
}

SwipeDirection::Step SwipeDirection::of(const engine::Vec2& begin, const engine::Vec2& end) {
    constexpr Step up{0, 1}, down{0, -1}, left{-1, 0}, right{1, 0};
    const float dx = roundedToFloat(end.x - begin.x);
    const float dy = roundedToFloat(end.y - begin.y);
    if (std::isnan(dx) || std::isnan(dy))
        return down;
    const float ax = std::fabs(dx);
    const float ay = std::fabs(dy);
    // No move at all: the angle of a zero vector, ±0° up, ±180° down.
    if (ax == 0.0f && ay == 0.0f)
        return std::signbit(dy) ? down : up;
    if (dy >= 0.0f) {
        if (dx >= 0.0f)
            return upRightIsRight(ax, ay) ? right : up;
        return upLeftIsLeft(ax, ay) ? left : up;
    }
    if (dx >= 0.0f)
        return downRightIsRight(ax, ay) ? right : down;
    return downLeftIsLeft(ax, ay) ? left : down;
}
