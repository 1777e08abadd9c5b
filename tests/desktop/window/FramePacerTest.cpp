// Fixed steps of exactly 1/60 s against a clock, whatever drawing costs.
#include <gtest/gtest.h>

#include <cstdint>

#include "desktop/window/FramePacer.hpp"

namespace {

// Draw costs in ticks of a 1 MHz clock (one step is 16,666.6… ticks).
TEST(FramePacerTest, StepsKeepRealTimeWhateverADrawCosts) {
    constexpr std::uint64_t kHz = 1'000'000;
    struct Row {
        const char* reason;
        std::uint64_t drawTicks;
    };
    const Row rows[] = {
        {"a draw of 1 ms: one step most frames", 1'000},
        {"exactly one step a draw", 16'667},
        {"a draw of 25 ms: one or two steps", 25'000},
        {"a draw of 40 ms: two or three steps", 40'000},
        {"a frequency that is no multiple of 60", 7'919},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        FramePacer pacer(kHz, 0);
        std::uint64_t now = 0, steps = 0;
        // A minute of wall time: 3,600 steps, to the step.
        while (now + row.drawTicks <= 60 * kHz) {
            steps += static_cast<std::uint64_t>(pacer.stepsDue(now));
            now += row.drawTicks;
        }
        steps += static_cast<std::uint64_t>(pacer.stepsDue(60 * kHz));
        EXPECT_EQ(steps, 3601u) << "the first step is due at 0";
    }
}

TEST(FramePacerTest, WaitingTheTimeItGivesMakesTheNextStepDue) {
    const std::uint64_t hz = 1'000'003; // a prime frequency: nothing divides evenly
    FramePacer pacer(hz, 500);
    ASSERT_EQ(pacer.stepsDue(500), 1);
    std::uint64_t now = 500;
    for (int k = 0; k < 600; ++k) {
        const std::uint64_t wait = pacer.ticksUntilNextStep(now);
        ASSERT_GT(wait, 0u);
        EXPECT_EQ(pacer.stepsDue(now + wait - 1), 0) << "a tick early, step " << k;
        now += wait;
        ASSERT_EQ(pacer.stepsDue(now), 1) << "step " << k;
    }
    // 601 steps in 600/60 s of clock, give or take the rounding of one wait.
    EXPECT_NEAR(static_cast<double>(now - 500), 10.0 * hz, 1.0);
}

TEST(FramePacerTest, AStallRunsAFewStepsThenSlowsDownInsteadOfSpiralling) {
    FramePacer pacer(60, 0); // one tick a step
    ASSERT_EQ(pacer.stepsDue(0), 1);
    EXPECT_EQ(pacer.stepsDue(3), 3) << "behind by three: catches up";
    EXPECT_EQ(pacer.stepsDue(100), FramePacer::kMaxStepsPerDraw) << "a stall of 97 steps";
    EXPECT_EQ(pacer.stepsDue(100), 0) << "the rest of the stall is dropped";
    EXPECT_EQ(pacer.stepsDue(101), 1);
    EXPECT_EQ(pacer.stepsDue(99), 0) << "a clock going back adds nothing";
    EXPECT_EQ(pacer.stepsDue(102), 1);
}

} // namespace
