/*
 * Checks the gem board's rules on boards written as text, eight rows with the top row first. A
 * test usually edits a copy of the quiet board, builds it, starts a swap or marks a gem for
 * checking, runs frames and then reads the board back as a picture. Colour 5 does not occur on the
 * quiet board, so lines placed with it are the ones under test. Fills and draws use lrand48, which
 * is seeded where a result depends on it. The last groups compare answers the board has kept with
 * a fresh look at its cells.
 */
#include <functional>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "PuyoTestSupport.hpp"

namespace {

using puyotest::Rows;

using puyotest::BoardFixture;
using puyotest::cellX;
using puyotest::cellY;
using puyotest::cleanTiles;
using puyotest::Picture;
using puyotest::quietGems;

// Column i counts from the left and row j from the bottom. In several tables {-1, -1} means no
// cell.
struct Cell {
    int i;
    int j;
};

using puyotest::put;

class PuyoManagerTest : public BoardFixture {
protected:
    // Pictures list the top row first while j counts upwards, so row 0 is read from rows[7] and
    // row 7 from rows[0].
    [[nodiscard]] char at(int i, int j) const { return picture().rows[7 - j][i]; }

    // Swaps two gems and runs frames until the swap is committed or back home.
    void swapAndWait(Cell a, Cell b) {
        // The pointer is taken before the swap, because the two gems trade cells in the grid on
        // arrival and the cell's content would then name the other gem.
        Puyo* mover = board->getObject(a.i, a.j);
        ASSERT_TRUE(board->doSwapPuyo(mover, board->getObject(b.i, b.j)));
        ASSERT_TRUE(finishSwap(mover));
    }
};

// --- filling -------------------------------------------------------------------

TEST_F(PuyoManagerTest, FirstFillAndRefillAfterReshuffleHaveNoLines) {
    // Four stages with twelve seeds give 48 different fills, all on the same board object, so
    // initGameBoard also has to replace what the last round left behind.
    for (const int stage : {1, 4, 31, 69}) {
        for (long seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("stage " + std::to_string(stage) + " seed " + std::to_string(seed));
            srand48(seed);
            board->initGameBoard(layer.get(), stage);
            ASSERT_TRUE(settle());
            EXPECT_FALSE(puyotest::hasAnyLine(picture().rows)) << picture();
            EXPECT_FALSE(board->isAnyBoardEmpty());
            EXPECT_FALSE(board->isFreshFill());

            // Emptying the board and setting the refill delay starts a second fill, which must be
            // free of lines just like the first one.
            board->clearAllPuyos();
            board->setRefillDelay(1.0f);
            ASSERT_TRUE(settle());
            EXPECT_FALSE(puyotest::hasAnyLine(picture().rows)) << picture();
        }
    }
}

TEST_F(PuyoManagerTest, FirstFillDropsGemsFromAboveTheBoardAndCountsThem) {
    srand48(5);
    board->initGameBoard(layer.get(), 1);
    // The gems are created by the first frame and not by initGameBoard, so the loop would find
    // empty cells without it.
    frame();
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            const Puyo* gem = board->getObject(i, j);
            ASSERT_NE(gem, nullptr);
            EXPECT_EQ(gem->targetY, cellY(j));
            // New gems enter from row 8 upwards, and row 8 lies at 97 + 81 * 8 = 745, so 700
            // separates them from gems already on the board.
            EXPECT_GT(gem->y, 700.0f) << "new gems start above the board";
            EXPECT_TRUE(gem->needCheck);
            EXPECT_GE(gem->type, 0);
            EXPECT_LE(gem->type, 5);
        }
    }
    // One gem for each of the 64 cells; this count is what later switches the locks on.
    EXPECT_EQ(board->getSpawnCount(), 64);
    EXPECT_FALSE(board->isLocksActive());
    EXPECT_FALSE(board->checkAllPuyoInPosition());
    EXPECT_FALSE(board->isReadyToEnd());
}

TEST_F(PuyoManagerTest, ColumnWaitsForAGemStillFalling) {
    // Cell (0, 0) is the gap and the gem above it is lifted 30 units off its place. The direct
    // call to fillPuyo must leave the column alone, and the frames run by settle finish the job.
    Rows gems = quietGems;
    put(gems, 0, 0, '.');
    build(cleanTiles, gems);
    Puyo* above = board->getObject(0, 1);
    above->setPosition(above->x, above->y + 30.0f); // still on its way down
    board->fillPuyo(0, false);
    EXPECT_EQ(board->getObject(0, 0), nullptr);
    EXPECT_EQ(board->getObject(0, 1), above);
    ASSERT_TRUE(settle());
    EXPECT_EQ(board->getObject(0, 0), above) << "once landed, it falls into the gap";
}

TEST_F(PuyoManagerTest, RefillDropsGemsInOrderAndSpawnsAboveTheBoard) {
    Rows gems = quietGems;
    put(gems, 2, 0, '.');
    put(gems, 2, 3, '.');
    for (int j = 0; j < 8; ++j)
        put(gems, 3, j, '.');
    build(cleanTiles, gems);
    // The old gems are noted before the refill, so that the order can be checked by identity and
    // not just by colour.
    std::vector<Puyo*> column2;
    for (int j = 0; j < 8; ++j)
        column2.push_back(board->getObject(2, j));
    board->fillPuyo(2, false);
    board->fillPuyo(3, false);

    // Column 2: the six gems close up downwards in their order; two new gems
    // enter from rows 8 and 9.
    const int fromRow[] = {1, 2, 4, 5, 6, 7};
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE("column 2 row " + std::to_string(j));
        const Puyo* gem = board->getObject(2, j);
        ASSERT_EQ(gem, column2[static_cast<std::size_t>(fromRow[j])]);
        // The refill moves a gem to its new cell and sets its target at once, while y still shows
        // the old row. Grid and screen position therefore differ until the fall is over.
        EXPECT_EQ(gem->j, j);
        EXPECT_EQ(gem->targetY, cellY(j));
        EXPECT_EQ(gem->y, cellY(fromRow[j])) << "it falls in the ticks to come";
    }
    // Column 3 (odd, so 40 units higher): one new gem per row from row 8 up.
    struct Spawn {
        int i;
        int j;
        int spawnRow;
    };
    // Each entry holds the cell a new gem belongs to and the row it enters from. Column 2 has two
    // gaps, so its gems enter from rows 8 and 9, one behind the other.
    std::vector<Spawn> spawns = {{2, 6, 8}, {2, 7, 9}};
    for (int j = 0; j < 8; ++j)
        spawns.push_back({3, j, 8 + j});
    for (const Spawn& s : spawns) {
        SCOPED_TRACE("new gem at " + std::to_string(s.i) + "," + std::to_string(s.j));
        const Puyo* gem = board->getObject(s.i, s.j);
        ASSERT_NE(gem, nullptr);
        EXPECT_EQ(gem->x, cellX(s.i));
        // For cell (3, 0) this gives 97 + 81 * 8 + 40 = 785.
        EXPECT_EQ(gem->y,
                  97.0f + 81.0f * static_cast<float>(s.spawnRow) + (s.i % 2 ? 40.0f : 0.0f));
        EXPECT_EQ(gem->targetY, cellY(s.j));
        EXPECT_EQ(gem->j, s.j);
        EXPECT_TRUE(gem->needCheck);
    }
    // Two gems in column 2 and eight in column 3. The gems placed by build do not count as
    // spawned.
    EXPECT_EQ(board->getSpawnCount(), 10);
}

struct LockRow {
    bool locksActive;
    bool aboveStays;
    const char* reason;
};

void PrintTo(const LockRow& row, std::ostream* os) {
    *os << row.reason;
}

class PuyoManagerLockTest : public PuyoManagerTest, public testing::WithParamInterface<LockRow> {};

// Column 3 keeps one gem at row 1 below the moai and three at rows 5 to 7 above it. The low gem
// falls to row 0 in both cases. Locked, the cells at rows 1 to 3 get new gems and the gem at row 5
// stays. Unlocked, the three from above close up behind the low gem, so the one from row 5 ends at
// row 1.
TEST_P(PuyoManagerLockTest, GemsAboveAMoaiStayWhileLocksAreActive) {
    const LockRow& row = GetParam();
    StageLayout tiles = cleanTiles;
    tiles[3] = "00040000"; // moai at (3, 4)
    Rows gems = quietGems;
    for (int j = 0; j <= 4; ++j)
        put(gems, 3, j, '.');
    put(gems, 3, 1, '5');
    build(tiles, gems);
    board->setLocksActive(row.locksActive);
    Puyo* low = board->getObject(3, 1);
    Puyo* above = board->getObject(3, 5);
    board->fillPuyo(3, false);
    EXPECT_EQ(board->getObject(3, 0), low);
    EXPECT_EQ(board->getObject(3, 5) == above, row.aboveStays);
    for (int j = 0; j <= 3; ++j)
        EXPECT_NE(board->getObject(3, j), nullptr) << "row " << j;
    if (row.locksActive)
        EXPECT_EQ(logCount("i:3    j:0     jj:1    lock_j:4"), 1);
    else
        EXPECT_EQ(board->getObject(3, 1), above);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, PuyoManagerLockTest,
    testing::Values(LockRow{true, true, "locked: new gems fill the cells below the moai"},
                    LockRow{false, false, "unlocked: the gem above falls past the moai"}));

TEST_F(PuyoManagerTest, LocksStartWhenTheSpawnCountReachesTheThreshold) {
    srand48(3);
    board->initGameBoard(layer.get(), 2); // 56 playable cells: the threshold is 112
    const int threshold = board->getLockThreshold();
    ASSERT_TRUE(settle());
    EXPECT_EQ(board->getSpawnCount(), threshold / 2);
    EXPECT_FALSE(board->isLocksActive());
    // The first fill brings 56 of the 112 gems, so one full refill reaches the threshold exactly.
    // The locks must be on at that count, not one gem later.
    while (board->getSpawnCount() < threshold) {
        board->clearAllPuyos();
        board->setRefillDelay(1.0f);
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(board->getSpawnCount(), threshold);
    EXPECT_TRUE(board->isLocksActive());
}

// --- swaps ---------------------------------------------------------------------

struct SwapRow {
    // Also becomes part of the test's name, where googletest allows no spaces, so these are
    // written as single words.
    const char* name;
    Cell a;
    Cell b;
    char codeA; // gem put at a ('-' keeps the background)
    char codeB;
    int colourA; // colour given to a after placing (-1 keeps it)
    float liftA; // how far a stands above its cell: a gem still on its way there
    bool accepted;
};

void PrintTo(const SwapRow& row, std::ostream* os) {
    *os << row.name;
}

class PuyoManagerSwapTest : public PuyoManagerTest, public testing::WithParamInterface<SwapRow> {};

TEST_P(PuyoManagerSwapTest, AcceptsOnlyRestingNeighboursOfDifferentKinds) {
    const SwapRow& row = GetParam();
    StageLayout tiles = cleanTiles;
    tiles[0] = "00000004"; // moai over (7, 7)
    build(tiles, quietGems);
    if (row.codeA != '-')
        place(row.a.i, row.a.j, row.codeA);
    if (row.codeB != '-')
        place(row.b.i, row.b.j, row.codeB);
    // Read after place has run, because placing puts another gem into the cell and an earlier
    // pointer would not refer to it.
    Puyo* a = board->getObject(row.a.i, row.a.j);
    Puyo* b = board->getObject(row.b.i, row.b.j);
    if (row.colourA >= 0)
        a->setColour(row.colourA);
    if (row.liftA != 0.0f)
        a->setPosition(a->x, a->y + row.liftA);
    // canSwapPuyo is asked first and must agree with doSwapPuyo. After an accepted swap the gems
    // are on their way, so asking in the other order would test a different state.
    EXPECT_EQ(board->canSwapPuyo(a, b), row.accepted);
    EXPECT_EQ(board->doSwapPuyo(a, b), row.accepted);
    EXPECT_EQ(soundCount("sounds/S232-58.mp3"), row.accepted ? 1 : 0);
    if (row.accepted) {
        // Each gem carries the other's cell as its destination in swapI and swapJ, while the grid
        // still shows both in their old cells.
        EXPECT_TRUE(a->swappedByPlayer);
        EXPECT_EQ(a->swapI, row.b.i);
        EXPECT_EQ(b->swapJ, row.a.j);
    }
    EXPECT_EQ(board->getObject(row.a.i, row.a.j), a) << "the grid changes only on arrival";
}

// Two gems of the same plain colour are refused, but a special gem of that colour is accepted, so
// being special counts as a difference. The cells (7, 0) and (0, 1) would follow each other if
// cells were numbered row by row, yet they are not neighbours on the board.
INSTANTIATE_TEST_SUITE_P(
    Swaps, PuyoManagerSwapTest,
    testing::Values(SwapRow{"differentColours", {3, 3}, {4, 3}, '-', '-', -1, 0.0f, true},
                    SwapRow{"samePlainColour", {3, 3}, {4, 3}, '5', '5', -1, 0.0f, false},
                    SwapRow{"specialOfTheSameColour", {3, 3}, {4, 3}, 'H', '5', 5, 0.0f, true},
                    SwapRow{"twoSpecials", {3, 3}, {3, 4}, 'M', 'V', -1, 0.0f, true},
                    SwapRow{"vertical", {3, 3}, {3, 2}, '-', '-', -1, 0.0f, true},
                    SwapRow{"diagonal", {3, 3}, {4, 4}, '-', '-', -1, 0.0f, false},
                    SwapRow{"twoApart", {3, 3}, {5, 3}, '-', '-', -1, 0.0f, false},
                    SwapRow{"acrossTheEdge", {7, 0}, {0, 1}, '-', '-', -1, 0.0f, false},
                    SwapRow{"ontoAnOverlay", {7, 6}, {7, 7}, '-', '-', -1, 0.0f, false},
                    SwapRow{"moving", {3, 3}, {4, 3}, '-', '-', -1, 5.0f, false}),
    [](const testing::TestParamInfo<SwapRow>& info) { return std::string(info.param.name); });

TEST_F(PuyoManagerTest, SwapWithoutLineTravelsBack) {
    build(cleanTiles, quietGems);
    Puyo* a = board->getObject(2, 2);
    Puyo* b = board->getObject(3, 2);
    const Picture before = picture();
    // No line results from this swap, so both gems go over and come back. finishSwap ends with the
    // refusal, and settle then runs the frames of the way back.
    ASSERT_TRUE(board->doSwapPuyo(a, b));
    ASSERT_TRUE(finishSwap(a));
    EXPECT_EQ(soundCount("sounds/S232-92.mp3"), 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(board->getObject(2, 2), a);
    EXPECT_EQ(a->i, 2);
    EXPECT_EQ(a->x, cellX(2));
    EXPECT_EQ(b->x, cellX(3));
    EXPECT_FALSE(a->swappedByPlayer);
    EXPECT_FALSE(b->swapFinished);
    EXPECT_EQ(soundCount("sounds/S232-92.mp3"), 1) << "the way back is not refused again";
}

TEST_F(PuyoManagerTest, SwapMakingALineCommitsAndBreaksInTheSameFrame) {
    // Colour 5 lies at (0, 0) and (1, 0), and the third gem waits one row above the gap at (2, 0).
    // Moving it down completes the row.
    Rows gems = quietGems;
    put(gems, 0, 0, '5');
    put(gems, 1, 0, '5');
    put(gems, 2, 1, '5');
    build(cleanTiles, gems);
    Puyo* mover = board->getObject(2, 1);
    Puyo* other = board->getObject(2, 0);
    swapAndWait({2, 1}, {2, 0});
    EXPECT_EQ(board->getObject(2, 0), mover);
    EXPECT_EQ(board->getObject(2, 1), other);
    EXPECT_EQ(mover->j, 0);
    EXPECT_EQ(other->j, 1);
    // The bottom row of the picture; a star is a gem that is breaking. finishSwap stops at the
    // frame that commits the swap, so the break must have begun in that same frame.
    EXPECT_EQ(picture().rows[7].substr(0, 3), "***");
    EXPECT_EQ(soundCount("sounds/S231-74.mp3"), 1);
    EXPECT_EQ(soundCount("sounds/S232-92.mp3"), 0);
    EXPECT_EQ(board->getBreakCounter(), 3);
}

// --- line test -------------------------------------------------------------------

struct LineRow {
    // The question is whether a gem of this colour would complete a line if it stood in the cell.
    // The colour of the gem that is there now does not matter.
    Cell cell;
    int colour;
    // The cell the imagined gem would come from. Its present gem must not count towards the line,
    // and {-1, -1} excludes nothing.
    Cell excluded;
    // When true, gems that are still moving count as well; when false, they end the run.
    bool anyState;
    bool expected;
    const char* reason;
};

void PrintTo(const LineRow& row, std::ostream* os) {
    *os << row.reason;
}

class PuyoManagerLineTest : public PuyoManagerTest, public testing::WithParamInterface<LineRow> {
protected:
    // One board serves all the rows, with a separate group of colour 5 for each question: pairs to
    // the left or right of a cell, a pair around a gap, a column with a moving gem, a column with
    // a special gem, a pair beside an empty cell and a pair beside the moai.
    void SetUp() override {
        PuyoManagerTest::SetUp();
        StageLayout tiles = cleanTiles;
        tiles[0] = "00000004"; // moai over (7, 7)
        Rows gems = quietGems;
        put(gems, 1, 3, '5');
        put(gems, 2, 3, '5');
        put(gems, 1, 5, '5');
        put(gems, 3, 5, '5');
        put(gems, 6, 0, '5');
        put(gems, 6, 1, '5');
        put(gems, 4, 6, 'H');
        put(gems, 4, 7, '5');
        put(gems, 0, 6, '.');
        put(gems, 1, 6, '5');
        put(gems, 2, 6, '5');
        put(gems, 6, 7, '5');
        put(gems, 5, 7, '5');
        build(tiles, gems);
        // The special gem gets the same colour as its neighbour, so being special is the one thing
        // that can stop the run at it.
        board->getObject(4, 6)->setColour(5);
        Puyo* moving = board->getObject(6, 1);
        moving->setPosition(moving->x, moving->y + 10.0f);
    }
};

TEST_P(PuyoManagerLineTest, FindsLinesOfThree) {
    const LineRow& row = GetParam();
    EXPECT_EQ(board->hasCombination(row.cell.i, row.cell.j, row.colour, row.excluded.i,
                                    row.excluded.j, row.anyState),
              row.expected);
}

// An overlay makes the answer false on the asked cell and on the excluded cell alike: (3, 3) has
// its two gems to the left, but with (7, 7) excluded there is no line. A special gem stops the run
// even when moving gems are allowed.
INSTANTIATE_TEST_SUITE_P(
    Lines, PuyoManagerLineTest,
    testing::Values(LineRow{{3, 3}, 5, {-1, -1}, false, true, "two to the left"},
                    LineRow{{0, 3}, 5, {-1, -1}, false, true, "two to the right"},
                    LineRow{{2, 5}, 5, {-1, -1}, false, true, "one on each side"},
                    LineRow{{3, 3}, 4, {-1, -1}, false, false, "another colour"},
                    LineRow{{3, 3}, 5, {2, 3}, false, false, "the gem that moves away"},
                    LineRow{{3, 3}, 5, {0, 0}, false, true, "an exclusion elsewhere"},
                    LineRow{{6, 2}, 5, {-1, -1}, false, false, "a moving gem does not count"},
                    LineRow{{6, 2}, 5, {-1, -1}, true, true, "unless any state counts"},
                    LineRow{{4, 5}, 5, {-1, -1}, true, false, "a special gem ends the run"},
                    LineRow{{0, 6}, 5, {-1, -1}, false, false, "the cell itself is empty"},
                    LineRow{{7, 7}, 5, {-1, -1}, false, false, "the cell has an overlay"},
                    LineRow{{3, 3}, 5, {7, 7}, false, false, "the excluded cell has one"},
                    LineRow{{6, 6}, 5, {-1, -1}, false, false, "only two in its column"}));

// --- board check ------------------------------------------------------------------

struct SpecialRow {
    const char* name;
    // Where no swap is given, the first gem listed is the one marked for checking.
    std::vector<Cell> fives; // gems of colour 5 on the quiet board
    Cell from;               // the player's swap; {-1, -1}: the line forms by itself
    Cell to;
    Cell special;
    char code;
    // The gem that turns special is not counted, so a group of four gives 3 and a group of five
    // gives 4.
    int broken;
};

void PrintTo(const SpecialRow& row, std::ostream* os) {
    *os << row.name;
}

class PuyoManagerSpecialTest : public PuyoManagerTest,
                               public testing::WithParamInterface<SpecialRow> {};

TEST_P(PuyoManagerSpecialTest, LongGroupsLeaveOneSpecialGem) {
    const SpecialRow& row = GetParam();
    Rows gems = quietGems;
    for (const Cell& c : row.fives)
        put(gems, c.i, c.j, '5');
    build(cleanTiles, gems);
    if (row.from.i >= 0) {
        swapAndWait(row.from, row.to);
    } else {
        // Marking one gem is enough: the check finds the whole group from it in the next frame.
        board->getObject(row.fives[0].i, row.fives[0].j)->setNeedCheck(true);
        frame();
    }
    EXPECT_EQ(at(row.special.i, row.special.j), row.code) << picture();
    const Puyo* special = board->getObject(row.special.i, row.special.j);
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(special->type, 5) << "a special gem keeps its colour";
    EXPECT_FALSE(special->isBreaking());
    // The breaking gems are counted in the picture and compared with the board's own counter, so
    // both have to leave out the new special gem.
    int breaking = 0;
    for (const std::string& text : picture().rows)
        breaking += static_cast<int>(std::count(text.begin(), text.end(), '*'));
    EXPECT_EQ(breaking, row.broken);
    EXPECT_EQ(board->getBreakCounter(), row.broken);
    EXPECT_EQ(soundCount("sounds/S172-60.mp3"), 1);
}

// After a swap the special gem appears where the moved gem arrived; in a straight line that formed
// by itself it is the rightmost or topmost gem. Four in a line give a line breaker, while five in
// a line or a bent group give the multi gem. In columnOfFourBesideARow seven gems are grouped and
// one turns special, which leaves 6 broken.
INSTANTIATE_TEST_SUITE_P(
    Specials, PuyoManagerSpecialTest,
    testing::Values(
        // Swapped horizontal 4: a horizontal run was found, so a column breaker.
        SpecialRow{
            "swappedRowOfFour", {{0, 0}, {1, 0}, {3, 0}, {2, 1}}, {2, 1}, {2, 0}, {2, 0}, 'V', 3},
        // Swapped vertical 4 with no horizontal run anywhere: a row breaker.
        SpecialRow{"swappedColumnOfFour",
                   {{0, 0}, {0, 1}, {0, 3}, {1, 2}},
                   {1, 2},
                   {0, 2},
                   {0, 2},
                   'H',
                   3},
        // A vertical 4 while a horizontal 3 breaks elsewhere in the same check.
        SpecialRow{"columnOfFourBesideARow",
                   {{0, 0}, {0, 1}, {0, 3}, {1, 2}, {5, 7}, {6, 7}, {7, 7}},
                   {1, 2},
                   {0, 2},
                   {0, 2},
                   'V',
                   6},
        SpecialRow{"fallenColumnOfFour",
                   {{5, 1}, {5, 2}, {5, 3}, {5, 4}},
                   {-1, -1},
                   {-1, -1},
                   {5, 4},
                   'H',
                   3},
        SpecialRow{"fallenRowOfFour",
                   {{2, 6}, {3, 6}, {4, 6}, {5, 6}},
                   {-1, -1},
                   {-1, -1},
                   {5, 6},
                   'V',
                   3},
        SpecialRow{"fallenRowOfFive",
                   {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}},
                   {-1, -1},
                   {-1, -1},
                   {4, 4},
                   'M',
                   4},
        // An upside-down T: the merged group ends with the row's leftmost gem.
        SpecialRow{"fallenT",
                   {{2, 0}, {2, 1}, {2, 2}, {1, 2}, {3, 2}},
                   {-1, -1},
                   {-1, -1},
                   {1, 2},
                   'M',
                   4},
        SpecialRow{
            "swappedL", {{0, 0}, {0, 1}, {1, 2}, {2, 2}, {0, 3}}, {0, 3}, {0, 2}, {0, 2}, 'M', 4}),
    [](const testing::TestParamInfo<SpecialRow>& info) { return std::string(info.param.name); });

TEST_F(PuyoManagerTest, EightiethBreakBecomesATimeGem) {
    Rows gems = quietGems;
    put(gems, 2, 3, '5');
    put(gems, 3, 3, '5');
    put(gems, 4, 3, '5');
    build(cleanTiles, gems);
    // From 78 the three gems count as 79, 80 and then 1. The middle one is the eightieth, so it
    // turns into the time gem and the count starts again, leaving 1 after the last gem.
    board->setBreakCounter(78);
    board->getObject(2, 3)->setNeedCheck(true);
    frame();
    EXPECT_EQ(at(2, 3), '*');
    EXPECT_EQ(at(3, 3), 'T') << picture();
    EXPECT_EQ(at(4, 3), '*');
    EXPECT_EQ(board->getBreakCounter(), 1);
    EXPECT_EQ(soundCount("sounds/S172-60.mp3"), 1);
}

TEST_F(PuyoManagerTest, BrokenGemsCleanTheirPanels) {
    StageLayout tiles = cleanTiles;
    tiles[4] = "22211000"; // row 3
    Rows gems = quietGems;
    for (int i = 0; i < 5; ++i)
        put(gems, i, 3, '5');
    build(tiles, gems);
    // Panels that are not 0 count as dirty, three of strength 2 and two of strength 1. One hit
    // lowers each by one, so the two weak ones become clean and three stay dirty.
    ASSERT_EQ(board->getDirtyCount(), 5);
    board->getObject(0, 3)->setNeedCheck(true);
    frame();
    // The last gem of five became the multi gem; its panel was still hit.
    EXPECT_EQ(tilePicture().rows[4], "11100000");
    EXPECT_EQ(board->getDirtyCount(), 3);
}

TEST_F(PuyoManagerTest, CascadeBreaksGemsThatFellIntoALine) {
    Rows gems = quietGems;
    // A vertical 3 at column 6; when it breaks, the gems above fall by 3.
    put(gems, 6, 0, '5');
    put(gems, 6, 1, '5');
    put(gems, 6, 2, '5');
    build(cleanTiles, gems);
    board->getObject(6, 0)->setNeedCheck(true);
    frame();
    ASSERT_EQ(board->getBreakCounter(), 3);
    ASSERT_TRUE(settle());
    // A lower bound, because the new gems have random colours and may form more lines when they
    // land.
    EXPECT_GE(board->getBreakCounter(), 3);
    EXPECT_FALSE(puyotest::hasAnyLine(picture().rows)) << picture();
    // The quiet board gives cell (i, j) the colour (i + 2 * j) % 5, so the gem from (6, 3) has
    // colour 2.
    EXPECT_EQ(board->getObject(6, 0)->type, (6 + 2 * 3) % 5) << "the gem from row 3 fell to 0";
}

// A seed fixes a whole attempt only if every rule draws exactly where it
// should: this counts the numbers an action takes from lrand48.
TEST_F(PuyoManagerTest, DrawsRandomNumbersOnlyWhereTheRulesDo) {
    // Runs the action from a fixed seed and takes the next number, then replays the same sequence
    // and looks for that number. Its index is the count of draws: after 8 draws the next number is
    // the ninth, found at n = 8. The result is -1 when 10000 numbers do not contain it.
    const auto drawsDuring = [](const std::function<void()>& action) {
        srand48(77);
        action();
        const long next = lrand48();
        srand48(77);
        for (int n = 0; n < 10000; ++n) {
            if (lrand48() == next)
                return n;
        }
        return -1;
    };
    // Sets off a special gem by hand: combine makes it break, and useSpecialPuyo then applies its
    // effect.
    const auto tap = [this](int i, int j) {
        board->getObject(i, j)->combine();
        board->useSpecialPuyo(i, j);
    };
    struct Row {
        const char* reason;
        std::function<void()> action;
        int draws;
    };
    // The rows share one board, so each action starts by building its own layout. The first row
    // counts 40 and not more because the gems of a new board are drawn later, when frames run.
    const std::vector<Row> rows = {
        {"the colour shuffle: 20 exchanges of two draws",
         [&] { board->initGameBoard(layer.get(), 1); }, 40},
        {"one draw per new gem of a plain refill",
         [&] {
             Rows gems = quietGems;
             for (int j = 0; j < 8; ++j)
                 put(gems, 4, j, '.');
             build(cleanTiles, gems);
             board->fillPuyo(4, false);
         },
         8},
        {"a frame at rest before the sparkle is due",
         [&] {
             // No frame has run on this board yet: the sparkle is 0.8 s away.
             build(cleanTiles, quietGems);
             board->update(puyotest::frameTime);
         },
         0},
        {"the sparkle picks its colour",
         [&] {
             build(cleanTiles, quietGems);
             // Stops at the first sparkle, so a second one cannot add a draw. The limit of 120
             // frames is two seconds, well past the 0.8 s it takes.
             for (int n = 0; n < 120 && !puyotest::anySparkling(*board); ++n)
                 board->update(puyotest::frameTime);
         },
         1},
        {"the multi gem picks its colour",
         [&] {
             Rows gems = quietGems;
             put(gems, 3, 3, 'M');
             build(cleanTiles, gems);
             tap(3, 3);
         },
         1},
        {"line gems and the board check draw nothing",
         [&] {
             Rows gems = quietGems;
             put(gems, 3, 3, 'H');
             put(gems, 0, 0, '5');
             put(gems, 1, 0, '5');
             put(gems, 2, 0, '5');
             build(cleanTiles, gems);
             tap(3, 3);
             board->getObject(0, 0)->setNeedCheck(true);
             board->processCheckCombination();
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(drawsDuring(row.action), row.draws);
    }
}

TEST_F(PuyoManagerTest, IdleSparkleLightsOneColourAtATime) {
    Rows gems = quietGems;
    // A special gem at rest, there to show that the sparkle passes over it.
    put(gems, 0, 0, 'H');
    build(cleanTiles, gems);
    // Looks ahead at the number the board will draw for its sparkle; the seed is then set again so
    // that the board gets the same one.
    srand48(9);
    const int colour = static_cast<int>(lrand48() % 5); // puyoTypes are 1 … 6
    srand48(9);
    int waited = 0;
    // In row 1 the first five columns hold the colours 2, 3, 4, 0 and 1, one of each, so one of
    // these gems lights up whichever colour is drawn.
    while (!board->getObject(0, 1)->idleAnimating && !board->getObject(1, 1)->idleAnimating &&
           !board->getObject(2, 1)->idleAnimating && !board->getObject(3, 1)->idleAnimating &&
           !board->getObject(4, 1)->idleAnimating && waited < 120) {
        frame();
        ++waited;
    }
    // At 60 frames a second, 0.8 s is 48 frames; the upper limit leaves three frames of room.
    EXPECT_GE(waited, 48) << "0.8 s of rest first";
    EXPECT_LE(waited, 51);
    for (int n = 0; n < 30; ++n) {
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) {
                const Puyo* gem = board->getObject(i, j);
                const bool expected = !gem->isSpecial() && gem->type == colour;
                ASSERT_EQ(gem->idleAnimating, expected) << i << "," << j << " frame " << n;
            }
        }
        frame();
    }
}

// --- queries and dump ------------------------------------------------------------

TEST_F(PuyoManagerTest, DumpEncodesEveryKindOfCell) {
    // The top row uses overlay codes on three cells without gems, then one gem of each letter and
    // a plain 5. Gems and tiles are read back as two separate pictures, so an overlay does not
    // appear among the gems.
    StageLayout tiles = cleanTiles;
    tiles[0] = "34500000";
    Rows gems = quietGems;
    gems[0] = "...MTHV5";
    build(tiles, gems);
    board->getObject(7, 6)->combine();
    EXPECT_EQ(picture().rows[0], "...MTHV5");
    EXPECT_EQ(picture().rows[1][7], '*');
    EXPECT_EQ(picture().rows[7], "01234012");
    EXPECT_EQ(tilePicture().rows[0], "34500000");
}

// --- the kept kernel ---------------------------------------------------------------

struct KeptRow {
    const char* change;
    // Gets the fixture along with the board because placing a gem from its code is the fixture's
    // work.
    std::function<void(BoardFixture&, PuyoManager&)> make;
};

std::ostream& operator<<(std::ostream& out, const KeptRow& row) {
    return out << row.change;
}

class PuyoManagerKeptTest : public PuyoManagerTest, public testing::WithParamInterface<KeptRow> {
public:
    // The fixture's own helper, for the rows.
    using BoardFixture::place;
};

// The board reads a gem again only when it says it changed or is not the gem
// last seen in its cell: whatever a caller does after a look, the next look
// is what a fresh read of every gem shows.
TEST_P(PuyoManagerKeptTest, TheNextLookSeesWhatAFreshReadSees) {
    // The look that follows fills the board's kept kernel. Without it there would be nothing out
    // of date for the change to expose.
    build(cleanTiles, quietGems);
    (void)board->findFirstCombination();
    GetParam().make(*this, *board);
    // loadKernel reads all the gems anew and reports whether one is in motion, which gives the
    // reference for the kept kernel.
    BoardKernel fresh;
    bool inMotion = false;
    board->loadKernel(fresh, &inMotion);
    EXPECT_TRUE(board->kernel() == fresh);
    // The board also answers yes while something moves, so the expected value joins both
    // conditions.
    EXPECT_EQ(board->findFirstCombination(), inMotion || fresh.anyMove());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PuyoManagerKeptTest,
    testing::Values(
        KeptRow{"a colour", [](BoardFixture&, PuyoManager& m) { m.getObject(2, 3)->setColour(1); }},
        KeptRow{"a special kind",
                [](BoardFixture&, PuyoManager& m) {
                    m.getObject(5, 5)->setSpecialKind(Puyo::kindMulti);
                }},
        KeptRow{"a swap under way",
                [](BoardFixture&, PuyoManager& m) { m.getObject(4, 4)->setSwapSpeed(100.0f); }},
        KeptRow{"a gem breaking",
                [](BoardFixture&, PuyoManager& m) { m.getObject(0, 0)->combine(); }},
        KeptRow{"a gem off its place",
                [](BoardFixture&, PuyoManager& m) {
                    // Moves the gem's position without touching its target, which puts it 10 units
                    // off its place.
                    Puyo& gem = *m.getObject(6, 1);
                    gem.setPosition(gem.x, gem.y + 10.0f);
                }},
        // The new gem is likely to take the old one's address.
        KeptRow{"a gem replaced",
                [](BoardFixture& f, PuyoManager&) {
                    // The cast holds because the row is called with the running test, which
                    // derives from this class; place is public there and not in the base fixture.
                    static_cast<PuyoManagerKeptTest&>(f).place(3, 3, 'V');
                }},
        KeptRow{"a gem taken out", [](BoardFixture&, PuyoManager& m) { (void)m.takePuyo(7, 7); }},
        KeptRow{"two gems traded in the grid",
                [](BoardFixture&, PuyoManager& m) {
                    // takePuyo hands over ownership and leaves the cell empty, so the first gem is
                    // kept in a local while the second one takes its cell. No gem is destroyed on
                    // the way.
                    std::unique_ptr<Puyo> lower = m.takePuyo(1, 1);
                    m.placePuyo(1, 1, m.takePuyo(1, 2));
                    m.placePuyo(1, 2, std::move(lower));
                }},
        KeptRow{"every gem gone", [](BoardFixture&, PuyoManager& m) { m.reset(); }}));

// Whether the board is settled, asked between frames after gems were put or
// taken by hand: the answer is a look at every cell's gem, also when the tick
// has seen the grid and nothing was marked since. The taken gem is held, so
// no gem of the board is destroyed.
struct HandRow {
    const char* change;
    // Returns the gem it removed, so that the caller keeps it alive, or null when the gems merely
    // changed places.
    std::function<std::unique_ptr<Puyo>(BoardFixture&, PuyoManager&)> make;
    bool settled;
};

std::ostream& operator<<(std::ostream& out, const HandRow& row) {
    return out << row.change;
}

class PuyoManagerByHandTest : public PuyoManagerTest, public testing::WithParamInterface<HandRow> {
public:
    using BoardFixture::place;
};

TEST_P(PuyoManagerByHandTest, SettledIsWhatTheCellsShow) {
    build(cleanTiles, quietGems);
    // The frames let the tick see the complete grid first, so the board already holds an answer
    // when the change is made.
    frames(3);
    ASSERT_TRUE(board->isSettled());
    const std::unique_ptr<Puyo> held = GetParam().make(*this, *board);
    // The reference comes from looking through the cells. It is compared with the table first and
    // then with the board, so a wrong table shows up separately from a wrong board.
    const bool looking = puyotest::settledByLooking(*board);
    EXPECT_EQ(looking, GetParam().settled);
    EXPECT_EQ(board->isSettled(), looking);
}

// Filling one gap from another cell leaves that cell empty, here (2, 3), so the board is still
// unsettled. After a trade both cells hold a gem again, and that counts as settled.
INSTANTIATE_TEST_SUITE_P(
    Changes, PuyoManagerByHandTest,
    testing::Values(HandRow{"a gem taken out",
                            [](BoardFixture&, PuyoManager& m) { return m.takePuyo(7, 7); }, false},
                    HandRow{"a gem taken out and another moved into its cell",
                            [](BoardFixture&, PuyoManager& m) {
                                std::unique_ptr<Puyo> gem = m.takePuyo(2, 2);
                                m.placePuyo(2, 2, m.takePuyo(2, 3));
                                return gem;
                            },
                            false},
                    HandRow{"two gems traded in the grid",
                            [](BoardFixture&, PuyoManager& m) {
                                std::unique_ptr<Puyo> lower = m.takePuyo(1, 1);
                                m.placePuyo(1, 1, m.takePuyo(1, 2));
                                m.placePuyo(1, 2, std::move(lower));
                                return std::unique_ptr<Puyo>();
                            },
                            true}));

struct PointRow {
    // Offsets in board units, added to the centre after it has been cut to a whole number.
    int dx; // from the centre of cell (3, 3)
    int dy;
    Cell expected; // {-1, -1}: none
    const char* reason;
};

void PrintTo(const PointRow& row, std::ostream* os) {
    *os << row.reason;
}

class PuyoManagerPointTest : public PuyoManagerTest,
                             public testing::WithParamInterface<PointRow> {};

TEST_P(PuyoManagerPointTest, FindsTheGemUnderAPoint) {
    const PointRow& row = GetParam();
    build(cleanTiles, quietGems);
    const int x = static_cast<int>(cellX(3)) + row.dx;
    const int y = static_cast<int>(cellY(3)) + row.dy;
    EXPECT_EQ(board->getObjectByXY(x, y), board->getObject(row.expected.i, row.expected.j));
}

// A gem can be picked up to 53 units sideways and 40 units up or down, limits included. Rows are
// 81 units apart, so a point 41 above one centre is 40 below the next and belongs to that row.
// Sideways the reaches overlap, and the lower column is taken first.
INSTANTIATE_TEST_SUITE_P(
    Points, PuyoManagerPointTest,
    testing::Values(PointRow{0, 0, {3, 3}, "the centre"},
                    PointRow{53, 40, {3, 3}, "the far corner"},
                    PointRow{0, 41, {3, 4}, "one unit beyond it, the next row"},
                    PointRow{-40, 0, {2, 3}, "within reach of two gems the left column wins"},
                    PointRow{54, 0, {4, 3}, "out of reach of the first"},
                    PointRow{-294, 0, {-1, -1}, "left of the board"},
                    PointRow{0, -284, {-1, -1}, "below the board"}));

TEST_F(PuyoManagerTest, BusyGemsCannotBePicked) {
    build(cleanTiles, quietGems);
    // The gem still stands at its place, so its breaking alone is what keeps it from being picked.
    board->getObject(3, 3)->combine();
    EXPECT_EQ(board->getObjectByXY(static_cast<int>(cellX(3)), static_cast<int>(cellY(3))),
              nullptr);
    EXPECT_FALSE(board->isReadyToEnd()) << "a breaking gem keeps the board busy";
}

TEST_F(PuyoManagerTest, ResetRemovesEveryGemAndTile) {
    StageLayout tiles = cleanTiles;
    tiles[0] = "45000000";
    build(tiles, quietGems);
    // Makes sure that there was something on the layer, since the count of 0 after the reset would
    // otherwise prove nothing.
    ASSERT_GT(layer->getChildrenCount(), 0u);
    board->setLocksActive(true);
    board->reset();
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    EXPECT_EQ(board->getLayer(), nullptr);
    EXPECT_EQ(board->getObject(0, 0), nullptr);
    EXPECT_EQ(board->getBoardTile(0, 0), nullptr);
    EXPECT_EQ(board->getOverlay(0, 7), nullptr);
    // After a reset the next fill counts as a first fill again, the state that had ended once the
    // first board settled.
    EXPECT_TRUE(board->isFreshFill());
    EXPECT_FALSE(board->isLocksActive());
    EXPECT_EQ(board->getDirtyCount(), 0);
    EXPECT_EQ(picture().rows[0], "........");
    EXPECT_EQ(tilePicture().rows[0], "........");
}

TEST_F(PuyoManagerTest, HideAndShowAllGems) {
    build(cleanTiles, quietGems);
    // Hiding switches the sprites off and leaves the gems in the grid, so getObject still finds
    // them.
    board->hideAllPuyo();
    EXPECT_FALSE(board->getObject(5, 5)->sprite->isVisible());
    board->showAllPuyo();
    EXPECT_TRUE(board->getObject(5, 5)->sprite->isVisible());
}

} // namespace
