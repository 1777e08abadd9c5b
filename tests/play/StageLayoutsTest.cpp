/*
 * Checks that the board built for a stage matches the stage's layout, eight rows of eight digits
 * from 0 to 5. The table is tested for its shape and contents, since the other tests index its
 * rows without looking. countLayout derives the expected figures from the digits, then
 * initGameBoard builds the fixture's board, which is asked for the same figures. The rest covers
 * the stage taken from the store, replaced layouts, the game mode and the colour shuffle. Stage
 * numbers start at 1 while stageMap starts at 0, so stage n is entry n - 1.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "PuyoTestSupport.hpp"
#include "store/UserEncryptionUtil.hpp"

namespace {

using puyotest::Rows;

using puyotest::BoardFixture;

// What a layout promises, counted from its digits alone.
struct Expected {
    int dirty = 0;
    int lockThreshold = 0;
    int playable = 0;
    int underPreMoai = 0;
};

// Works from the digits without asking the board, so the two can disagree. 1, 2, 4 and 5 are
// dirty; 0, 1 and 2 are playable and add 2 each to the threshold; 3 adds nothing. The row
// "30022003" gives 2 dirty, 6 playable and a threshold of 12. A row must hold eight characters, as
// the length is not checked here.
Expected countLayout(const StageLayout& layout) {
    Expected e;
    for (const char* row : layout) {
        for (int i = 0; i < 8; ++i) {
            const char d = row[i];
            e.dirty += (d == '1' || d == '2' || d == '4' || d == '5') ? 1 : 0;
            e.lockThreshold += (d == '0' || d == '1' || d == '2') ? 2 : 0;
            e.playable += (d == '0' || d == '1' || d == '2') ? 1 : 0;
            e.underPreMoai += d == '5' ? 1 : 0;
        }
    }
    return e;
}

class StageLayoutsTest : public BoardFixture {
protected:
    // Asks the board cell by cell, so the count comes from what was built and not from the layout.
    [[nodiscard]] int playableCells() const {
        int count = 0;
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j)
                count += board->isGrid(i, j) ? 1 : 0;
        }
        return count;
    }
};

TEST(StageLayoutsTableTest, EveryStageIsEightRowsOfEightDigits) {
    for (int n = 0; n < stageCount; ++n) {
        SCOPED_TRACE("stage " + std::to_string(n + 1));
        for (const char* row : stageMap[static_cast<std::size_t>(n)]) {
            // Both asserts leave the test at once: strlen needs a row that is not null, and the
            // loop below may read eight digits only when the length is right.
            ASSERT_NE(row, nullptr);
            ASSERT_EQ(std::strlen(row), 8u);
            for (int i = 0; i < 8; ++i) {
                EXPECT_GE(row[i], '0');
                EXPECT_LE(row[i], '5');
            }
        }
    }
}

// The table was checked digit by digit when it was entered; this fingerprint
// (64-bit FNV-1a over all rows, stage 1 top row first) keeps it that way.
TEST(StageLayoutsTableTest, TableIsUnchanged) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const StageLayout& stage : stageMap) {
        for (const char* row : stage) {
            for (const char* c = row; *c; ++c) {
                // XOR before the multiplication is what makes this the 1a variant; the product
                // wraps modulo 2^64. Terminators are not hashed, so moving a digit from one row to
                // the next would only show in the length test above.
                hash ^= static_cast<unsigned char>(*c);
                hash *= 0x100000001b3ULL;
            }
        }
    }
    EXPECT_EQ(hash, 0x7017fe5de5aa358cULL);
}

TEST_F(StageLayoutsTest, EveryStageBuildsWhatItsLayoutSays) {
    for (int stage = 1; stage <= stageCount; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        const StageLayout& layout = stageMap[static_cast<std::size_t>(stage - 1)];
        const Expected expected = countLayout(layout);
        // One board is rebuilt for all stages, so a count left over from the stage before would
        // show as a mismatch here.
        board->initGameBoard(layer.get(), stage);
        EXPECT_EQ(board->getDirtyCount(), expected.dirty);
        EXPECT_EQ(board->getLockThreshold(), expected.lockThreshold);
        EXPECT_EQ(playableCells(), expected.playable);
        EXPECT_EQ(board->getBreakCounter(), 0);
        EXPECT_FALSE(board->isLocksActive());
        EXPECT_TRUE(board->isFreshFill());
        EXPECT_EQ(board->getGameMode(), 2);
        // Counts still agree when two digits trade places; the picture does not, so it is compared
        // as well.
        Rows tiles;
        for (int r = 0; r < 8; ++r)
            tiles[r] = layout[r];
        EXPECT_EQ(tilePicture(), puyotest::Picture{tiles});
    }
}

// Literal figures, so that a rule wrong in both countLayout and the board still fails. For stage
// 31, 12 playable cells × 2 make the threshold 24.
struct KnownStage {
    int stage;
    int dirty;
    int lockThreshold;
    int playable;
    int underPreMoai;
};

TEST_F(StageLayoutsTest, KnownStageFigures) {
    const KnownStage rows[] = {
        {1, 8, 128, 64, 0},   // the tutorial: a block of half-dirty panels
        {31, 52, 24, 12, 48}, // nearly all pre-moai
        {80, 20, 72, 36, 6},  // the last stage
    };
    for (const KnownStage& row : rows) {
        SCOPED_TRACE("stage " + std::to_string(row.stage));
        board->initGameBoard(layer.get(), row.stage);
        EXPECT_EQ(board->getDirtyCount(), row.dirty);
        EXPECT_EQ(board->getLockThreshold(), row.lockThreshold);
        EXPECT_EQ(playableCells(), row.playable);
        // The board is not asked for this figure; it checks how countLayout reads the digit 5.
        EXPECT_EQ(countLayout(stageMap[static_cast<std::size_t>(row.stage - 1)]).underPreMoai,
                  row.underPreMoai);
    }
}

TEST_F(StageLayoutsTest, StoredStageOutsideTheTablePlaysStageOne) {
    for (const int stored : {0, 81, -3, 100000}) {
        SCOPED_TRACE("stored " + std::to_string(stored));
        // Called without a stage, initGameBoard takes the stage from this key.
        UserEncryptionUtil::set("KEY_SELECTED_STAGE", stored);
        // Drops the log of earlier rounds, so that a line found below belongs to this value.
        forgetTrace();
        board->initGameBoard(layer.get());
        EXPECT_EQ(board->getDirtyCount(), 8);
        EXPECT_EQ(board->getLockThreshold(), 128);
        EXPECT_FALSE(logTexts().empty()) << "the bad value is reported";
    }
    // A stored stage inside the table is used as it is, even after the fallbacks above.
    UserEncryptionUtil::set("KEY_SELECTED_STAGE", 31);
    board->initGameBoard(layer.get());
    EXPECT_EQ(board->getDirtyCount(), 52);
}

// The level lab tries changed stages by replacing their layouts for the
// process: the board builds the replacement of that stage only, and the
// table's again once they are restored.
TEST_F(StageLayoutsTest, AReplacedLayoutIsBuiltUntilRestored) {
    // 36 open cells inside a border of 3s. The four 2s in the middle are the only dirty digits,
    // hence the count of 4 below.
    const Rows rows = {"33333333", "30000003", "30000003", "30022003",
                       "30022003", "30000003", "30000003", "33333333"};
    // Put back even when an expectation below fails, for the tests after.
    struct Restore {
        // On a passing run this comes after the explicit restore below, so restoring with nothing
        // replaced has to be harmless.
        ~Restore() { restoreStageLayouts(); }
    } restore;
    replaceStageLayout(7, rows);
    replaceStageLayout(81, rows); // no stage: ignored
    board->initGameBoard(layer.get(), 7);
    EXPECT_EQ(board->getDirtyCount(), 4);
    EXPECT_EQ(tilePicture(), puyotest::Picture{rows});
    board->initGameBoard(layer.get(), 8);
    EXPECT_EQ(board->getDirtyCount(), countLayout(stageMap[7]).dirty) << "other stages keep theirs";
    restoreStageLayouts();
    board->initGameBoard(layer.get(), 7);
    EXPECT_EQ(board->getDirtyCount(), countLayout(stageMap[6]).dirty);
    // stageLayout takes the stage number, stageMap the index. The std::string makes this compare
    // characters instead of pointers.
    EXPECT_EQ(std::string(stageLayout(7)[3]), stageMap[6][3]);
}

TEST_F(StageLayoutsTest, AnyStoredGameModePlaysModeTwo) {
    UserEncryptionUtil::set("KEY_GAMEMODE", 1);
    forgetTrace();
    board->initGameBoard(layer.get(), 1);
    EXPECT_EQ(board->getGameMode(), 2);
    // Only the mode line counts: a first load in the process also reports the
    // missing artwork.
    const auto modeLines = [&] {
        const std::vector<std::string> logs = logTexts();
        return std::count_if(logs.begin(), logs.end(), [](const std::string& line) {
            return line.find("mode") != std::string::npos;
        });
    };
    // A stored 1 is overruled and reported in exactly one line, while a stored 2 is silent.
    EXPECT_EQ(modeLines(), 1);
    UserEncryptionUtil::set("KEY_GAMEMODE", 2);
    forgetTrace();
    board->initGameBoard(layer.get(), 1);
    EXPECT_EQ(modeLines(), 0);
}

TEST_F(StageLayoutsTest, ColourShuffleKeepsSixDistinctColours) {
    for (long seed = 1; seed <= 20; ++seed) {
        srand48(seed);
        board->initGameBoard(layer.get(), 1);
        // The order is free, so a copy is sorted; equality with 1 to 6 then rules out both
        // duplicate and missing colours.
        std::array<int, 6> sorted = board->getPuyoTypes();
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::array<int, 6>{1, 2, 3, 4, 5, 6}));
    }
}

} // namespace
