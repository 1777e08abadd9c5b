// The board's rules on plain data: lines, runs and their merging, the special
// gems a group makes, the move check and the refill order of a column.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "play/BoardKernel.hpp"

namespace {

using Rows = std::array<const char*, 8>;
using Mask = BoardKernel::Mask;

// A board written top row first: '0'–'5' a resting gem, 'a'–'f' the same
// colours on the move, 'H', 'V', 'M', 'T' a resting special gem of colour 0,
// '.' an empty cell, 'r' a rock, 'm' a moai (no gem), 'x' a gem under a
// moai. Special gems and gems under moai are of colour 5, which the quiet
// board below has nowhere.
BoardKernel kernelOf(const Rows& rows) {
    // Turns a picture into a kernel by setting tile and moai for all 64 cells and then a gem where
    // the character names one. An 'x' passes through both steps, so it ends as a gem and a moai on
    // one cell, while '.', 'r' and 'm' match no gem branch and leave the cell as clear() left it.
    BoardKernel k;
    k.clear();
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) {
            // Pictures are written top row first but board rows count from the bottom, so text row
            // 0 fills j = 7 and text row 7 fills j = 0.
            const int cell = BoardKernel::cellOf(i, 7 - r);
            const char c = rows[static_cast<std::size_t>(r)][i];
            k.setTile(cell, true, c == 'r', 0);
            k.setBlocked(cell, c == 'm' || c == 'x');
            // The distance from the first character of the range is the colour: '3' - '0' and 'd'
            // - 'a' both give 3. The two ranges differ only in the state flags, both true for a
            // resting gem and both false for a moving one.
            if (c >= '0' && c <= '5')
                k.setGem(cell, c - '0', 0, {true, true});
            else if (c >= 'a' && c <= 'f')
                k.setGem(cell, c - 'a', 0, {false, false});
            else if (c == 'x')
                k.setGem(cell, 5, 0, {true, true});
            else if (c == 'H' || c == 'V' || c == 'M' || c == 'T')
                k.setGem(cell, 5,
                         c == 'H'   ? BoardKernel::kindHorizontal
                         : c == 'V' ? BoardKernel::kindVertical
                         : c == 'M' ? BoardKernel::kindMulti
                                    : BoardKernel::kindTime,
                         {true, true});
        }
    return k;
}

// Colour (i + 2j) mod 5: no line and no move anywhere.
const Rows kQuiet = {"40123401", "23401234", "01234012", "34012340",
                     "12340123", "40123401", "23401234", "01234012"};

// Returns a copy of rows with some cells replaced. The result points into store, so store has to
// outlive it and must not be used for another picture before kernelOf has read this one. If cells
// names a cell twice, the later entry wins.
Rows with(Rows rows, std::initializer_list<std::tuple<int, int, char>> cells,
          std::array<std::string, 8>& store) {
    for (std::size_t r = 0; r < 8; ++r)
        store[r] = rows[r];
    // Uses the same flip as kernelOf: cell (3, 4) is character 3 of string 3.
    for (const auto& [i, j, c] : cells)
        store[static_cast<std::size_t>(7 - j)][static_cast<std::size_t>(i)] = c;
    for (std::size_t r = 0; r < 8; ++r)
        rows[r] = store[r].c_str();
    return rows;
}

// --- lines ---------------------------------------------------------------------

struct LineCase {
    const char* reason;
    // An initializer_list does not own its elements. They live as long as the array of cases they
    // are written in, so a case must not be copied into something that outlives that array.
    std::initializer_list<std::tuple<int, int, char>> cells; // over kQuiet
    int i, j, colour;
    // This cell is treated as if its gem were gone, which is how a move asks about the place a gem
    // leaves.
    int excluded; // a cell, or noCell
    bool anyState;
    bool line;
};

// Asks hasLine about a colour at a cell, not about the gem standing there: in the first case (0,
// 0) holds a 0, yet colour 5 makes a line with (1, 0) and (2, 0). The colour 5 is on the board
// only where a case puts it, so no quiet gem can help a run along.
TEST(BoardKernelTest, LineTest) {
    constexpr int none = BoardKernel::noCell;
    constexpr auto at = BoardKernel::cellOf;
    // clang-format off
    const LineCase cases[] = {
        {"two to the right", {{1, 0, '5'}, {2, 0, '5'}}, 0, 0, 5, none, false, true},
        {"one each side", {{0, 0, '5'}, {2, 0, '5'}}, 1, 0, 5, none, false, true},
        {"two above", {{3, 4, '5'}, {3, 5, '5'}}, 3, 3, 5, none, false, true},
        {"two is no line", {{1, 0, '5'}}, 0, 0, 5, none, false, false},
        {"the excluded cell breaks the run", {{1, 0, '5'}, {2, 0, '5'}}, 0, 0, 5, at(1, 0), false,
         false},
        {"a moving gem counts only for any state", {{1, 0, 'f'}, {2, 0, '5'}}, 0, 0, 5, none, false,
         false},
        {"… and then it does", {{1, 0, 'f'}, {2, 0, '5'}}, 0, 0, 5, none, true, true},
        {"a special gem is no member", {{1, 0, 'H'}, {2, 0, '5'}, {3, 0, '5'}}, 0, 0, 5, none, false,
         false},
        {"a gem under a moai is no member", {{1, 0, 'x'}, {2, 0, '5'}}, 0, 0, 5, none, false, false},
        {"no line on a moai", {{0, 0, 'x'}, {1, 0, '5'}, {2, 0, '5'}}, 0, 0, 5, none, false, false},
        {"no line where no gem stands", {{0, 0, '.'}, {1, 0, '5'}, {2, 0, '5'}}, 0, 0, 5, none, false,
         false},
        {"no line when the excluded cell is under a moai", {{1, 0, '5'}, {2, 0, '5'}, {0, 1, 'm'}}, 0,
         0, 5, at(0, 1), false, false},
        {"runs never wrap round a column", {{0, 7, '5'}, {1, 0, '5'}}, 0, 6, 5, none, false, false},
    };
    // clang-format on
    for (const LineCase& c : cases) {
        std::array<std::string, 8> store;
        const BoardKernel k = kernelOf(with(kQuiet, c.cells, store));
        EXPECT_EQ(k.hasLine(c.i, c.j, c.colour, c.excluded, c.anyState), c.line) << c.reason;
    }
}

// --- move check -------------------------------------------------------------------

struct MoveCase {
    const char* reason;
    std::initializer_list<std::tuple<int, int, char>> cells;
    // What anyMove has to answer for the whole board, so a single other move anywhere would spoil
    // a false case.
    bool move;
};

// The landing cell is judged without the cell the gem came from. With 5s on (1, 0) and (2, 0),
// moving the first to (0, 0) would look like three in a row if its old cell still counted; with
// that cell left out just two remain.
TEST(BoardKernelTest, MoveCheck) {
    const MoveCase cases[] = {
        {"none on the quiet board", {}, false},
        {"a gem moved up into a row", {{0, 0, '5'}, {1, 1, '5'}, {2, 0, '5'}}, true},
        {"a gem moved right onto two", {{0, 0, '5'}, {2, 0, '5'}, {3, 0, '5'}}, true},
        {"its old cell does not count", {{1, 0, '5'}, {2, 0, '5'}, {1, 1, '3'}}, false},
        {"a resting special gem", {{4, 4, 'T'}}, true},
        {"a moving special gem is none", {{4, 4, 'a'}}, false},
        {"a rock is no landing cell", {{0, 0, '5'}, {1, 1, '5'}, {2, 0, '5'}, {1, 0, 'r'}}, false},
        {"a moai is no landing cell", {{0, 0, '5'}, {1, 1, '5'}, {2, 0, '5'}, {1, 0, 'm'}}, false},
        {"a gem under a moai cannot move", {{0, 0, '5'}, {1, 1, 'x'}, {2, 0, '5'}}, false},
        {"a gem under a moai is no member", {{0, 0, 'x'}, {1, 1, '5'}, {2, 0, '5'}}, false},
        {"a moving gem is no member", {{0, 0, 'f'}, {1, 1, '5'}, {2, 0, '5'}}, false},
        {"an empty landing cell", {{0, 0, '5'}, {1, 1, '5'}, {2, 0, '5'}, {1, 0, '.'}}, false},
        {"right onto a column", {{6, 6, '5'}, {7, 5, '5'}, {7, 4, '5'}}, true},
        {"no wrap from the top of one column to the next",
         {{0, 7, '5'}, {1, 0, '5'}, {1, 1, '5'}},
         false},
    };
    for (const MoveCase& c : cases) {
        std::array<std::string, 8> store;
        EXPECT_EQ(kernelOf(with(kQuiet, c.cells, store)).anyMove(), c.move) << c.reason;
    }
}

// The masks against the line test itself, cell by cell, on random boards.
TEST(BoardKernelTest, MoveCheckIsEveryMoveTheLineTestFinds) {
    // The fixed seed gives the same 3000 boards on each run, so a failing board number can be
    // looked at again.
    std::mt19937 random(7);
    int withMove = 0;
    for (int n = 0; n < 3000; ++n) {
        BoardKernel k;
        k.clear();
        for (int cell = 0; cell < BoardKernel::cellCount; ++cell) {
            // One roll decides the cell: 0–3 a rock, 4–7 a gem under a moai, 8 and 9 empty, the
            // rest a gem. On even boards rolls from 60 up are under a moai too, which makes moves
            // scarcer there and brings up more boards without one.
            const unsigned r = random() % 100;
            k.setTile(cell, true, r < 4, 0);
            k.setBlocked(cell, (r >= 4 && r < 8) || (n % 2 == 0 && r >= 60));
            if (r >= 8 && r < 10)
                continue;
            if (r < 4)
                continue;
            // About one cell in 100 of every third board gets a time gem. Its roll is 10, so it is
            // neither under a moai nor moving, and its board has a move whatever else is on it.
            const int kind = r == 10 && n % 3 == 0 ? BoardKernel::kindTime : 0;
            // Rolls 17, 34, 51, 68 and 85 clear the first state flag, which mixes in gems that are
            // not at rest. Eight colours keep chance lines rarer than the six of the pictures
            // would.
            k.setGem(cell, static_cast<int>(random() % 8), kind, {r % 17 != 0, true});
        }
        // The slow answer: each resting gem is tried on its four neighbours until one move is
        // found.
        bool expected = false;
        for (int i = 0; i < 8 && !expected; ++i)
            for (int j = 0; j < 8 && !expected; ++j) {
                const int cell = BoardKernel::cellOf(i, j);
                if (!k.hasGem(cell) || !k.isResting(cell))
                    continue;
                // A resting special gem is a move by itself, wherever it stands. The break leaves
                // the column, and the loop conditions on expected then end the search.
                if (k.kind(cell) > 0) {
                    expected = true;
                    break;
                }
                const int d[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
                for (const auto& o : d) {
                    const int ni = i + o[0], nj = j + o[1];
                    // onBoard comes first because cellOf is meant for cells of the board, and (0,
                    // 0) has neighbours at -1. No test for moai is needed here: hasLine answers
                    // false when the landing cell or the excluded cell is under one, as LineTest
                    // checks.
                    if (BoardKernel::onBoard(ni, nj) && k.isGrid(BoardKernel::cellOf(ni, nj)) &&
                        k.hasLine(ni, nj, k.colour(cell), cell, false))
                        expected = true;
                }
            }
        withMove += expected ? 1 : 0;
        // The first board with a different answer ends the test, so the number printed is that of
        // the earliest failure.
        ASSERT_EQ(k.anyMove(), expected) << "board " << n;
    }
    // Both answers come up often.
    EXPECT_GT(withMove, 300);
    // Without both bounds an anyMove that gave one fixed answer could pass on boards that happen
    // to be nearly all alike.
    EXPECT_LT(withMove, 2900);
}

// --- board check -----------------------------------------------------------------

struct GroupCase {
    const char* reason;
    std::initializer_list<std::tuple<int, int, char>> cells;
    std::vector<int> sizes; // of each group, in order
    // Belongs to the whole check, not to the first group: in the case of two runs apart the first
    // group is a column, and the flag is true because of the row.
    bool horizontalFound;
    int kindOfFirst; // the special kind the first group makes, 0 none
};

// Columns are searched before rows, and a row that shares a cell with a column joins its group. In
// the row by row case, row 2 holds runs of 3 and 4, row 6 one of 5 and row 7 one of 3, hence {3,
// 4, 5, 3}. A line gem lies across its run: a row of 4 gives a vertical one, a column of 4 a
// horizontal one.
TEST(BoardKernelTest, RunsMergeIntoGroups) {
    const GroupCase cases[] = {
        {"a column of 3", {{2, 0, '5'}, {2, 1, '5'}, {2, 2, '5'}}, {3}, false, 0},
        {"a row of 4: a vertical line gem",
         {{0, 3, '5'}, {1, 3, '5'}, {2, 3, '5'}, {3, 3, '5'}},
         {4},
         true,
         BoardKernel::kindVertical},
        {"a column of 4: a horizontal line gem",
         {{6, 3, '5'}, {6, 4, '5'}, {6, 5, '5'}, {6, 6, '5'}},
         {4},
         false,
         BoardKernel::kindHorizontal},
        {"a row of 5: a multi gem",
         {{0, 7, '5'}, {1, 7, '5'}, {2, 7, '5'}, {3, 7, '5'}, {4, 7, '5'}},
         {5},
         true,
         BoardKernel::kindMulti},
        {"an L of 5 is one group",
         {{0, 0, '5'}, {0, 1, '5'}, {0, 2, '5'}, {1, 0, '5'}, {2, 0, '5'}},
         {5},
         true,
         BoardKernel::kindMulti},
        {"a T of 5 is one group",
         {{3, 2, '5'}, {3, 3, '5'}, {3, 4, '5'}, {2, 4, '5'}, {4, 4, '5'}},
         {5},
         true,
         BoardKernel::kindMulti},
        {"two runs apart stay two",
         {{0, 0, '5'}, {0, 1, '5'}, {0, 2, '5'}, {5, 6, '5'}, {6, 6, '5'}, {7, 6, '5'}},
         {3, 3},
         true,
         0},
        {"rows come row by row from the bottom, each from the left",
         {{4, 2, '5'},
          {5, 2, '5'},
          {6, 2, '5'},
          {7, 2, '5'},
          {0, 2, '5'},
          {1, 2, '5'},
          {2, 2, '5'},
          {1, 6, '4'},
          {2, 6, '4'},
          {3, 6, '4'},
          {4, 6, '4'},
          {5, 6, '4'},
          {5, 7, '5'},
          {6, 7, '5'},
          {7, 7, '5'}},
         {3, 4, 5, 3},
         true,
         0},
        {"a moving gem ends a run",
         {{2, 0, '5'}, {2, 1, 'f'}, {2, 2, '5'}, {2, 3, '5'}},
         {},
         false,
         0},
        {"a special gem is in no run",
         {{2, 0, '5'}, {2, 1, 'H'}, {2, 2, '5'}, {2, 3, '5'}},
         {},
         false,
         0},
    };
    for (const GroupCase& c : cases) {
        std::array<std::string, 8> store;
        const BoardKernel k = kernelOf(with(kQuiet, c.cells, store));
        BoardKernel::Groups groups;
        k.findGroups(groups);
        std::vector<int> sizes;
        for (int g = 0; g < groups.count; ++g)
            sizes.push_back(groups.groups[static_cast<std::size_t>(g)].size);
        EXPECT_EQ(sizes, c.sizes) << c.reason;
        // With no group there is no first group to look at, so the last two values of such a case
        // are not compared.
        if (groups.count == 0)
            continue;
        EXPECT_EQ(groups.horizontalFound, c.horizontalFound) << c.reason;
        const BoardKernel::Group& first = groups.groups[0];
        int kind = 0;
        // Asks each member with an empty swap mask. A group of 3 may pass in two ways, as no
        // member becoming special or as kind 0 for its size.
        for (int n = 0; n < first.size; ++n)
            if (BoardKernel::becomesSpecial(first, n, 0))
                kind = BoardKernel::specialKindFor(first.size, groups.horizontalFound);
        EXPECT_EQ(kind, c.kindOfFirst) << c.reason;
    }
}

// The groups of the quiet board with these cells, and the cells that start
// a run.
BoardKernel::Groups groupsOver(std::initializer_list<std::tuple<int, int, char>> cells,
                               Mask& starts) {
    std::array<std::string, 8> store;
    BoardKernel::Groups groups;
    kernelOf(with(kQuiet, cells, store)).findGroups(groups, &starts);
    return groups;
}

TEST(BoardKernelTest, MergingKeepsTheOrderTheSpecialGemFollows) {
    // An L: the column (0, 0)–(0, 2) first, then the row (0, 0)–(2, 0); the
    // row's cells go over from its last, the shared corner staying behind.
    Mask starts = 0;
    const BoardKernel::Groups groups =
        groupsOver({{0, 0, '5'}, {0, 1, '5'}, {0, 2, '5'}, {1, 0, '5'}, {2, 0, '5'}}, starts);
    ASSERT_EQ(groups.count, 1);
    const BoardKernel::Group& g = groups.groups[0];
    std::vector<int> cells(g.cells.begin(), g.cells.begin() + g.size);
    using BK = BoardKernel;
    // The order matters because becomesSpecial takes a place in the group, not a cell. The column
    // keeps places 0 to 2, and (2, 0) and (1, 0) follow as 3 and 4.
    EXPECT_EQ(cells, (std::vector<int>{BK::cellOf(0, 0), BK::cellOf(0, 1), BK::cellOf(0, 2),
                                       BK::cellOf(2, 0), BK::cellOf(1, 0)}));
    // With nothing swapped the last gem is the special one; a swapped gem
    // takes its place.
    EXPECT_TRUE(BK::becomesSpecial(g, 4, 0));
    EXPECT_FALSE(BK::becomesSpecial(g, 2, 0));
    // Place 2 is the cell (0, 2), so marking that cell as swapped moves the special gem there, and
    // place 4, the default, has to lose it. Otherwise one group would make two.
    EXPECT_TRUE(BK::becomesSpecial(g, 2, BK::bit(BK::cellOf(0, 2))));
    EXPECT_FALSE(BK::becomesSpecial(g, 4, BK::bit(BK::cellOf(0, 2))));
    // The starts of both passes are joined: (0, 1) is inside the column but begins a row of its
    // own, and (1, 0) is inside the row but begins a column.
    EXPECT_EQ(starts, ~Mask{0}) << "every cell starts a row or a column";
}

TEST(BoardKernelTest, ACellInsideBothRunsOfATStartsNone) {
    // The column (3, 2)–(3, 4) and the row (2, 4)–(4, 4): (3, 4) is inside
    // both, every other cell starts a run in one of the two passes.
    Mask starts = 0;
    groupsOver({{3, 2, '5'}, {3, 3, '5'}, {3, 4, '5'}, {2, 4, '5'}, {4, 4, '5'}}, starts);
    EXPECT_EQ(starts, ~BoardKernel::bit(BoardKernel::cellOf(3, 4)));
}

// --- refill -------------------------------------------------------------------------

struct FillCase {
    const char* reason;
    const char* column; // rows 0 … 7 from the bottom, as kernelOf reads them
    bool locks;
    // The first digit is the row filled and the rest the row the gem comes from, which can have
    // two digits: s210 fills row 2 from row 10.
    const char* steps; // d<to><from>, s<to><from>, p<to><from>, h<to><from>
};

std::string stepsOf(const BoardKernel::FillPlan& plan) {
    std::string out;
    for (int s = 0; s < plan.count; ++s) {
        const auto& step = plan.steps[static_cast<std::size_t>(s)];
        // The letters are picked by the number of the step's kind, so their order has to follow
        // the order of the kinds in FillPlan.
        const char* kinds = "dsph";
        out += kinds[static_cast<int>(step.kind)];
        out += std::to_string(step.to) + std::to_string(step.from) + " ";
    }
    return out;
}

// Rows are filled from the bottom up, and the first new gem comes from row 8, the next from row 9.
// In "0..34012" five gems fall two rows (d13 to d57) and two new ones follow (s68, s79). In
// ".1c34012" row 1 finds the moving gem in row 2, so the plan stops at h12 and the gems above
// wait. With the lock in ".1m34012" row 1 gets a new gem, not the one from row 3.
TEST(BoardKernelTest, RefillOrderOfAColumn) {
    const FillCase cases[] = {
        {"a full column", "01234012", false, ""},
        {"an empty column: new gems from row 8 up", "........", false,
         "s08 s19 s210 s311 s412 s513 s614 s715 "},
        {"a hole at the bottom: every gem falls one", ".1234012", false,
         "d01 d12 d23 d34 d45 d56 d67 s78 "},
        {"two holes", "0..34012", false, "d13 d24 d35 d46 d57 s68 s79 "},
        {"a rock stays and is passed over", ".r234012", false, "d02 d23 d34 d45 d56 d67 s78 "},
        {"a moving gem holds the column", ".1c34012", false, "d01 h12 "},
        {"with locks, gems above the moai stay above it; a fall under it is logged", ".1m34012",
         true, "p01 d01 s18 "},
        {"without locks they fall past it", "..m34012", false, "d03 d14 d35 d46 d57 s68 s79 "},
        {"the row a gem left under the lock takes a new gem", "..1m4012", true, "p02 d02 s18 s29 "},
    };
    for (const FillCase& c : cases) {
        Rows rows = kQuiet;
        std::array<std::string, 8> store;
        for (std::size_t r = 0; r < 8; ++r)
            store[r] = rows[r];
        // Column 3 is the one planned below. The string runs from the bottom, so character j goes
        // into text row 7 - j.
        for (int j = 0; j < 8; ++j)
            store[static_cast<std::size_t>(7 - j)][3] = c.column[j];
        for (std::size_t r = 0; r < 8; ++r)
            rows[r] = store[r].c_str();
        BoardKernel::FillPlan plan;
        kernelOf(rows).planFill(3, c.locks, plan);
        EXPECT_EQ(stepsOf(plan), c.steps) << c.reason;
    }
}

} // namespace

// --- swaps ---------------------------------------------------------------------

// Two gems that trade places keep their colours, kinds and states: the same
// board as carrying them one by one through an empty cell.
TEST(BoardKernelTest, SwappedGemsAreTheGemsCarriedAcross) {
    // Mixes resting, moving and special gems, rocks, moai and empty cells, so that the random
    // pairs meet many combinations.
    const Rows board = {"0aH1b2V3", "M4c5T0d1", "x.m2e3f4", "r1a0H2.5",
                        "4V3c2M1b", "T0f1e2d3", "5x4m3.2r", "a1b2c3d4"};
    const int spare = BoardKernel::cellOf(1, 5); // the '.' of the third row
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        BoardKernel k = kernelOf(board);
        ASSERT_FALSE(k.hasGem(spare));
        // About a third of the gems get random flags, so states with just one of the two set are
        // swapped as well, which the picture alone cannot write.
        for (int cell = 0; cell < BoardKernel::cellCount; ++cell)
            if (k.hasGem(cell) && rng() % 3 == 0)
                k.setGemState(cell, {rng() % 2 == 0, rng() % 2 == 0});
        const int a = static_cast<int>(rng() % BoardKernel::cellCount);
        const int b = static_cast<int>(rng() % BoardKernel::cellCount);
        // The empty cell is needed to carry the gems through, so it cannot be one of the two.
        // Pairs with a rock, a moai or another empty cell are not left out.
        if (a == spare || b == spare || a == b)
            continue;
        const BoardKernel before = k;
        BoardKernel expected = k;
        // The order keeps a gem from being overwritten: a is emptied into the spare cell before b
        // moves there, and b is empty before the first gem comes back.
        expected.moveGem(a, spare);
        expected.moveGem(b, a);
        expected.moveGem(spare, b);
        k.swapGems(a, b);
        EXPECT_TRUE(k == expected) << "cells " << a << " and " << b;
        // A swap done twice must restore the whole board, which also shows a change that moveGem
        // and swapGems would have in common.
        k.swapGems(a, b);
        EXPECT_TRUE(k == before) << "cells " << a << " and " << b << ", swapped back";
    }
}
