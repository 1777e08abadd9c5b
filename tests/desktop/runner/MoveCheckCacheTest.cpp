// The board keeps its move check's answer while nothing it reads changes,
// the kernel its checks read as its gems change, and ticks only the gems that
// are not quiet. Whole attempts of every stage by the built-in player,
// in-process, looked at from outside after every frame: the kept answer
// against the full check run on a fresh read of the gems and tiles, the kept
// kernel against that fresh read, and every gem the next tick passes over.
// None may ever differ, and the answer must really have been kept.
#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <sstream>
#include <string>

#include "desktop/runner/Runner.hpp"
#include "desktop/runner/RunnerOptions.hpp"
#include "play/BoardKernel.hpp"
#include "play/GameScene.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"
#include "tests/play/BoardSteps.hpp"
#include "tests/support/TempDir.hpp"

namespace {

// What the looks after the frames found; `first` describes the first fault.
struct Audit {
    long kept = 0;       // frames whose kept answer still stood
    long mismatches = 0; // of those, the ones where the full check differed
    long kernelChecks = 0;
    long kernelMismatches = 0;
    long quietMisses = 0; // gems the next tick passes over that are not quiet
    long settledMismatches = 0;
    std::string first;

    void note(long& counter, std::uint64_t frame, const std::string& what) {
        ++counter;
        if (first.empty()) {
            std::ostringstream text;
            text << "frame " << frame << ": " << what;
            first = text.str();
        }
    }

    void look(const PuyoManager& board, std::uint64_t frame) {
        BoardKernel fresh;
        bool freshMoving = false;
        board.loadKernel(fresh, &freshMoving);
        if (const std::optional<bool> answer = board.keptMovesLeft()) {
            ++kept;
            if (*answer != (freshMoving || fresh.anyMove()))
                note(mismatches, frame, *answer ? "kept a move, there is none" : "kept no move");
        }
        ++kernelChecks;
        bool keptMoving = false;
        if (!(board.peekKernel(&keptMoving) == fresh) || keptMoving != freshMoving)
            note(kernelMismatches, frame, "kept kernel differs from the gems and tiles");
        if (board.isSettled() != puyotest::settledByLooking(board))
            note(settledMismatches, frame,
                 "the kept settled answer differs from a look at the gems");
        const PuyoManager::TickCells next = board.nextTickCells();
        for (int cell = 0; cell < BoardKernel::cellCount; ++cell) {
            const BoardKernel::Mask b = BoardKernel::bit(cell);
            const Puyo* gem = board.getObject(cell / 8, cell % 8);
            if (!gem || (next.visits & b))
                continue;
            const bool sparklingUnseen =
                !gem->isSpecial() && gem->idleAnimating && !(next.sparkling & b);
            if (!gem->isIdle() || (gem->needCheck && gem->canSelect()) || gem->swapSpeed > 0.0f ||
                sparklingUnseen)
                note(quietMisses, frame, "the next tick passes over a gem that is not quiet");
        }
    }
};

class MoveCheckCacheTest : public testing::TestWithParam<int> {};

TEST_P(MoveCheckCacheTest, TheKeptAnswerIsTheFullChecksInEveryFrame) {
    const int stage = GetParam();
    const testsupport::TempDir data;
    const auto parsed = RunnerOptions::parse(
        {"--headless", "--start", "game", "--stage", std::to_string(stage), "--seed", "1",
         "--epoch", "0", "--autoplay", "--exit-on-result", "--data-dir", data.path()},
        false);
    ASSERT_TRUE(parsed.options) << parsed.error;
    Audit audit;
    std::uint64_t frames = 0;
    {
        Runner runner(*parsed.options);
        ASSERT_TRUE(runner.begin(std::nullopt));
        while (runner.advance()) {
            const GameScene* game = GameScene::getInstance();
            if (game && game->getPuyoManager())
                audit.look(*game->getPuyoManager(), runner.frame());
        }
        frames = runner.frame();
        EXPECT_EQ(runner.finish(), 0);
    }
    EXPECT_EQ(audit.mismatches, 0) << "stage " << stage << ", first: " << audit.first;
    // A board at rest keeps its answer until the player moves.
    EXPECT_GT(audit.kept, 0) << "stage " << stage << " kept no answer in " << frames << " frames";
    EXPECT_EQ(audit.kernelMismatches, 0) << "stage " << stage << ", first: " << audit.first;
    EXPECT_GE(audit.kernelChecks, static_cast<long>(frames) / 2) << "stage " << stage;
    EXPECT_EQ(audit.quietMisses, 0) << "stage " << stage << ", first: " << audit.first;
    EXPECT_EQ(audit.settledMismatches, 0) << "stage " << stage << ", first: " << audit.first;
}

INSTANTIATE_TEST_SUITE_P(EveryStage, MoveCheckCacheTest, testing::Range(1, 81));

} // namespace
