/*
 * Pins which quarter a swipe falls into and which moves are short enough to be a tap. Each table
 * row holds an exact float end point and its answer, and the parameterised tests pass the rows to
 * SwipeDirection::of and SwipeDirection::isTap. Angles run clockwise from straight up, so right is
 * 90 and left is -90. An exact diagonal belongs to the quarter that starts there going clockwise:
 * 45 is right, 135 is down, -135 is left and -45 is up. Hex literals name neighbouring floats
 * without decimal rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "play/SwipeDirection.hpp"

// The quarters' edges as the game has always drawn them on x86-64, a unit in
// the last place at a time: exact diagonals, the first float on either side,
// and the thresholds the old single-precision angle put a few units off the
// diagonal. Every CPU must give these answers; a change here changes which
// way recorded swipes turn.
namespace {

// Steps are x then y, with y growing upwards.
constexpr SwipeDirection::Step kUp{0, 1};
constexpr SwipeDirection::Step kDown{0, -1};
constexpr SwipeDirection::Step kLeft{-1, 0};
constexpr SwipeDirection::Step kRight{1, 0};

struct DirectionRow {
    const char* reason;
    engine::Vec2 begin;
    engine::Vec2 end;
    SwipeDirection::Step step;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DirectionRow. Hexfloat shows the exact value: at default precision 0x1p+0 and 0x1.000002p+0
// would both print as 1.
void PrintTo(const DirectionRow& row, std::ostream* os) {
    *os << row.reason << ": (" << std::hexfloat << row.begin.x << ", " << row.begin.y << ") to ("
        << row.end.x << ", " << row.end.y << ")";
}

class SwipeDirectionTest : public testing::TestWithParam<DirectionRow> {};

TEST_P(SwipeDirectionTest, PicksTheQuarterOnTheFloatGrid) {
    const DirectionRow& row = GetParam();
    EXPECT_EQ(SwipeDirection::of(row.begin, row.end), row.step);
}

// Starting at the origin keeps the move exact: subtracting zero rounds nothing and keeps the sign
// of a negative zero, so a row controls the move to the last bit.
constexpr engine::Vec2 kO{0.0f, 0.0f};

// Near 1 a unit is 2^-23 above and 2^-24 below. The 135 edge lies between two and three units
// above a slope of 1. With y = -(1 - 3 × 2^-24) the slope is just over 1 + 1.5 units, which rounds
// to two units and so is down. The -135 edge lies between four and five of the smaller units below
// 1.
INSTANTIATE_TEST_SUITE_P(
    Diagonals, SwipeDirectionTest,
    testing::Values(
        DirectionRow{"exactly 45 degrees is right", kO, {1.0f, 1.0f}, kRight},
        DirectionRow{"exactly -45 degrees is up", kO, {-1.0f, 1.0f}, kUp},
        DirectionRow{"exactly 135 degrees is down", kO, {1.0f, -1.0f}, kDown},
        DirectionRow{"exactly -135 degrees is left", kO, {-1.0f, -1.0f}, kLeft},
        DirectionRow{"a tiny exact diagonal", kO, {1e-30f, 1e-30f}, kRight},
        DirectionRow{"a huge exact diagonal", kO, {1e30f, -1e30f}, kDown},
        DirectionRow{"a tiny exact -135", kO, {-1e-30f, -1e-30f}, kLeft},
        DirectionRow{"a huge exact -45", kO, {-1e30f, 1e30f}, kUp},
        // Only infinite sides land exactly on a threshold; they go the way
        // the finite exact diagonals go.
        DirectionRow{"an infinite 45", kO, {INFINITY, INFINITY}, kRight},
        DirectionRow{"an infinite -45", kO, {-INFINITY, INFINITY}, kUp},
        DirectionRow{"an infinite 135", kO, {INFINITY, -INFINITY}, kDown},
        DirectionRow{"an infinite -135", kO, {-INFINITY, -INFINITY}, kLeft},
        // Float rounding of the end point makes this one an exact diagonal
        // of 135 degrees; x87 once swapped it right.
        DirectionRow{"the board's 135 degrees, from points",
                     {120.0f, 299.0f},
                     {176.5685425f, 242.4314575f},
                     kDown},
        DirectionRow{"a unit short of 45 in x is up", kO, {0x1.fffffep-1f, 1.0f}, kUp},
        DirectionRow{"a unit past 45 in y is up", kO, {1.0f, 0x1.000002p+0f}, kUp},
        DirectionRow{"a unit past 45 in x is right", kO, {0x1.000002p+0f, 1.0f}, kRight},
        DirectionRow{"a unit inside -45 in y is up", kO, {-1.0f, 0x1.000002p+0f}, kUp},
        DirectionRow{"a unit past -45 in x is left", kO, {-0x1.000002p+0f, 1.0f}, kLeft},
        DirectionRow{"a unit short in y past -45 is left", kO, {-1.0f, 0x1.fffffep-1f}, kLeft},
        DirectionRow{
            "two units past 135 still count as 135: down", kO, {0x1.000004p+0f, -1.0f}, kDown},
        DirectionRow{"three units past 135 are right", kO, {0x1.000006p+0f, -1.0f}, kRight},
        DirectionRow{
            "a slope rounding to two units past 135 is down", kO, {1.0f, -0x1.fffffap-1f}, kDown},
        DirectionRow{"four units short of -135 still count as -135: left",
                     kO,
                     {-0x1.fffff8p-1f, -1.0f},
                     kLeft},
        DirectionRow{"five units short of -135 are down", kO, {-0x1.fffff6p-1f, -1.0f}, kDown}));

// For a move straight down the sign of a zero x decides between 180 and -180 degrees, and both
// must be down. NaN lies in no range of angles; down is the answer held for it.
INSTANTIATE_TEST_SUITE_P(
    Axes, SwipeDirectionTest,
    testing::Values(DirectionRow{"straight up", kO, {0.0f, 1.0f}, kUp},
                    DirectionRow{"straight down is 180 degrees", kO, {0.0f, -1.0f}, kDown},
                    DirectionRow{"straight right", kO, {1.0f, 0.0f}, kRight},
                    DirectionRow{"straight left", kO, {-1.0f, 0.0f}, kLeft},
                    DirectionRow{"-180 degrees is down too", kO, {-0.0f, -1.0f}, kDown},
                    DirectionRow{"right with a negative zero", kO, {1.0f, -0.0f}, kRight},
                    DirectionRow{"no move at all is up", kO, kO, kUp},
                    DirectionRow{"NaN in x is down", kO, {NAN, 1.0f}, kDown},
                    DirectionRow{"NaN in y is down", kO, {1.0f, NAN}, kDown}));

// Only the end is stored, as the move starts at kO.
struct TapRow {
    const char* reason;
    engine::Vec2 end;
    bool tap;
};

void PrintTo(const TapRow& row, std::ostream* os) {
    *os << row.reason << ": (" << std::hexfloat << row.end.x << ", " << row.end.y << ")";
}

class SwipeTapTest : public testing::TestWithParam<TapRow> {};

TEST_P(SwipeTapTest, TheTapRadiusIsIncluded) {
    const TapRow& row = GetParam();
    EXPECT_EQ(SwipeDirection::isTap(kO, row.end), row.tap);
}

// 12 and 16 give 144 + 256 = 400, the square of 20. One unit more in y lengthens the move by 16/20
// of a unit, which rounds up past 20. The equal sides are about 14.142136, the float nearest to 20
// / √2; the next float up is already too long. NaN is within no radius.
INSTANTIATE_TEST_SUITE_P(
    Radius, SwipeTapTest,
    testing::Values(TapRow{"exactly 20 along an axis", {20.0f, 0.0f}, true},
                    TapRow{"a unit past 20 along an axis", {0x1.400002p+4f, 0.0f}, false},
                    TapRow{"exactly 20 as 12 and 16", {12.0f, 16.0f}, true},
                    TapRow{"a unit more in y", {12.0f, 0x1.000002p+4f}, false},
                    TapRow{"a diagonal rounding to 20", {0x1.c48c6p+3f, 0x1.c48c6p+3f}, true},
                    TapRow{"a unit longer diagonal", {0x1.c48c62p+3f, 0x1.c48c62p+3f}, false},
                    TapRow{"no move", {0.0f, 0.0f}, true},
                    TapRow{"NaN is no tap", {NAN, 0.0f}, false}));

} // namespace
