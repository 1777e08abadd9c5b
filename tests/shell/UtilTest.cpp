/*
 * Checks that the screen metrics follow the shape of the frame, and that the random generator is
 * seeded from the clock or from an override. The seed tests compare a draw after Util::init with
 * one after seeding directly. Both use the process's single generator, so the first value must be
 * saved before the second seeding.
 */
#include <cstdlib>

#include <ostream>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "engine/Clock.hpp"
#include "shell/Util.hpp"

namespace {

struct MetricsCase {
    const char* reason;
    float frameWidth, frameHeight;
    engine::Vec2 center, screen;
};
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

// Above an aspect of 1.5 the width stays 640 and the height grows: 640 * 1280 / 720 = 1137.8,
// which becomes 1138. Below it the height stays 960 and the width grows: 960 * 768 / 1024 = 720.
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
    const long drawn = lrand48();
    EXPECT_EQ(drawn, firstDrawAfterSeeding(1'234'567));
}

TEST_F(UtilSeedTest, SeedOverrideWinsOverTheClock) {
    Util::setSeedOverride(42);
    Util::init();
    const long drawn = lrand48();
    // Cleared before the checks, since the override would otherwise last into later tests.
    Util::setSeedOverride(std::nullopt);
    EXPECT_EQ(drawn, firstDrawAfterSeeding(42));
    // Makes sure the clock would have given another draw, as an ignored override could otherwise
    // go unnoticed.
    EXPECT_NE(drawn, firstDrawAfterSeeding(static_cast<long>(engine::Clock::now())));
}

} // namespace
