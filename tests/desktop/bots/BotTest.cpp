// The bots' choices on small boards, and what they leave alone: the game's
// generator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "desktop/bots/BoardModel.hpp"
#include "desktop/bots/Bot.hpp"
#include "desktop/bots/GreedyBot.hpp"
#include "desktop/bots/NoviceBot.hpp"
#include "desktop/bots/PlannerBot.hpp"
#include "play/StageLayouts.hpp"
#include "tests/play/PuyoTestSupport.hpp"

namespace {

using Rows = std::array<const char*, 8>;
using Move = Bot::Move;

// Moves are compared through this text, which makes a failure readable and gives "no move" a value
// of its own to compare with. Only i, j, ti and tj enter it, so two moves that differ just in
// their fifth value count as equal.
std::string text(const std::optional<Move>& m) {
    if (!m)
        return "no move";
    if (m->isTap())
        return "tap (" + std::to_string(m->i) + ", " + std::to_string(m->j) + ")";
    return "swap (" + std::to_string(m->i) + ", " + std::to_string(m->j) + ") with (" +
           std::to_string(m->ti) + ", " + std::to_string(m->tj) + ")";
}

// Each board offers exactly the moves named: the line of 0s at the bottom
// left (swap (2, 0) with (2, 1)), and whatever its case adds.
const Rows kLineOnTheLeft = {"12042121", "33023430", "41230214", "01414240",
                             "02010313", "44323440", "13042033", "00244034"};
// With a twin line of 3s at the bottom right (swap (7, 0) with (7, 1)).
const Rows kTwoLines = {"41231221", "31441240", "42420012", "30112344",
                        "12010134", "04323421", "12041213", "00241332"};
// With a time gem at the top right.
const Rows kWithTimeGem = {"4014030T", "33013220", "41204011", "01412342",
                           "02240113", "14302240", "23014033", "00244004"};
// With a moai at (3, 0), next to the line, and a line of four 1s in row 4
// (swap (5, 4) with (5, 5); swapping (5, 4) with (6, 4) makes three).
const Rows kWithLongerLine = {"04042312", "31104022", "41223134", "24011314",
                              "02342003", "11304202", "32011331", "002.2040"};
// With a horizontal-line gem at the top left.
const Rows kWithLineGem = {"H0441312", "32441034", "01230410", "24012330",
                           "11340124", "44323401", "41041234", "00224032"};
// No move at all but the line gem's tap.
const Rows kOnlyALineGem = {"H0123401", "23401234", "01234012", "34012340",
                            "12340123", "40123401", "23401234", "01234012"};
// With no panel left to clean the greedy and the planning player are both expected to make no
// move, so a case about their choices needs at least one dirty panel.
const Rows kCleanTiles = {"00000000", "00000000", "00000000", "00000000",
                          "00000000", "00000000", "00000000", "00000000"};
// Brings the 0 at (2, 1) down beside the two at (0, 0) and (1, 0), which completes the line of
// three in the bottom row.
const Move kLeftLine{2, 0, 2, 1, 0};

BoardModel board(const Rows& tiles, const Rows& gems) {
    return BoardModel::fromRows(tiles, gems);
}

TEST(BotTest, FactoryKnowsTheFourNames) {
    for (const auto name : Bot::kNames) {
        EXPECT_TRUE(Bot::isName(name));
        EXPECT_NE(Bot::create(name, 1), nullptr) << name;
    }
    EXPECT_FALSE(Bot::isName("expert"));
    EXPECT_EQ(Bot::create("expert", 1), nullptr);
}

TEST(BotTest, NoviceTakesOnlyKeptMovesFromItsOwnStream) {
    // A dirty panel lies in each bottom corner, one under either planted line.
    const BoardModel m = board({"00000000", "00000000", "00000000", "00000000", "00000000",
                                "00000000", "00000000", "10000001"},
                               kTwoLines);
    std::vector<Move> legal;
    m.legalMoves(legal);
    // Pins down what the board offers; the count of chosen moves below only means something if
    // there are exactly two to choose from.
    ASSERT_EQ(legal.size(), 2u) << "the two planted lines";
    std::set<std::string> chosen;
    for (std::uint64_t seed = 1; seed <= 16; ++seed) {
        // Two players with the same seed see the same board, so any difference between them would
        // have to come from something other than their own stream.
        NoviceBot a(seed), b(seed);
        const auto first = a.choose(m);
        ASSERT_TRUE(first);
        EXPECT_EQ(text(first), text(b.choose(m))) << "the same seed, the same choice";
        chosen.insert(text(first));
    }
    // Over the 16 seeds each of the two moves must turn up at least once.
    EXPECT_EQ(chosen.size(), 2u) << "no preference between the two";
}

struct GreedyCase {
    const char* reason;
    Rows tiles;
    Rows gems;
    // The time left as told to the player; the table uses 200 for plenty and 20 for a clock
    // running low.
    float secondsLeft;
    // Empty when the player should make no move.
    std::optional<Move> expected;
    // A cell set waking before the choice, (-1, -1) for none.
    int wakingI = -1, wakingJ = -1;
};

void PrintTo(const GreedyCase& c, std::ostream* os) {
    *os << c.reason;
}

class GreedyBotTest : public testing::TestWithParam<GreedyCase> {};

TEST_P(GreedyBotTest, ChoosesAsItsMendedRulesSay) {
    const GreedyCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    BoardModel m = board(c.tiles, c.gems);
    // Rows can only describe a moai at rest, so a waking one is set on the finished model.
    if (c.wakingI >= 0)
        m.at(c.wakingI, c.wakingJ).overlay = BoardModel::Overlay::MoaiBreaking;
    GreedyBot bot(1);
    // The seed is fixed at 1, so each case should have one best move and not lean on how a tie is
    // broken.
    EXPECT_EQ(text(bot.choose(m, c.secondsLeft)), text(c.expected));
}

// Cases come in pairs that change one thing. The same board with its time gem at (7, 7) gives the
// cleaning line at 200 seconds and the time gem at 20. With a single panel at (5, 5), which the
// planted line does not touch, the time gem wins even at 200. In the waking case the line at the
// left lies next to the moai at (3, 0) but gains nothing by it, so four 1s in row 4 beat three 0s.
INSTANTIATE_TEST_SUITE_P(
    Table, GreedyBotTest,
    testing::Values(
        GreedyCase{"no dirty panel left: no move, so the clear comes at once", kCleanTiles,
                   kLineOnTheLeft, 200, std::nullopt},
        GreedyCase{"a line that cleans is worth more than a time gem while time is plenty",
                   {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                    "00000000", "12000000"},
                   kWithTimeGem,
                   200,
                   kLeftLine},
        GreedyCase{"the clock runs low: the time gem first",
                   {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                    "00000000", "12000000"},
                   kWithTimeGem,
                   20,
                   Move{7, 7, -1, -1, 0}},
        GreedyCase{"no move cleans anything: the time gem",
                   {"00000000", "00000000", "00000200", "00000000", "00000000", "00000000",
                    "00000000", "00000000"},
                   kWithTimeGem,
                   200,
                   Move{7, 7, -1, -1, 0}},
        GreedyCase{"a moai already waking counts for nothing: the longer line wins",
                   {"00000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                    "00000000", "00040000"},
                   kWithLongerLine,
                   200,
                   Move{5, 4, 5, 5, 0},
                   3,
                   0},
        GreedyCase{"a line gem whose row holds panels is fired",
                   {"02200000", "00000000", "00000000", "00000000", "00000000", "00000000",
                    "00000000", "00000000"},
                   kWithLineGem,
                   200,
                   Move{0, 7, -1, -1, 0}},
        GreedyCase{"a line gem that reaches no panel cleans nothing: the time gem",
                   {"00000000", "00000000", "00000200", "00000000", "00000000", "00000000",
                    "00000000", "00000000"},
                   {"H014030T", "33013220", "41204011", "01412342", "02240113", "14302240",
                    "23014033", "00244004"},
                   200,
                   Move{7, 7, -1, -1, 0}},
        GreedyCase{"nothing scores, yet it moves: a board holding a special gem is never "
                   "reshuffled",
                   {"00000000", "00000000", "00000200", "00000000", "00000000", "00000000",
                    "00000000", "00000000"},
                   kOnlyALineGem,
                   200,
                   Move{0, 7, -1, -1, 0}}));

TEST(GreedyBotTest, BreaksTiesWithItsOwnStream) {
    // The only dirty panel is at (4, 7), out of reach of both bottom lines, so the two swaps are
    // worth the same: three gems and no panel each.
    const BoardModel m = board({"00002000", "00000000", "00000000", "00000000", "00000000",
                                "00000000", "00000000", "00000000"},
                               kTwoLines);
    std::set<std::string> chosen;
    for (std::uint64_t seed = 1; seed <= 16; ++seed)
        chosen.insert(text(GreedyBot(seed).choose(m, 200)));
    // Comparing the whole set demands both swaps over the 16 seeds and rules out any third choice.
    EXPECT_EQ(chosen, (std::set<std::string>{text(kLeftLine), text(Move{7, 0, 7, 1, 0})}))
        << "not always the leftmost";
}

// A line gem in the row of a panel walled in by rocks against a column gem
// over two open panels: the planner goes for the walled-in one, which no
// plain line will ever clean; the greedy player for the two.
TEST(PlannerBotTest, GoesForThePanelOnlyASpecialGemReaches) {
    // The panel at (1, 7) has rocks at (0, 7), (2, 7) and (1, 6), so no three gems in a row can
    // cover it. The open panels are at (7, 3) and (7, 2).
    const Rows tiles = {"31300000", "03000000", "00000000", "00000000",
                        "00000001", "00000001", "00000000", "00000000"};
    // The H at (4, 7) sweeps the top row and reaches the walled-in panel; the V at (7, 0) sweeps
    // the last column and cleans both open ones.
    const Rows gems = {".0.2H401", "2.401234", "01234012", "34012340",
                       "12340123", "40123401", "23401234", "0123401V"};
    const BoardModel m = board(tiles, gems);
    PlannerBot planner(1);
    EXPECT_EQ(text(planner.choose(m, 200)), text(Move{4, 7, -1, -1, 0}));
    GreedyBot greedy(1);
    EXPECT_EQ(text(greedy.choose(m, 200)), text(Move{7, 0, -1, -1, 0}));
}

TEST(PlannerBotTest, WaitsOnceTheBoardIsClean) {
    PlannerBot planner(1);
    // The board does offer a line, so the empty answer is a choice to wait and not a lack of
    // moves.
    EXPECT_FALSE(planner.choose(board(kCleanTiles, kLineOnTheLeft), 200));
}

// The real layout of stage n without any gems: the checks made on it ask about the tiles alone.
BoardModel stage(int n) {
    Rows tiles{};
    const Rows gems = {"........", "........", "........", "........",
                       "........", "........", "........", "........"};
    for (std::size_t r = 0; r < 8; ++r)
        tiles[r] = stageLayout(n)[r];
    return BoardModel::fromRows(tiles, gems);
}

std::set<std::pair<int, int>> cellsOf(const std::array<bool, 64>& cells) {
    std::set<std::pair<int, int>> set;
    // The flags are stored column by column, k = 8 * i + j, so k = 30 is the cell (3, 6).
    for (int k = 0; k < 64; ++k)
        if (cells[static_cast<std::size_t>(k)])
            set.insert({k / 8, k % 8});
    return set;
}

TEST(PlannerBotTest, FindsPanelsNoLineReachesAndMoaiNoGemWakes) {
    EXPECT_EQ(cellsOf(PlannerBot::walledIn(stage(69))),
              (std::set<std::pair<int, int>>{{3, 3}, {3, 6}, {5, 5}, {6, 3}, {6, 6}}));
    // An open stage must give nothing, or a check that flagged too many cells could go unnoticed;
    // stage 2 does the same for the moai below.
    EXPECT_TRUE(cellsOf(PlannerBot::walledIn(stage(1))).empty());
    std::set<std::pair<int, int>> topRow;
    for (int i = 0; i < 8; ++i)
        topRow.insert({i, 7});
    EXPECT_EQ(cellsOf(PlannerBot::sealedIn(stage(66))), topRow)
        << "pre-moai over a row of rocks, between each other";
    EXPECT_TRUE(cellsOf(PlannerBot::sealedIn(stage(2))).empty()) << "moai among gems";
}

class BotGeneratorTest : public puyotest::BoardFixture {};

// Whatever they look at and choose, the bots leave the game's generator
// where it was: the game deals the same gems with any bot.
TEST_F(BotGeneratorTest, NoBotDrawsFromTheGamesGenerator) {
    runGameScene(5);
    frames(90);
    // The board has to be at rest before the players look at it, as a gem still moving takes no
    // swap.
    ASSERT_TRUE(settle());
    srand48(77);
    // The elements of a braced list are evaluated from left to right, so these are the first three
    // draws after the seed, in order.
    const long expected[] = {lrand48(), lrand48(), lrand48()};
    // Puts the generator back to the start of the same sequence. A single draw by any player in
    // the loop would shift it, and the comparison at the end would fail.
    srand48(77);
    int moves = 0;
    for (const auto name : Bot::kNames) {
        auto bot = Bot::create(name, 3);
        for (int k = 0; k < 4; ++k)
            moves += bot->chooseMove(*game, *board) ? 1 : 0;
    }
    // Players that gave up before looking for a move would leave the generator alone too, so at
    // least one has to choose something.
    EXPECT_GT(moves, 0) << "the board offers moves to choose from";
    for (const long e : expected)
        EXPECT_EQ(lrand48(), e);
}

} // namespace
