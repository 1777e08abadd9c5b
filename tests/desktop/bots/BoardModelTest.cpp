// The bots' copy of the board: it keeps the swaps the game keeps, and plays
// a move out by the board's rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/bots/BoardModel.hpp"
#include "desktop/bots/ColoursSeen.hpp"
#include "tests/play/PuyoTestSupport.hpp"

namespace {

using Rows = std::array<const char*, 8>;
using puyotest::Picture;

// Boards here are eight strings with the top row first and column 0 at the left, while cells are
// addressed as (i, j) with j counted up from the bottom: the last string is j = 0. Models are
// built from such rows, or read off a real board, and turned back into the same text for
// comparison. This layout has nothing left to clean, for cases that are about gems alone.
const Rows kCleanTiles = {"00000000", "00000000", "00000000", "00000000",
                          "00000000", "00000000", "00000000", "00000000"};

// Gems of the model as the runner dumps a board; '?' a new gem of unknown
// colour.
Picture gemsOf(const BoardModel& m) {
    // The special kinds are tested before the colour, so a special gem shows its letter whatever
    // colour its cell carries. The unknown colour is tested before the digits, so it can never be
    // printed as one; any other negative colour leaves the dot of an empty cell.
    Picture p;
    for (int r = 0; r < 8; ++r) {
        std::string& row = p.rows[static_cast<std::size_t>(r)];
        row.assign(8, '.');
        for (int i = 0; i < 8; ++i) {
            // Text row r is board row 7 - r, so the first string shows j = 7.
            const BoardModel::Cell& c = m.at(i, 7 - r);
            char code = '.';
            if (c.kind == BoardModel::kMulti)
                code = 'M';
            else if (c.kind == BoardModel::kTime)
                code = 'T';
            else if (c.kind == BoardModel::kHorizontal)
                code = 'H';
            else if (c.kind == BoardModel::kVertical)
                code = 'V';
            else if (c.colour == BoardModel::kUnknown)
                code = '?';
            else if (c.colour >= 0)
                code = static_cast<char>('0' + c.colour);
            row[static_cast<std::size_t>(i)] = code;
        }
    }
    return p;
}

// Tiles as the dump shows them: an overlay instead of the panel under it.
Picture tilesOf(const BoardModel& m) {
    Picture p;
    for (int r = 0; r < 8; ++r) {
        std::string& row = p.rows[static_cast<std::size_t>(r)];
        row.assign(8, '.');
        for (int i = 0; i < 8; ++i) {
            const BoardModel::Cell& c = m.at(i, 7 - r);
            using O = BoardModel::Overlay;
            // Later choices override earlier ones: first the rock or the panel's remaining hits,
            // then an overlay on top, and last a dot when the cell has no tile at all.
            char code = c.rock ? '3' : static_cast<char>('0' + c.hp);
            // A resting moai and a waking one print the same digit, as do the two pre-moai states.
            // A test that cares which it is has to look at the cell's overlay itself.
            if (c.overlay == O::Moai || c.overlay == O::MoaiBreaking)
                code = '4';
            if (c.overlay == O::PreMoai || c.overlay == O::PreMoaiTurning)
                code = '5';
            row[static_cast<std::size_t>(i)] = c.tile ? code : '.';
        }
    }
    return p;
}

// Copies the literals into strings, so that pictures are compared by their characters and not by
// the addresses of the literals.
Picture pictureOf(const Rows& rows) {
    Picture p;
    for (std::size_t r = 0; r < 8; ++r)
        p.rows[r] = rows[r];
    return p;
}

// --- playing a move out ------------------------------------------------------

struct PlayCase {
    // Names the case in the trace and in the parameter's printout; it has no part in the checks.
    const char* reason;
    Rows tiles;
    Rows gems;
    // Given as i, j, ti, tj and a fifth value. A target of (-1, -1) makes it a tap on (i, j)
    // instead of a swap.
    Bot::Move move;
    Rows tilesAfter;
    // Hits count the blows that panels take, cleaned the panels brought to 0 by them. In the first
    // case below the panels 1 and 2 become 0 and 1, which is two hits and one cleaned. Waking a
    // moai is no hit.
    int hits, cleaned;
    // Gems broken; a negative count is a least (the board cascades on).
    int gemsBroken;
    // A special gem expected where the cascade leaves it ('.' for none).
    char special;
    // Where the special gem stands after the fall, in board coordinates, not where it was made;
    // unused when special is a dot.
    int si, sj;
    // Breaks already counted towards the next time gem when the move starts.
    int breakCounter = 0;
    // The colour a multi gem is to break, handed to play; the cases without a tapped multi gem
    // leave it at -1.
    int multiColour = -1;
};

// GoogleTest finds this by the type's namespace and prints the reason for the parameter, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const PlayCase& c, std::ostream* os) {
    *os << c.reason;
}

class BoardModelPlayTest : public testing::TestWithParam<PlayCase> {};

// Plays one move on a model built from rows, then compares the tiles exactly, the gains by number
// and the gems at one cell only. The rest of the gem board is not compared, since refilled cells
// hold gems of unknown colour; it is printed when a check fails.
TEST_P(BoardModelPlayTest, PlaysByTheBoardsRules) {
    const PlayCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    BoardModel m = BoardModel::fromRows(c.tiles, c.gems);
    // Has to be set before the move, as play counts on from it: with 79, the first of the three
    // gems in the last case is the 80th break and turns into a time gem, so only 2 count as broken
    // though both panels are still hit.
    m.setBreakCounter(c.breakCounter);
    const BoardModel::Gains g = m.play(c.move, nullptr, c.multiColour);
    EXPECT_EQ(tilesOf(m), pictureOf(c.tilesAfter)) << "gems after:" << gemsOf(m);
    EXPECT_EQ(g.hits, c.hits);
    EXPECT_EQ(g.cleaned, c.cleaned);
    // For the multi gem case the count is -13: thirteen gems of colour 1 stand on the board at the
    // start, and whatever falls into line afterwards may add to them, so 13 or more passes.
    if (c.gemsBroken >= 0) {
        EXPECT_EQ(g.gemsBroken, c.gemsBroken);
    } else {
        EXPECT_GE(g.gemsBroken, -c.gemsBroken);
    }
    if (c.special != '.') {
        // Turns board coordinates back into text ones. The vertical four is completed at (0, 2)
        // and its new gem falls two cells to (0, 0), which is read here as the first character of
        // the last string.
        EXPECT_EQ(
            gemsOf(m).rows[static_cast<std::size_t>(7 - c.sj)][static_cast<std::size_t>(c.si)],
            c.special)
            << gemsOf(m);
    }
}

// The gems around the planted ones are colour (i + 2j) mod 5, which stands
// in no line and makes none when whole columns fall.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardModelPlayTest,
    testing::Values(
        PlayCase{"three in a row clean and half-clean the panels under them",
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "12000000"},
                 {"40123401", "23401234", "01234012", "34012340", "12340123", "40123401",
                  "23001234", "00234012"},
                 {2, 0, 2, 1, 0},
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "01000000"},
                 2,
                 1,
                 3,
                 '.',
                 0,
                 0},
        PlayCase{"a vertical four by a swap: a horizontal-line gem where the swapped gem "
                 "landed, fallen to the bottom",
                 kCleanTiles,
                 {"40123401", "23401234", "01234012", "34012340", "02340123", "40123401",
                  "03401234", "01234012"},
                 {0, 2, 1, 2, 0},
                 kCleanTiles,
                 0,
                 0,
                 3,
                 'H',
                 0,
                 0},
        PlayCase{"a horizontal four: a vertical-line gem",
                 kCleanTiles,
                 {"40123401", "23401234", "01234012", "34012340", "12340123", "40123401",
                  "23001234", "00204012"},
                 {2, 0, 2, 1, 0},
                 kCleanTiles,
                 0,
                 0,
                 3,
                 'V',
                 2,
                 0},
        PlayCase{"five in a row: a multi gem",
                 kCleanTiles,
                 {"40123401", "23401234", "01234012", "34012340", "12340123", "40123401",
                  "23001234", "00200312"},
                 {2, 0, 2, 1, 0},
                 kCleanTiles,
                 0,
                 0,
                 4,
                 'M',
                 2,
                 0},
        PlayCase{"a moai next to the line is gone once it settles; a pre-moai is a moai",
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "50000000", "00040000"},
                 {"40123401", "23401234", "01234012", "34012340", "12340123", "40123401",
                  ".3001234", "002.4012"},
                 {2, 0, 2, 1, 0},
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "40000000", "00020000"},
                 0,
                 0,
                 3,
                 '.',
                 0,
                 0},
        PlayCase{"a horizontal-line gem tapped: every panel of its row hit once, its moai woken",
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "22224000"},
                 {"40123401", "23401234", "01234012", "34012340", "12340123", "40123401",
                  "23401234", "H123.012"},
                 {0, 0, -1, -1, 0},
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "11112000"},
                 4,
                 0,
                 6,
                 '.',
                 0,
                 0},
        PlayCase{"a time gem tapped cleans nothing under it",
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "20000000"},
                 {"40123401", "23401234", "01234012", "34012340", "12340123", "40123401",
                  "23401234", "T1234012"},
                 {0, 0, -1, -1, 0},
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "20000000"},
                 0,
                 0,
                 0,
                 '.',
                 0,
                 0},
        PlayCase{"a multi gem breaks every gem of its colour (here 1), wherever it stands",
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "01000010"},
                 {"40123401", "23401234", "01234012", "34012340", "12340123", "40123401",
                  "23401234", "M1234012"},
                 {0, 0, -1, -1, 0},
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "00000000"},
                 2,
                 2,
                 -13,
                 '.',
                 0,
                 0,
                 0,
                 1},
        PlayCase{"the 80th break since the last time gem makes one instead",
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "12000000"},
                 {"40123401", "23401234", "01234012", "34012340", "12340123", "40123401",
                  "23001234", "00234012"},
                 {2, 0, 2, 1, 0},
                 {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                  "00000000", "01000000"},
                 2,
                 1,
                 2,
                 'T',
                 0,
                 0,
                 79}));

// --- the game's swaps ---------------------------------------------------------

class BoardModelGameTest : public puyotest::BoardFixture {};

// Every neighbouring pair on boards with rocks, moai and special gems: the
// model keeps the swap exactly when the game, carrying it out, does.
TEST_F(BoardModelGameTest, KeepsTheSwapsTheGameKeeps) {
    const StageLayout tiles = {"03000000", "00300000", "00030400", "00000000",
                               "50000300", "00000000", "00000030", "30000000"};
    const puyotest::Rows gems = {".1221301", "34.21043", "300.0.10", "02104112",
                                 ".0H04.30", "41030224", "2140V0.1", ".2101331"};
    int kept = 0;
    // Pairing each cell only with its right and its upper neighbour visits every neighbouring pair
    // once; the check below drops the partners that fall off the board.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (const auto& [ti, tj] : {std::pair{i + 1, j}, std::pair{i, j + 1}}) {
                if (ti > 7 || tj > 7)
                    continue;
                // The board is built afresh for each pair, because a swap carried out by the game
                // may break gems and leave a different board for the next one.
                build(tiles, gems);
                // The model is read before the game acts, so both judge the same position.
                const BoardModel model = BoardModel::fromBoard(*board);
                // Two conditions on the model's side: both cells must allow a swap, and the swap
                // must make a line.
                const bool modelKeeps =
                    model.canSwap(i, j, ti, tj) && model.swapMakesLine(i, j, ti, tj);
                Puyo* a = board->getObject(i, j);
                Puyo* b = board->getObject(ti, tj);
                bool gameKeeps = false;
                // An empty cell or a refused swap leaves gameKeeps false, so the model has to turn
                // those pairs down as well.
                if (a && b && board->doSwapPuyo(a, b)) {
                    ASSERT_TRUE(finishSwap(a));
                    // Tells a kept swap from one taken back: once the swap has finished, the first
                    // gem stands on the target cell only if the swap was kept.
                    gameKeeps = board->getObject(ti, tj) == a;
                }
                EXPECT_EQ(modelKeeps, gameKeeps)
                    << "(" << i << ", " << j << ") with (" << ti << ", " << tj << ")" << picture();
                kept += gameKeeps ? 1 : 0;
            }
    // Without this the test would also pass if model and game both refused every pair.
    EXPECT_GT(kept, 5) << "the boards offer swaps to keep";
}

// A gem that is moving or breaking cannot be picked up, whichever side of
// the swap it is on.
TEST(BoardModelTest, AGemMovingOrBreakingTakesNoSwap) {
    const Rows gems = {"01234012", "34012340", "12340123", "40123401",
                       "23401234", "01234012", "34012340", "12340123"};
    struct Row {
        const char* reason;
        std::function<void(BoardModel::Cell&)> change;
    };
    const std::vector<Row> rows = {
        {"moving", [](BoardModel::Cell& c) { c.resting = false; }},
        {"breaking", [](BoardModel::Cell& c) { c.broken = true; }},
    };
    for (const Row& row : rows) {
        // The swap is tried with the changed gem as first and then as second cell, since a check
        // on one side alone would pass half of the cases.
        for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(row.reason) + (first ? ", the first" : ", the second"));
            BoardModel model = BoardModel::fromRows(kCleanTiles, gems);
            // The swap is allowed on the untouched board, so the refusal below can only come from
            // the one cell that is changed.
            ASSERT_TRUE(model.canSwap(2, 3, 3, 3));
            row.change(first ? model.at(2, 3) : model.at(3, 3));
            EXPECT_FALSE(model.canSwap(2, 3, 3, 3));
        }
    }
}

TEST_F(BoardModelGameTest, ReadsTilesMoaiAndGemsButNothingTheScreenHides) {
    const StageLayout tiles = {"00000000", "00000000", "00000000", "00000000",
                               "00000000", "00000000", "00000000", "12345000"};
    build(tiles, {"01234012", "34012340", "12340123", "40123401", "23401234", "01234012",
                  "34012340", "123..V23"});
    // Done before the model is read, so that it meets a moai already on its way out. The picture
    // still shows a 4 for it; only the overlay check further down tells the two states apart.
    board->getOverlay(3, 0)->playMoaiBreaking();
    const BoardModel m = BoardModel::fromBoard(*board);
    EXPECT_EQ(tilesOf(m), pictureOf({"00000000", "00000000", "00000000", "00000000", "00000000",
                                     "00000000", "00000000", "12345000"}));
    EXPECT_EQ(m.at(0, 0).hp, 1);
    EXPECT_EQ(m.at(1, 0).hp, 2);
    EXPECT_TRUE(m.at(2, 0).rock);
    EXPECT_EQ(m.at(3, 0).overlay, BoardModel::Overlay::MoaiBreaking) << "already waking";
    EXPECT_EQ(m.at(4, 0).overlay, BoardModel::Overlay::PreMoai);
    EXPECT_EQ(m.at(5, 0).kind, BoardModel::kVertical);
    // The four are the panels of 1 and 2 hits and those under the moai and the pre-moai; the rock
    // is not counted.
    EXPECT_EQ(m.dirtyCount(), 4) << "the panels under both moai count";
    EXPECT_EQ(m.colours(), (std::array<int, 5>{0, 1, 2, 3, 4})) << "the defaults";
}

TEST_F(BoardModelGameTest, TheScreenDoesNotTellTheTimeGemCount) {
    build({"00000000", "00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
           "00000000"},
          {".1221301", "34.21043", "300.0.10", "02104112", ".0H04.30", "41030224", "2140V0.1",
           ".2101331"});
    // Both the counter and the shuffled types are set on the real board before the model is read,
    // so either one leaking into the model would show in the checks below.
    board->setBreakCounter(79);
    board->setPuyoTypes({6, 5, 4, 3, 2, 1});
    const BoardModel seen = BoardModel::fromBoard(*board);
    EXPECT_EQ(seen.colours(), (std::array<int, 5>{0, 1, 2, 3, 4})) << "not the stage's shuffle";
    // With the count known, the next break makes a time gem; as seen, none.
    BoardModel known = seen;
    known.setBreakCounter(79);
    std::vector<Bot::Move> moves;
    // The same moves serve both models, which differ in nothing but their break counter.
    seen.legalMoves(moves);
    ASSERT_FALSE(moves.empty());
    int madeAsSeen = 0, madeKnown = 0;
    for (const Bot::Move& move : moves) {
        // play changes the model it is called on, so each move gets a copy and starts from the
        // same position.
        madeAsSeen += BoardModel(seen).play(move, nullptr).timeGemsMade;
        madeKnown += BoardModel(known).play(move, nullptr).timeGemsMade;
    }
    EXPECT_EQ(madeAsSeen, 0);
    // Shows that the zero above means something: these moves do make time gems once the count is
    // known.
    EXPECT_GT(madeKnown, 0);
}

TEST(ColoursSeenTest, GivesTheModelTheColoursSeenSoFar) {
    struct Row {
        const char* reason;
        std::vector<std::array<const char*, 8>> looks; // gem rows of each look, in turn
        // The seen colours in ascending order, repeated until five places are filled: 0 and 1 give
        // 0, 1, 0, 1, 0, and a lone 3 fills all five.
        std::array<int, 5> colours;
    };
    const std::array<const char*, 8> none = {"........", "........", "........", "........",
                                             "........", "........", "........", "........"};
    const std::array<const char*, 8> tiles = {"00000000", "00000000", "00000000", "00000000",
                                              "00000000", "00000000", "00000000", "00000000"};
    const std::vector<Row> rows = {
        {"five colours",
         {{"52314...", "........", "........", "........", "........", "........", "........",
           "........"}},
         {1, 2, 3, 4, 5}},
        {"nothing seen keeps the model's", {none}, {0, 1, 2, 3, 4}},
        {"colour 0 is one",
         {{"0.1.....", "........", "........", "........", "........", "........", "........",
           "........"}},
         {0, 1, 0, 1, 0}},
        {"special gems tell no colour",
         {{"MTHV3...", "........", "........", "........", "........", "........", "........",
           "........"}},
         {3, 3, 3, 3, 3}},
        {"what was seen before stays",
         {{"4.......", "........", "........", "........", "........", "........", "........",
           "........"},
          {"2.......", "........", "........", "........", "........", "........", "........",
           "........"}},
         {2, 4, 2, 4, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // One ColoursSeen lasts through all looks of a row and gathers colours over them, while
        // the model is built anew for each look. With a 4 in the first look and a 2 in the second,
        // the second model gets 2, 4, 2, 4, 2, though its own board shows only the 2.
        ColoursSeen seen;
        BoardModel model;
        for (const auto& gems : row.looks) {
            model = BoardModel::fromRows(tiles, gems);
            seen.lookAt(model);
        }
        // Checks the model of the last look, into which lookAt has written the colours.
        EXPECT_EQ(model.colours(), row.colours);
    }
}

} // namespace
