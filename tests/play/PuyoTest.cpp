/*
 * Drives single gems through falls, swaps, breaking and picture changes, and checks the state each
 * ends in. The motion tests make gems without a board and call tick() with a fixed step until a
 * flag or an exact position shows the end; a cap on the frames makes a gem that never arrives fail
 * instead of hanging. The picture tests place a gem on the fixture's board and step only the
 * director, reading the name of the displayed frame after each step. Table rows carry a reason
 * text that names the case in a failure.
 */
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "PuyoTestSupport.hpp"
#include "engine/Director.hpp"
#include "engine/SpriteFrame.hpp"
#include "play/Puyo.hpp"
#include "screen/Util.hpp"

namespace {

// The frame limits of the swap test hold for this step only and have to be worked out again if it
// changes.
constexpr float frameTime = 1.0f / 60.0f;

// A gem resting at (x, y) with the plain picture of colour 0.
std::unique_ptr<Puyo> restingAt(float x, float y) {
    auto gem = std::make_unique<Puyo>();
    gem->reset();
    gem->createSpriteWithType(0);
    gem->setPos(x, y);
    return gem;
}

// Heights are values of the gem's y: 137 is the bottom row and each cell adds 81, so the top row
// is 137 + 7 × 81 = 704.
struct FallRow {
    float from;
    float to;
    const char* reason;
};

// GoogleTest finds this overload through the namespace of FallRow, so the two must stay together;
// without it a failing row is printed as raw bytes.
void PrintTo(const FallRow& row, std::ostream* os) {
    *os << row.reason;
}

class PuyoFallTest : public testing::TestWithParam<FallRow> {};

TEST_P(PuyoFallTest, EndsWithOneBounceThenExactRest) {
    const FallRow& row = GetParam();
    Puyo gem;
    gem.reset();
    gem.createSpriteWithType(2);
    gem.setPos(100.0f, row.from);
    gem.moveTo(100.0f, row.to);
    EXPECT_TRUE(gem.needCheck);
    EXPECT_FALSE(gem.canSelect());

    int bounces = 0;
    int frames = 0;
    // The comparison is exact, so the loop ends early only when a tick puts y right on targetY. A
    // gem that merely comes close runs into the cap of 600 frames, which is 10 s.
    while (gem.y != gem.targetY && frames < 600) {
        // A bounce is counted where the flag goes from false to true, so a flag that stays set
        // over several ticks still counts once.
        const bool wasBounced = gem.bounced;
        gem.tick(frameTime);
        ++frames;
        EXPECT_EQ(gem.x, 100.0f) << "a fall never moves sideways";
        if (gem.bounced && !wasBounced) {
            ++bounces;
            // The recorded height is 60 above the contact, the picture 30.
            EXPECT_NEAR(gem.sprite->getPositionY(), gem.y - 30.0f, 1e-3f);
            // Taking the 60 off again gives the contact height, which must be at or below the
            // target: the gem may not bounce before it has reached its cell.
            EXPECT_LE(gem.y - 60.0f, row.to);
        }
    }
    EXPECT_EQ(bounces, 1);
    EXPECT_EQ(gem.y, row.to);
    EXPECT_EQ(gem.sprite->getPositionY(), row.to);
    EXPECT_FALSE(gem.bounced);
    EXPECT_TRUE(gem.falling) << "the landing tick still moved the gem";
    EXPECT_TRUE(gem.canSelect());
    // One more tick without movement is needed to clear falling, and it must not disturb the
    // resting height.
    gem.tick(frameTime);
    EXPECT_FALSE(gem.falling);
    EXPECT_EQ(gem.y, row.to);
}

// The longest start follows the spawn rule of setPosByIJ(40, 97): 97 + 15 × 81 + 40 = 1352. The
// shortest drop is a single unit and must still bounce once.
INSTANTIATE_TEST_SUITE_P(Distances, PuyoFallTest,
                         testing::Values(FallRow{138.0f, 137.0f, "less than one frame of travel"},
                                         FallRow{218.0f, 137.0f, "one cell"},
                                         FallRow{1352.0f, 137.0f,
                                                 "the longest: spawn row 15 of an odd column"},
                                         FallRow{704.0f, 137.0f, "the whole board"}));

struct SwapRow {
    float dx;
    float dy;
    const char* reason;
};

void PrintTo(const SwapRow& row, std::ostream* os) {
    *os << row.reason;
}

class PuyoSwapTest : public testing::TestWithParam<SwapRow> {};

TEST_P(PuyoSwapTest, ArrivesExactlyOnTheFrameItPassesTheTarget) {
    const SwapRow& row = GetParam();
    auto moverOwner = restingAt(300.0f, 300.0f);
    Puyo& mover = *moverOwner;
    mover.setIJ(3, 3);
    auto otherOwner = restingAt(300.0f + row.dx, 300.0f + row.dy);
    Puyo& other = *otherOwner;
    // The neighbour's cell follows from the sign of the offset: dx = -80 gives column 2, dy = 81
    // gives row 4, and a zero offset keeps 3.
    other.setIJ(row.dx != 0 ? (row.dx > 0 ? 4 : 2) : 3, row.dy != 0 ? (row.dy > 0 ? 4 : 2) : 3);

    mover.swapTo(other);
    EXPECT_EQ(mover.swapSpeed, Puyo::swapStartSpeed);
    EXPECT_FALSE(mover.canSelect());
    EXPECT_FALSE(mover.isSwapFinished());

    int frames = 0;
    while (!mover.swapFinished && frames < 120) {
        // The remaining way is taken before and after the tick and multiplied. With 20 left before
        // and 5 after the product is 100; an overshoot of 3 would give -60. The axis without
        // movement adds zero.
        const float beforeX = mover.swapX - mover.x;
        const float beforeY = mover.swapY - mover.y;
        mover.tick(frameTime);
        ++frames;
        // The arrival frame is left out, because the strict comparison needs some distance still
        // to go.
        if (mover.swapFinished)
            break;
        // Still travelling: the remaining distance kept its sign.
        EXPECT_GT((mover.swapX - mover.x) * beforeX + (mover.swapY - mover.y) * beforeY, 0.0f);
    }
    ASSERT_TRUE(mover.swapFinished);
    EXPECT_TRUE(mover.isSwapFinished());
    EXPECT_EQ(mover.x, other.x);
    EXPECT_EQ(mover.y, other.y);
    EXPECT_EQ(mover.i, other.i);
    EXPECT_EQ(mover.j, other.j);
    EXPECT_EQ(mover.swapSpeed, 0.0f);
    // 80 units at 100 u/s accelerating by 3000 u/s² take about 0.2 s.
    EXPECT_GE(frames, 10);
    // Solving 80 = 100t + 1500t² gives t = 0.2 s, which is 12 frames; the limits leave room for
    // the way a tick adds up speed and distance.
    EXPECT_LE(frames, 15);
}

INSTANTIATE_TEST_SUITE_P(Directions, PuyoSwapTest,
                         testing::Values(SwapRow{80.0f, 0.0f, "right"},
                                         SwapRow{-80.0f, 0.0f, "left"}, SwapRow{0.0f, 81.0f, "up"},
                                         SwapRow{0.0f, -81.0f, "down"}));

// With swapBack set, arriving clears the swap cell to -1 and leaves swapFinished false, so the end
// of the trip has to be read from swapI here.
TEST(PuyoTest, SwapBackEndsAtRestWithoutFinishing) {
    auto moverOwner = restingAt(300.0f, 300.0f);
    Puyo& mover = *moverOwner;
    auto homeOwner = restingAt(380.0f, 300.0f);
    Puyo& home = *homeOwner;
    home.setIJ(4, 3);
    mover.swapTo(home);
    mover.swapBack = true;
    for (int n = 0; n < 60 && mover.swapI != -1; ++n)
        mover.tick(frameTime);
    EXPECT_EQ(mover.swapI, -1);
    EXPECT_FALSE(mover.swapBack);
    EXPECT_FALSE(mover.swapFinished);
    EXPECT_FALSE(mover.isSwapFinished());
    EXPECT_TRUE(mover.canSelect());
    EXPECT_EQ(mover.x, 380.0f);
}

// combine() starts the timer but leaves the gem countable, so crossing lines found in the same
// frame can share it. The next tick sets breakingStarted, and from then on canCombine() refuses.
TEST(PuyoTest, BrokenGemCombinesOnlyInItsOwnFrame) {
    auto gemOwner = restingAt(100.0f, 137.0f);
    Puyo& gem = *gemOwner;
    ASSERT_TRUE(gem.canSelect());
    gem.combine();
    EXPECT_EQ(gem.breakTimer, Puyo::breakSeconds);
    EXPECT_FALSE(gem.needCheck);
    EXPECT_FALSE(gem.canSelect());
    EXPECT_TRUE(gem.canCombine()) << "lines of this frame still count it";
    EXPECT_FALSE(gem.tick(frameTime));
    EXPECT_TRUE(gem.breakingStarted);
    EXPECT_FALSE(gem.canCombine());
}

TEST(PuyoTest, BreakingLastsSevenTenthsWhateverItsPicture) {
    // The code 'p' matches none of the branches below and so leaves the gem plain.
    for (const char code : {'p', 'M', 'T', 'H', 'V'}) {
        SCOPED_TRACE(std::string("kind ") + code);
        auto gemOwner = restingAt(100.0f, 137.0f);
        Puyo& gem = *gemOwner;
        if (code == 'M')
            gem.addMultiApple();
        if (code == 'T')
            gem.addTimeItem();
        if (code == 'H')
            gem.addHorizontalLineItem();
        if (code == 'V')
            gem.addVerticalLineItem();
        gem.combine();
        float elapsed = 0.0f;
        bool removed = false;
        // A true result from tick() means that the breaking is over; the 2 s limit stops a gem
        // that never reports it.
        while (!removed && elapsed < 2.0f) {
            removed = gem.tick(frameTime);
            elapsed += frameTime;
        }
        EXPECT_TRUE(removed);
        // At 1/60 s a frame, 42 frames make 0.70 s and 43 make about 0.717 s, and both pass; 41 or
        // 44 frames would fall outside.
        EXPECT_GT(elapsed, 0.69f);
        EXPECT_LT(elapsed, 0.72f);
        EXPECT_EQ(gem.sprite, nullptr);
        EXPECT_EQ(gem.idleAction, nullptr);
    }
}

TEST(PuyoTest, SpecialGemKeepsColourCellAndPosition) {
    auto gemOwner = restingAt(180.0f, 218.0f);
    Puyo& gem = *gemOwner;
    gem.createSpriteWithType(4);
    gem.setIJ(1, 1);
    gem.addVerticalLineItem();
    EXPECT_EQ(gem.specialKind, Puyo::kindVertical);
    EXPECT_EQ(gem.type, 4);
    EXPECT_EQ(gem.i, 1);
    EXPECT_EQ(gem.x, 180.0f);
    EXPECT_TRUE(gem.canSelect());
    EXPECT_EQ(gem.sprite->getChildrenCount(), 1u) << "the plain picture was replaced";
}

TEST(PuyoTest, BanishedGemAboveTheBoardWaitsAtTheScoreBar) {
    // The waiting place checked below, (310, 920), lies 10 to the left of this centre and 440
    // above it.
    Util::POINT_CENTER = {320.0f, 480.0f};
    auto highOwner = restingAt(100.0f, 1200.0f);
    Puyo& high = *highOwner;
    high.moveTo(100.0f, 137.0f);
    high.addBanishShin();
    high.combine();
    high.tick(frameTime);
    EXPECT_EQ(high.x, 310.0f);
    EXPECT_EQ(high.y, 920.0f);

    auto lowOwner = restingAt(100.0f, 600.0f);
    Puyo& low = *lowOwner;
    // The target is far below, so an unchanged y after the tick shows that banishing stopped the
    // fall. At 600 the gem also stays where it is, unlike the one at 1200.
    low.moveTo(100.0f, 137.0f);
    low.addBanishShin();
    low.combine();
    low.tick(frameTime);
    EXPECT_EQ(low.y, 600.0f) << "a banished gem no longer falls";

    auto specialOwner = restingAt(100.0f, 600.0f);
    Puyo& special = *specialOwner;
    special.addTimeItem();
    // Special gems ignore the call, so the flag stays false.
    special.addBanishShin();
    EXPECT_FALSE(special.banished);
}

// For row 8 an even column gives 97 + 8 × 81 = 745, and an odd one lies 40 higher at 785.
TEST(PuyoTest, SpawnPositionShiftsOddColumnsUp) {
    Puyo even;
    even.setIJ(2, 8);
    even.setPosByIJ(40, 97);
    EXPECT_EQ(even.x, 200.0f);
    EXPECT_EQ(even.y, 97.0f + 81.0f * 8);
    Puyo odd;
    odd.setIJ(3, 8);
    odd.setPosByIJ(40, 97);
    EXPECT_EQ(odd.y, 97.0f + 81.0f * 8 + 40.0f);
}

TEST(PuyoTest, ColourNames) {
    const char* expected[] = {"h", "m", "o", "r", "re", "u", "pants"};
    for (int c = 0; c < 7; ++c)
        EXPECT_STREQ(Puyo::getImageStr(c), expected[c]);
    // Colours outside 0 to 6 give a null pointer, so a caller has to check before using the name
    // as text.
    EXPECT_EQ(Puyo::getImageStr(-1), nullptr);
    EXPECT_EQ(Puyo::getImageStr(7), nullptr);
}

// --- pictures ------------------------------------------------------------------

// The frame names "<low>" for the numbers below 10 and "<high>" above, with
// the colour or line name as the first argument.
std::vector<std::string> frameNames(const char* low, const char* high, const char* name, int first,
                                    int last) {
    std::vector<std::string> names;
    char buffer[64];
    for (int n = first; n <= last; ++n) {
        // Both patterns must take a string and then an int, in that order, as the compiler may not
        // be able to check a format passed in as a pointer.
        std::snprintf(buffer, sizeof buffer, n < 10 ? low : high, name, n);
        names.emplace_back(buffer);
    }
    return names;
}

struct PictureRow {
    const char* reason;
    char gem; // as placed on the board: '4' plain colour 4 ("re"), 'M' 'T' 'H' 'V'
    bool breaking;
    std::string shownFirst;
    std::vector<std::string> frames;
    float delay;
    bool loops;
};

void PrintTo(const PictureRow& row, std::ostream* os) {
    *os << row.reason;
}

// BoardFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PuyoPictureTest : public puyotest::BoardFixture,
                        public testing::WithParamInterface<PictureRow> {};

TEST_P(PuyoPictureTest, PlaysItsFramesInOrder) {
    const PictureRow& row = GetParam();
    Puyo& gem = *place(3, 3, row.gem);
    // Special gems are expected to animate as soon as they are placed, while a plain one needs its
    // sparkle started by hand.
    if (row.breaking)
        gem.createBreakingAnimation();
    else if (row.gem == '4')
        gem.playNormalAnimation();
    ASSERT_NE(gem.gemSprite, nullptr);
    EXPECT_EQ(gem.gemSprite->getDisplayFrame()->getName(), row.shownFirst);
    EXPECT_EQ(gem.sprite->getChildrenCount(), 1u);

    // The frames the picture shows, each with the number of frames it stayed.
    std::vector<std::string> shown;
    std::vector<int> stayed;
    for (int n = 0; n < 180; ++n) {
        // The board is not updated here, so the gem's own break timer stands still. Otherwise a
        // gem would be gone after 0.7 s, before a line animation of 12 × 0.1 s had shown all its
        // frames.
        engine::Director::getInstance()->mainLoop(puyotest::frameTime);
        const std::string name = gem.gemSprite->getDisplayFrame()->getName();
        if (shown.empty() || shown.back() != name) {
            shown.push_back(name);
            stayed.push_back(0);
        }
        ++stayed.back();
    }
    // The picture it was made from may stay up until the animation's first step.
    if (shown.size() > 1 && shown.front() == row.shownFirst &&
        row.frames.front() != row.shownFirst) {
        // This applies to plain breaking: the picture shows 01, then 00, 01 and so on, and only
        // the leading 01 has to go.
        shown.erase(shown.begin());
        stayed.erase(stayed.begin());
    }
    std::vector<std::string> expected = row.frames;
    if (row.loops) {
        // Seeing the first frame again after the last proves the loop, so 7 frames become 8
        // expected entries. A picture that plays once must match in full, with nothing after its
        // last frame.
        expected.push_back(row.frames.front());
        // Without this check, resize() could lengthen a list that is too short with empty names.
        ASSERT_GE(shown.size(), expected.size());
        shown.resize(expected.size());
    }
    EXPECT_EQ(shown, expected);
    // The first and last entries are skipped, since their stay depends on when the animation
    // starts and when watching stops. For 0.15 s, 9 frames are due and 8 to 10 pass.
    for (std::size_t k = 1; k + 1 < expected.size() && k < stayed.size(); ++k)
        EXPECT_NEAR(stayed[k] * puyotest::frameTime, row.delay, puyotest::frameTime * 1.01f)
            << shown[k];
}

// The zero is part of the text, so these patterns give two digits only below 10. The jewel rows
// end at 7 and therefore pass this one for both ranges.
const char* const plainLow = "jewel_%s_0%d.png";
const char* const bubbleLow = "obj_bubble_%s_0%d.png";
const char* const bubbleHigh = "obj_bubble_%s_%d.png";
const char* const lineLow = "obj_bubble_right_%s_0%d.png";
const char* const lineHigh = "obj_bubble_right_%s_%d.png";

INSTANTIATE_TEST_SUITE_P(
    Pictures, PuyoPictureTest,
    testing::Values(PictureRow{"idle sparkle, once", '4', false, "jewel_re_01.png",
                               frameNames(plainLow, plainLow, "re", 1, 7), 0.15f, false},
                    PictureRow{"multi gem, forever", 'M', false, "jewel_pants_01.png",
                               frameNames(plainLow, plainLow, "pants", 1, 7), 0.1f, true},
                    PictureRow{"horizontal-line gem", 'H', false, "jewel_right_s_01.png",
                               frameNames(plainLow, plainLow, "right_s", 1, 7), 0.1f, true},
                    PictureRow{"vertical-line gem", 'V', false, "jewel_right_l_01.png",
                               frameNames(plainLow, plainLow, "right_l", 1, 7), 0.1f, true},
                    PictureRow{"time gem", 'T', false, "jewel_time_01.png",
                               frameNames(plainLow, plainLow, "time", 1, 4), 0.1f, true},
                    PictureRow{"plain breaking starts from frame 0 but is made from 1", '4', true,
                               "obj_bubble_re_01.png",
                               frameNames(bubbleLow, bubbleHigh, "re", 0, 11), 0.05f, false},
                    PictureRow{"multi breaking", 'M', true, "obj_bubble_pants_01.png",
                               frameNames(bubbleLow, bubbleHigh, "pants", 1, 8), 0.1f, false},
                    PictureRow{"time breaking", 'T', true, "obj_bubble_time_01.png",
                               frameNames(bubbleLow, bubbleHigh, "time", 1, 7), 0.1f, false},
                    PictureRow{"horizontal-line breaking", 'H', true, "obj_bubble_right_s_01.png",
                               frameNames(lineLow, lineHigh, "s", 1, 12), 0.1f, false},
                    PictureRow{"vertical-line breaking", 'V', true, "obj_bubble_right_l_01.png",
                               frameNames(lineLow, lineHigh, "l", 1, 12), 0.1f, false}));

} // namespace
