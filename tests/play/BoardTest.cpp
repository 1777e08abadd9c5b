/*
 * Builds small boards from pictures of tiles and gems and checks what happens to panels and moai
 * when they are hit or when gems break beside them. A test calls build first, then acts on the
 * board directly, and time passes only through frame() and frames(), which the animated overlays
 * need in order to turn or go. Pictures are written top row first, so tiles[7] is row 0 and
 * tiles[4] is row 3. Panel and overlay are separate objects on one cell: a moai covers a panel
 * that keeps its own type and hit points.
 */
#include <string>

#include <ostream>

#include <gtest/gtest.h>

#include "PuyoTestSupport.hpp"
#include "engine/SpriteFrame.hpp"

namespace {

using puyotest::Rows;

using puyotest::BoardFixture;
using puyotest::quietGems;

class BoardTest : public BoardFixture {
protected:
    [[nodiscard]] Board* tile(int i, int j) const { return board->getBoardTile(i, j); }
    [[nodiscard]] Board* overlay(int i, int j) const { return board->getOverlay(i, j); }

    // Frames until the overlay of (i, j) is gone; -1 if it stays for 3 s.
    int framesUntilOverlayGone(int i, int j) {
        for (int n = 1; n <= 180; ++n) {
            // The frame runs before the look, so an overlay that is already gone gives 1, not 0.
            frame();
            if (!overlay(i, j))
                return n;
        }
        return -1;
    }
};

struct HitRow {
    char digit;
    int hits;
    int type;
    int hp;
    // Counts whole panels, not hits: the first hit on a '2' leaves the count alone, the second
    // lowers it by one.
    int dirtyChange;
    const char* reason;
};

// Lets a failing case be reported by its reason, not by its raw bytes.
void PrintTo(const HitRow& row, std::ostream* os) {
    *os << row.reason;
}

class BoardHitTest : public BoardTest, public testing::WithParamInterface<HitRow> {};

TEST_P(BoardHitTest, PanelStateFollowsItsHits) {
    const HitRow& row = GetParam();
    StageLayout tiles = puyotest::cleanTiles;
    std::string bottom = "00000000";
    bottom[3] = row.digit;
    // c_str() gives just a pointer into bottom, which is why bottom is a variable that lives to
    // the end of the test.
    tiles[7] = bottom.c_str();
    build(tiles, quietGems);
    const int dirtyBefore = board->getDirtyCount();
    for (int n = 0; n < row.hits; ++n)
        board->hitBoard(3, 0);
    EXPECT_EQ(tile(3, 0)->type, row.type);
    EXPECT_EQ(tile(3, 0)->hp, row.hp);
    EXPECT_EQ(board->getDirtyCount() - dirtyBefore, row.dirtyChange);
    ASSERT_NE(tile(3, 0)->image, nullptr);
    // A clean panel keeps its image and merely hides it, so the pointer is checked for all cases
    // and the visibility follows the type.
    EXPECT_EQ(tile(3, 0)->image->isVisible(), row.type != Board::typeClean);
}

INSTANTIATE_TEST_SUITE_P(
    Hits, BoardHitTest,
    testing::Values(HitRow{'2', 1, 1, 1, 0, "a dirty panel turns half-dirty"},
                    HitRow{'2', 2, 0, 0, -1, "and clean on the second hit"},
                    HitRow{'2', 3, 0, 0, -1, "a clean cell takes no more hits"},
                    HitRow{'1', 1, 0, 0, -1, "a half-dirty panel needs one hit"},
                    HitRow{'0', 1, 0, 0, 0, "a clean cell is not counted"}));

TEST_F(BoardTest, HalfPanelShowsTheHalfPicture) {
    StageLayout tiles = puyotest::cleanTiles;
    tiles[7] = "20000000";
    build(tiles, quietGems);
    EXPECT_EQ(tile(0, 0)->image->getDisplayFrame()->getName(), "obj_clear_panel.png");
    board->hitBoard(0, 0);
    EXPECT_EQ(tile(0, 0)->image->getDisplayFrame()->getName(), "obj_clear_panel_half.png");
}

TEST_F(BoardTest, MoaiGoesOnceItsAnimationHasEnded) {
    StageLayout tiles = puyotest::cleanTiles;
    tiles[4] = "00040000"; // moai at (3, 3)
    Rows gems = quietGems;
    // The cell under the moai is left without a gem; the refill checked at the end has to bring
    // one.
    gems[4][3] = '.';
    build(tiles, gems);
    ASSERT_FALSE(board->isGrid(3, 3));
    const int dirtyBefore = board->getDirtyCount();

    board->checkPuyoAround(2, 2); // diagonal: no effect
    EXPECT_FALSE(overlay(3, 3)->breaking);
    board->checkPuyoAround(3, 2);
    ASSERT_TRUE(overlay(3, 3)->breaking);
    // 11 frames of 0.1 s.
    const int gone = framesUntilOverlayGone(3, 3);
    // 11 × 0.1 s are 66 frames at 60 a second; two more are allowed for rounding of the summed
    // frame times.
    EXPECT_GE(gone, 66);
    EXPECT_LE(gone, 68);
    EXPECT_TRUE(board->isGrid(3, 3));
    EXPECT_EQ(tile(3, 3)->type, Board::typeDirty);
    // The panel under the moai was counted as dirty from the start, so uncovering it changes
    // nothing.
    EXPECT_EQ(board->getDirtyCount(), dirtyBefore);
    frame();
    EXPECT_NE(board->getObject(3, 3), nullptr) << "the freed cell is refilled";
}

TEST_F(BoardTest, BreakingMoaiIsNotRestarted) {
    StageLayout tiles = puyotest::cleanTiles;
    tiles[4] = "00040000";
    Rows gems = quietGems;
    gems[4][3] = '.';
    build(tiles, gems);
    // The moai's own cell wakes it too. 30 of its 66 frames pass before the next two calls, so 36
    // to 38 must remain; a restart would bring it back to 66.
    board->checkPuyoAround(3, 3);
    frames(30);
    board->checkPuyoAround(3, 4);
    board->checkPuyoAroundForSpecial(3, 2);
    const int gone = framesUntilOverlayGone(3, 3);
    EXPECT_GE(gone, 36);
    EXPECT_LE(gone, 38);
}

TEST_F(BoardTest, PreMoaiTurnsOnceInOneCheckAndNeedsASecondBreak) {
    StageLayout tiles = puyotest::cleanTiles;
    tiles[4] = "00050000"; // pre-moai at (3, 3)
    Rows gems = quietGems;
    gems[4][3] = '.';
    // Two vertical lines of colour 5 beside it, found in one check.
    for (int j = 2; j <= 4; ++j) {
        // Both columns pass through row 3 and so touch the pre-moai, one from the left and one
        // from the right. Counted separately, they would be two breaks in one check.
        gems[7 - j][2] = '5';
        gems[7 - j][4] = '5';
    }
    build(tiles, gems);
    board->setRefillDelay(1000.0f); // no refill, so no cascade can reach the moai
    // One marked gem is enough to start the check, which then finds both columns.
    board->getObject(2, 2)->setNeedCheck(true);
    frame();
    Board* moai = overlay(3, 3);
    ASSERT_NE(moai, nullptr);
    EXPECT_TRUE(moai->breaking);
    EXPECT_EQ(moai->type, Board::typePreMoai);
    EXPECT_EQ(moai->image->getDisplayFrame()->getName(), "obj_make_moai_01.png");

    // The turning takes 54 frames, so it is over after 60. The overlay must still be the same
    // object, now of the other type, since the test goes on using this pointer.
    frames(60); // 9 frames of 0.1 s
    ASSERT_EQ(overlay(3, 3), moai);
    EXPECT_EQ(moai->type, Board::typeMoai);
    EXPECT_FALSE(moai->breaking);
    EXPECT_FALSE(board->isGrid(3, 3));
    frames(120);
    EXPECT_EQ(overlay(3, 3), moai) << "a moai stays until a second break beside it";

    board->checkPuyoAround(3, 2);
    EXPECT_TRUE(moai->breaking);
    EXPECT_NE(framesUntilOverlayGone(3, 3), -1);
}

TEST_F(BoardTest, LineEffectsWakeMoaiButNotPreMoai) {
    StageLayout tiles = puyotest::cleanTiles;
    tiles[4] = "00045000"; // moai (3, 3), pre-moai (4, 3)
    Rows gems = quietGems;
    gems[4][3] = '.';
    gems[4][4] = '.';
    build(tiles, gems);
    // (4, 2) lies right below the pre-moai and diagonally below the moai, so neither may wake. (3,
    // 2) is right below the moai, which does.
    board->checkPuyoAroundForSpecial(4, 2);
    EXPECT_FALSE(overlay(4, 3)->breaking);
    EXPECT_FALSE(overlay(3, 3)->breaking);
    board->checkPuyoAroundForSpecial(3, 2);
    EXPECT_TRUE(overlay(3, 3)->breaking);
    EXPECT_FALSE(overlay(4, 3)->breaking);
}

TEST_F(BoardTest, TileDumpShowsOverlaysOverTheirPanels) {
    StageLayout tiles = puyotest::cleanTiles;
    tiles[0] = "01234500";
    build(tiles, quietGems);
    EXPECT_EQ(tilePicture().rows[0], "01234500");
    // The dump shows 4 and 5 for these cells while the tiles themselves are dirty panels, so those
    // digits come from the overlays.
    EXPECT_EQ(tile(4, 7)->type, Board::typeDirty);
    EXPECT_EQ(tile(5, 7)->type, Board::typeDirty);
    EXPECT_EQ(tile(3, 7)->hp, 0) << "rocks have no hit points";
}

} // namespace
