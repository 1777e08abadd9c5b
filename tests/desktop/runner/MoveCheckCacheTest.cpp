// The board keeps its move check's answer while nothing it reads changes,
// the kernel its checks read as its gems change, and ticks only the gems that
// are not quiet. Whole attempts of every stage by the built-in player,
// in-process, with the full check run beside the kept answer in every frame
// that keeps one, the kept kernel compared with a fresh read of the gems and
// tiles after every frame, and every gem the next tick passes over looked at:
// none may ever differ, and the answer must really have been kept.
#include <gtest/gtest.h>

#include <string>

#include "desktop/runner/Runner.hpp"
#include "desktop/runner/RunnerOptions.hpp"
#include "play/PuyoManager.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempDir.hpp"

namespace {

class MoveCheckCacheTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        PuyoManager::resetMoveCheckTally();
        PuyoManager::setMoveCheckVerification(true);
    }
    void TearDown() override { PuyoManager::setMoveCheckVerification(false); }
};

TEST_P(MoveCheckCacheTest, TheKeptAnswerIsTheFullChecksInEveryFrame) {
    const int stage = GetParam();
    const testsupport::TempDir data;
    const auto parsed = RunnerOptions::parse(
        {"--headless", "--start", "game", "--stage", std::to_string(stage), "--seed", "1",
         "--epoch", "0", "--autoplay", "--exit-on-result", "--data-dir", data.path()},
        false);
    ASSERT_TRUE(parsed.options) << parsed.error;
    const testsupport::LogCapture log;
    std::uint64_t frames = 0;
    {
        Runner runner(*parsed.options);
        ASSERT_TRUE(runner.begin(std::nullopt));
        while (runner.advance()) {
        }
        frames = runner.frame();
        EXPECT_EQ(runner.finish(), 0);
    }
    const PuyoManager::MoveCheckTally tally = PuyoManager::getMoveCheckTally();
    const std::vector<std::string> mismatches = log.matching("move check:");
    EXPECT_EQ(tally.mismatches, 0)
        << "stage " << stage << ", first: " << (mismatches.empty() ? "" : mismatches[0]);
    // A board at rest keeps its answer until the player moves.
    EXPECT_GT(tally.kept, 0) << "stage " << stage << " kept no answer in " << frames << " frames";
    const std::vector<std::string> stale = log.matching("kept kernel:");
    EXPECT_EQ(tally.kernelMismatches, 0)
        << "stage " << stage << ", first: " << (stale.empty() ? "" : stale[0]);
    EXPECT_GE(tally.kernelChecks, static_cast<long>(frames) / 2) << "stage " << stage;
    const std::vector<std::string> missed = log.matching("kept tick:");
    EXPECT_EQ(tally.quietMisses, 0)
        << "stage " << stage << ", first: " << (missed.empty() ? "" : missed[0]);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, MoveCheckCacheTest, testing::Range(1, 81));

} // namespace
