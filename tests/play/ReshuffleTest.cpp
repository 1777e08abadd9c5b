/*
 * Checks how a board without a possible move is recognised, cleared and filled again. The first
 * tests build boards on the fixture and call the steps one at a time: the search for a move, the
 * clearing and the delayed refill. The scene tests then let a running game screen go through the
 * whole sequence from its own frames and compare log, sound, score and panels. They share a quiet
 * background of gems that offers no move, into which single gems are put to create one.
 */
#include <string>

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

class ReshuffleTest : public BoardFixture {};

TEST_F(ReshuffleTest, QuietBoardHasNoMove) {
    build(cleanTiles, quietGems);
    // A false result is the stuck verdict, and the next board update turns it into the log line.
    EXPECT_FALSE(board->findFirstCombination());
    frame();
    EXPECT_EQ(logCount("no more"), 1) << "without a scene only the line is written";
}

TEST_F(ReshuffleTest, MovesAndUnsettledBoardsGiveNoVerdict) {
    // change edits the texts before the board is built, after acts on the finished board, and a
    // null pointer skips that step.
    struct Row {
        const char* reason;
        void (*change)(PuyoManager&, Rows&);
        void (*after)(PuyoManager&);
    };
    const Row rows[] = {
        {"a special gem can always be tapped", [](PuyoManager&, Rows& g) { put(g, 7, 7, 'T'); },
         nullptr},
        {"a move two gems away",
         [](PuyoManager&, Rows& g) {
             // Colour 5 does not occur in the background, so these three gems form the only
             // chance: moving (2, 1) down completes the bottom row from column 0 to 2.
             put(g, 0, 0, '5');
             put(g, 1, 0, '5');
             put(g, 2, 1, '5');
         },
         nullptr},
        {"a move onto the left",
         [](PuyoManager&, Rows& g) {
             // Moving (7, 5) to the left puts it on top of (6, 4) and (6, 3).
             put(g, 7, 5, '5');
             put(g, 6, 4, '5');
             put(g, 6, 3, '5');
         },
         nullptr},
        {"a breaking gem", nullptr, [](PuyoManager& m) { m.getObject(4, 4)->combine(); }},
        {"a swapping gem", nullptr,
         [](PuyoManager& m) { m.getObject(4, 4)->setSwapSpeed(100.0f); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        Rows gems = quietGems;
        if (row.change)
            row.change(*board, gems);
        build(cleanTiles, gems);
        if (row.after)
            row.after(*board);
        // For the last two rows true does not mean that a move was found, only that a board in
        // motion must not be called stuck.
        EXPECT_TRUE(board->findFirstCombination());
    }
}

TEST_F(ReshuffleTest, ClearingScoresNothingAndCleansNoPanel) {
    StageLayout tiles = cleanTiles;
    tiles[7] = "22211000";
    // The top left cell becomes unplayable, which gives the loop below one gem that clearing must
    // leave alone.
    tiles[0] = "40000000";
    build(tiles, quietGems);
    // A value other than zero shows both a reset and an added count.
    board->setBreakCounter(17);
    const int dirty = board->getDirtyCount();
    board->clearAllPuyos();
    EXPECT_TRUE(board->isFreshFill());
    EXPECT_EQ(board->getBreakCounter(), 17);
    EXPECT_EQ(board->getDirtyCount(), dirty);
    EXPECT_EQ(tilePicture().rows[7], "22211000");
    EXPECT_FALSE(board->getOverlay(0, 7)->breaking);
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Puyo* gem = board->getObject(i, j);
            if (i == 0 && j == 7) {
                EXPECT_FALSE(gem->isBreaking()) << "a gem off the playable cells stays";
                continue;
            }
            EXPECT_TRUE(gem->isBreaking());
            // This differs from combine(), after which a gem still counts for lines until its next
            // tick.
            EXPECT_FALSE(gem->canCombine()) << "it can take part in no line";
        }
    }
}

TEST_F(ReshuffleTest, RefillWaitsForTheDelay) {
    build(cleanTiles, quietGems);
    board->clearAllPuyos();
    board->setRefillDelay(1.0f);
    frames(57); // 0.95 s: every gem is gone, nothing new yet
    EXPECT_EQ(picture().rows[0], "........");
    EXPECT_TRUE(board->isAnyBoardEmpty());
    // Now 61 frames or about 1.017 s have passed, just beyond the delay. The cells are filled
    // again, but the gems may still be moving, so the search for lines waits for settle().
    frames(4);
    EXPECT_FALSE(board->isAnyBoardEmpty());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(puyotest::hasAnyLine(picture().rows)) << picture();
}

// The whole reshuffle with a live game scene.
class ReshuffleSceneTest : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // A failed ASSERT inside the helper only leaves the helper, so this wrapper is needed to
        // stop the set-up as well.
        ASSERT_NO_FATAL_FAILURE(runGameScene(5));
        for (int n = 0; n < 60 && !game->isStarted(); ++n)
            frame();
        ASSERT_TRUE(game->isStarted());
    }
};

TEST_F(ReshuffleSceneTest, StuckBoardIsRefilledWithoutScoring) {
    StageLayout tiles = cleanTiles;
    tiles[7] = "20000000"; // one panel keeps the stage from being cleared
    build(tiles, quietGems);
    const int score = game->getScore();
    frame();
    EXPECT_EQ(logCount("no more"), 1);
    EXPECT_EQ(soundCount("sounds/S071-0806.mp3"), 1);
    EXPECT_EQ(board->getRefillDelay(), 1.0f);
    ASSERT_TRUE(settle());
    EXPECT_EQ(logCount("no more"), 1) << "breaking and empty boards are not stuck";
    EXPECT_EQ(game->getScore(), score);
    EXPECT_EQ(board->getDirtyCount(), 1);
    EXPECT_FALSE(puyotest::hasAnyLine(picture().rows)) << picture();
}

TEST_F(ReshuffleSceneTest, BoardWithASpecialGemIsNeverReshuffled) {
    StageLayout tiles = cleanTiles;
    tiles[7] = "20000000";
    Rows gems = quietGems;
    put(gems, 4, 4, 'V');
    build(tiles, gems);
    // A stuck board is reported on its first frame, so half a second without the log line is
    // ample.
    frames(30);
    EXPECT_EQ(logCount("no more"), 0);
    EXPECT_EQ(board->getObject(4, 4)->specialKind, Puyo::kindVertical);
}

} // namespace
