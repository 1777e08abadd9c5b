/*
 * Sets a frame size through the shell fixture and checks the centre and visible area Util then
 * reports, next to base sizes and layer numbers that stay the same for every frame. The seed tests
 * check which value Util::init hands to the C library's drand48 generator: the clock's, or an
 * override when one is set. That generator and the override are shared by the whole process, so
 * draws are taken right after init and a set override is cleared again.
 */
#include <cstdint>
#include <cstdlib>

#include <ostream>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "engine/Clock.hpp"
#include "screen/Util.hpp"

namespace {

struct MetricsCase {
    const char* reason;
    float frameWidth, frameHeight;
    engine::Vec2 center, screen;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MetricsCase; without it a failing parameter prints as raw bytes.
void PrintTo(const MetricsCase& c, std::ostream* os) {
    *os << c.reason;
}

class UtilTest : public shelltest::ShellFixture,
                 public ::testing::WithParamInterface<MetricsCase> {};

TEST_P(UtilTest, MetricsFollowTheVisibleArea) {
    const MetricsCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    setFrameSize(c.frameWidth, c.frameHeight);

    EXPECT_EQ(Util::POINT_CENTER, c.center);
    EXPECT_EQ(Util::POINT_SCREEN, c.screen);
    EXPECT_EQ(Util::SCREEN_BASE_WIDTH, 640);
    EXPECT_EQ(Util::SCREEN_BASE_HEIGHT, 960);
    EXPECT_EQ(Util::LAYER_BG, 0);
    EXPECT_EQ(Util::LAYER_OBJ, 100);
    EXPECT_EQ(Util::LAYER_UI, 500);
    EXPECT_EQ(Util::LAYER_PAUSE, 1000);
}

// A frame taller than 1.5 keeps 640 units across: 640 × 1280 / 720 = 1137.8, so 1138 with the
// centre at 569. A wider one keeps 960 units up: 960 × 768 / 1024 = 720, centre 360.
INSTANTIATE_TEST_SUITE_P(
    Frames, UtilTest,
    ::testing::Values(
        MetricsCase{"aspect exactly 1.5 shows the design size", 640, 960, {320, 480}, {640, 960}},
        MetricsCase{
            "a tall frame shows 1138 units, rounded up", 720, 1280, {320, 569}, {640, 1138}},
        MetricsCase{"a wide frame shows 720 units across", 768, 1024, {360, 480}, {720, 960}}));

using UtilSeedTest = shelltest::ShellFixture;

long firstDrawAfterSeeding(long seed) {
    srand48(seed);
    return lrand48();
}

TEST_F(UtilSeedTest, SeedsWithTheClockInWholeSeconds) {
    engine::Clock::setEpoch(1'234'567);
    Util::init();
    // Drawn into a variable first, because firstDrawAfterSeeding reseeds the same generator and
    // macro arguments have no order to rely on.
    const long drawn = lrand48();
    EXPECT_EQ(drawn, firstDrawAfterSeeding(1'234'567));
}

TEST_F(UtilSeedTest, SeedOverrideWinsOverTheClock) {
    Util::setSeedOverride(42);
    Util::init();
    const long drawn = lrand48();
    Util::setSeedOverride(std::nullopt);
    EXPECT_EQ(drawn, firstDrawAfterSeeding(42));
    EXPECT_NE(drawn, firstDrawAfterSeeding(static_cast<long>(engine::Clock::now())));
}

// The draws glibc's srand48 gives on x86-64, where long has 64 bits and the
// seed's low 32 bits are used. A 32-bit long (armhf, i386) must not change
// them: the runner's --seed is 64-bit everywhere.
TEST_F(UtilSeedTest, EverySeedDrawsAsOnX8664) {
    struct Row {
        const char* reason;
        std::int64_t seed;
        long draws[3];
    };
    // The last row is 2^53 + 1: passed through a double it would round to 2^53, whose low 32 bits
    // are 0, and draw as seed 0 instead of seed 1.
    const Row rows[] = {
        {"the seed the tests use most", 1, {89400484, 976015093, 1792756325}},
        {"the largest 32-bit long", 2147483647, {1718042167, 1171047564, 1842382256}},
        {"one past it, negative in a 32-bit long", 2147483648, {1440592238, 536660416, 1280698378}},
        {"2^32 keeps no low bit: as seed 0", 4294967296, {366850414, 1610402240, 206956554}},
        {"2^32 + 5", 4294967301, {1127084414, 585950151, 1693504463}},
        {"a negative seed", -3, {1199200202, 1366080035, 1892008187}},
        {"the smallest seed", INT64_MIN, {366850414, 1610402240, 206956554}},
        {"the largest seed", INT64_MAX, {644300343, 97305740, 768640432}},
        {"past 2^53, as seed 1", 9007199254740993, {89400484, 976015093, 1792756325}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        Util::setSeedOverride(row.seed);
        Util::init();
        for (const long expected : row.draws)
            EXPECT_EQ(lrand48(), expected);
    }
    Util::setSeedOverride(std::nullopt);
}

} // namespace
