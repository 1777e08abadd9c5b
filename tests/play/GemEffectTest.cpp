/*
 * Checks what special gems do to a board by writing gems and tiles as text rows, building the
 * board from them, tapping one gem and reading the result at once. The rows are edited before the
 * build, and board or gem state is changed after it. Results come from a picture of the board, in
 * which a breaking gem shows as '*', and from the board's counters. The later tests also start a
 * game scene, because score, chain and remaining time are read from it.
 */
#include <string>
#include <utility>

#include <ostream>

#include <gtest/gtest.h>

#include "PuyoTestSupport.hpp"
#include "engine/Director.hpp"
#include "play/GameScene.hpp"
#include "store/UserEncryptionUtil.hpp"

namespace {

using puyotest::Rows;

using puyotest::BoardFixture;
using puyotest::cleanTiles;
using puyotest::quietGems;

using puyotest::put;

// Every panel starts with 2 hp, so the tests can tell an untouched panel (2) from one hit once (1)
// or twice (0).
const StageLayout dirtyTiles = {"22222222", "22222222", "22222222", "22222222",
                                "22222222", "22222222", "22222222", "22222222"};

class SpecialGemTest : public BoardFixture {
protected:
    // Text rows run from top to bottom while j counts up from the bottom, hence 7 - j: j = 3 reads
    // rows[4].
    [[nodiscard]] char at(int i, int j) const { return picture().rows[7 - j][i]; }
    [[nodiscard]] int hp(int i, int j) const { return board->getBoardTile(i, j)->hp; }

    // The player's tap: the gem breaks first, then its effect runs.
    void tap(int i, int j) {
        // The cell must hold a gem, since the pointer is used without a null check.
        board->getObject(i, j)->combine();
        board->useSpecialPuyo(i, j);
    }

    [[nodiscard]] int countCode(char code) const {
        int n = 0;
        for (const std::string& row : picture().rows)
            n += static_cast<int>(std::count(row.begin(), row.end(), code));
        return n;
    }
};

TEST_F(SpecialGemTest, RowBreakerFiresAColumnBreakerInItsRow) {
    Rows gems = quietGems;
    put(gems, 1, 3, 'H');
    put(gems, 5, 3, 'V');
    build(dirtyTiles, gems);
    tap(1, 3);
    EXPECT_EQ(picture().rows[4], "********");
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(at(5, j), '*') << "row " << j;
    // Row and column share (5, 3), so 8 + 8 - 1 = 15 gems break.
    EXPECT_EQ(countCode('*'), 15);
    EXPECT_EQ(hp(5, 3), 0) << "hit as a gem of the row and as the fired column gem";
    EXPECT_EQ(hp(1, 3), 1) << "the tapped gem's panel is hit once";
    EXPECT_EQ(hp(0, 3), 1);
    EXPECT_EQ(hp(5, 0), 1);
    EXPECT_EQ(hp(0, 0), 2);
    // Of the 64 panels only (5, 3) took two hits and reached 0; panels at 1 hp still count as
    // dirty.
    EXPECT_EQ(board->getDirtyCount(), 63);
    // 7 of the row and the row gem itself, 7 of the column but not its gem.
    EXPECT_EQ(board->getBreakCounter(), 15);
    EXPECT_EQ(soundCount("sounds/S231-51.mp3"), 2);
}

struct LineGemRow {
    char code;
    int breakCounter;
    const char* reason;
};

// GoogleTest finds this overload through the namespace of LineGemRow and prints the reason instead
// of the raw bytes of the struct.
void PrintTo(const LineGemRow& row, std::ostream* os) {
    *os << row.reason;
}

class SpecialGemLineTest : public SpecialGemTest, public testing::WithParamInterface<LineGemRow> {};

TEST_P(SpecialGemLineTest, OwnGemCountsOnlyForTheRow) {
    const LineGemRow& row = GetParam();
    Rows gems = quietGems;
    put(gems, 3, 3, row.code);
    build(cleanTiles, gems);
    tap(3, 3);
    EXPECT_EQ(board->getBreakCounter(), row.breakCounter);
    // Both directions break 8 gems on the board, so the 8 and 7 above differ only in whether the
    // tapped gem is counted.
    EXPECT_EQ(countCode('*'), 8);
}

INSTANTIATE_TEST_SUITE_P(Lines, SpecialGemLineTest,
                         testing::Values(LineGemRow{'H', 8, "row: 7 gems and the row gem"},
                                         LineGemRow{'V', 7, "column: 7 gems, not its own"}));

TEST_F(SpecialGemTest, LineStartsMoaiInItAndBesideItButNoPreMoaiBesideIt) {
    StageLayout tiles = cleanTiles;
    tiles[3] = "50400000"; // row 4: pre-moai (0, 4), moai (2, 4)
    tiles[4] = "00000050"; // row 3: pre-moai (6, 3), in the line
    tiles[5] = "00004000"; // row 2: moai (4, 2)
    Rows gems = quietGems;
    put(gems, 0, 3, 'H');
    // The four tiles with an overlay get no gem, which leaves row 3 with 7 gems to break.
    for (const auto& [i, j] : {std::pair{0, 4}, std::pair{2, 4}, std::pair{6, 3}, std::pair{4, 2}})
        put(gems, i, j, '.');
    build(tiles, gems);
    tap(0, 3);
    EXPECT_TRUE(board->getOverlay(6, 3)->breaking) << "the line passes over it";
    EXPECT_TRUE(board->getOverlay(2, 4)->breaking) << "a moai beside a broken gem";
    EXPECT_TRUE(board->getOverlay(4, 2)->breaking);
    EXPECT_FALSE(board->getOverlay(0, 4)->breaking) << "a pre-moai beside the line";
    EXPECT_EQ(countCode('*'), 7);
}

TEST_F(SpecialGemTest, MultiBreaksEveryResponsiveGemOfOneColour) {
    StageLayout tiles = cleanTiles;
    tiles[0] = "00000005"; // pre-moai at (7, 7)
    Rows gems = quietGems;
    put(gems, 0, 0, 'M');
    put(gems, 7, 7, '.');
    build(tiles, gems);
    // The seed is set twice: the first draw predicts the colour, the second seeding lets the tap
    // draw the same number. Another lrand48 call before the tap, or a different modulus, would
    // make the prediction wrong.
    srand48(42);
    const int colour = static_cast<int>(lrand48() % 5); // puyoTypes are 1 … 6
    srand48(42);
    // One gem of the colour still falling, one special gem of the colour.
    Puyo* falling = nullptr;
    Puyo* special = nullptr;
    int expected = 0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            Puyo* gem = board->getObject(i, j);
            if (!gem || gem->isSpecial() || gem->type != colour)
                continue;
            // The first gem found becomes the falling one and the second the special one. Only the
            // falling one and the later finds add to expected, because a special gem of the colour
            // must survive.
            if (!falling) {
                falling = gem;
                gem->moveTo(gem->x, gem->y);
                // Lifted 200 above its target after moveTo, the gem is still on its way when the
                // effect runs.
                gem->setPosition(gem->x, gem->y + 200.0f);
                ++expected;
            } else if (!special) {
                special = gem;
                gem->addTimeItem();
            } else {
                ++expected;
            }
        }
    }
    // Fails if the board holds fewer than two gems of the colour; a non-null special also means
    // falling was set.
    ASSERT_NE(special, nullptr);
    tap(0, 0);
    EXPECT_EQ(soundCount("sounds/S101-0706.mp3"), 1);
    EXPECT_TRUE(falling->banished);
    EXPECT_TRUE(falling->isBreaking());
    EXPECT_FALSE(falling->justCombined);
    EXPECT_FALSE(special->isBreaking());
    // The extra 1 is the tapped gem itself.
    EXPECT_EQ(countCode('*'), expected + 1);
    EXPECT_EQ(board->getBreakCounter(), expected + 1);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Puyo* gem = board->getObject(i, j);
            if (gem && !gem->isSpecial() && gem->type != colour) {
                EXPECT_FALSE(gem->isBreaking()) << i << "," << j;
            }
        }
    }
    // (7, 6) and (6, 7) have colours 4 and 0; either wakes the pre-moai.
    EXPECT_EQ(board->getOverlay(7, 7)->breaking, colour == 4 || colour == 0);
}

// With a live game scene: the effects' calls into the scene.
class SpecialGemSceneTest : public SpecialGemTest {
protected:
    void SetUp() override {
        SpecialGemTest::SetUp();
        // A fatal failure inside the helper would only leave the helper; the macro also ends
        // SetUp, and the test body is then skipped.
        ASSERT_NO_FATAL_FAILURE(runGameScene(5));
    }
};

TEST_F(SpecialGemSceneTest, TimeGemInALineAddsFiveSeconds) {
    Rows gems = quietGems;
    put(gems, 0, 2, 'H');
    put(gems, 6, 2, 'T');
    build(cleanTiles, gems);
    const float before = game->getTimeRemaining();
    tap(0, 2);
    EXPECT_FLOAT_EQ(game->getTimeRemaining(), before + 5.0f);
    EXPECT_EQ(at(6, 2), '*');
    // Each gem is worth 10 at chain 1. The tapped gem adds no points, unlike in the break counter.
    EXPECT_EQ(game->getScore(), 70) << "the row's 7 gems at chain 1";
}

TEST_F(SpecialGemSceneTest, MultiWithoutItsColourScoresNothingButCountsAChain) {
    Rows gems = quietGems;
    put(gems, 3, 3, 'M');
    build(cleanTiles, gems);
    board->setPuyoTypes({6, 6, 6, 6, 6, 6}); // draws colour 5, absent from the board
    // Starting from zero makes the 1 expected below the work of this tap alone.
    game->resetChainCount();
    const int score = game->getScore();
    tap(3, 3);
    EXPECT_EQ(game->getScore(), score);
    EXPECT_EQ(game->getChainCount(), 1);
    EXPECT_EQ(countCode('*'), 1);
}

TEST_F(SpecialGemSceneTest, EveryGroupOfACheckRaisesTheChain) {
    Rows gems = quietGems;
    for (int i = 0; i < 3; ++i) {
        put(gems, i, 0, '5');
        // The second group lies in columns 4 to 6 of row 6, apart from the first, so the two
        // cannot merge into one.
        put(gems, i + 4, 6, '5');
    }
    build(cleanTiles, gems);
    game->resetChainCount();
    // The test flags one gem of the lower group, yet expects both groups to score.
    board->getObject(0, 0)->setNeedCheck(true);
    board->processCheckCombination();
    EXPECT_EQ(game->getChainCount(), 2);
    // Three gems at 10 points give 30 at chain 1, and the second three give 60 at chain 2.
    EXPECT_EQ(game->getScore(), 30 + 60);
}

} // namespace
