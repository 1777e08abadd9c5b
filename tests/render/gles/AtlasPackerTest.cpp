// The shelves of an atlas page: rectangles stay inside the page with their
// gap, never overlap, and a full page says so.
#include <gtest/gtest.h>

#include <vector>

#include "render/gles/AtlasPacker.hpp"

namespace {

using render::AtlasPacker;

// Serves as a wanted size, with x and y left at 0, and as a finished placement.
struct Box {
    int x, y, w, h;
};

// Widens both boxes by the gap, so neighbours need twice the gap between them. With a gap of 1, a
// box at 1 that is 80 wide ends at 81, and the next may start at 83 but not at 82.
bool overlap(const Box& a, const Box& b, int gap) {
    return a.x - gap < b.x + b.w + gap && b.x - gap < a.x + a.w + gap &&
           a.y - gap < b.y + b.h + gap && b.y - gap < a.y + a.h + gap;
}

TEST(AtlasPackerTest, PlacesWithoutOverlapInsideThePageUntilFull) {
    constexpr int kGap = 1;
    AtlasPacker packer(256, 256, kGap);
    std::vector<Box> placed;
    // The game's mix: gems, tiles, digit rows and a few wide buttons.
    const Box sizes[] = {{0, 0, 80, 80},  {0, 0, 80, 81}, {0, 0, 18, 22},
                         {0, 0, 150, 60}, {0, 0, 70, 70}, {0, 0, 288, 22}};
    // A refusal doesn't end the run: small boxes may still fit where a large one no longer does.
    // One round covers 33512 units of area and the page has 65536, so two full rounds can't fit.
    for (int round = 0; round < 50; ++round)
        for (const Box& size : sizes) {
            const auto place = packer.allocate(size.w, size.h);
            if (!place)
                continue;
            const Box box{place->x, place->y, size.w, size.h};
            EXPECT_GE(box.x, kGap);
            EXPECT_GE(box.y, kGap);
            EXPECT_LE(box.x + box.w + kGap, 256);
            EXPECT_LE(box.y + box.h + kGap, 256);
            for (const Box& other : placed)
                ASSERT_FALSE(overlap(box, other, kGap))
                    << box.x << "," << box.y << " " << box.w << "x" << box.h;
            placed.push_back(box);
        }
    EXPECT_GT(placed.size(), 6u) << "the page takes several of each";
    EXPECT_FALSE(packer.allocate(80, 80)) << "a full page takes no more";
}

struct RefusalCase {
    const char* reason;
    int w, h;
};

class AtlasPackerRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(AtlasPackerRefusalTest, RefusesWhatCannotFit) {
    // Each case gets an empty page, so a refusal is due to the size alone: 64 + 2 and 63 + 2 both
    // exceed 64.
    AtlasPacker packer(64, 64, 1);
    EXPECT_FALSE(packer.allocate(GetParam().w, GetParam().h)) << GetParam().reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, AtlasPackerRefusalTest,
                         ::testing::Values(RefusalCase{"the page's width, leaving no gap", 64, 8},
                                           RefusalCase{"one past the height with its gaps", 8, 63},
                                           RefusalCase{"empty", 0, 8},
                                           RefusalCase{"negative", 8, -1}));

TEST(AtlasPackerTest, TheLargestThatFitsIsThePageLessItsGaps) {
    AtlasPacker packer(64, 64, 1);
    // 62 plus a gap of 1 on each side is exactly 64, which leaves no room even for 1 × 1.
    const auto place = packer.allocate(62, 62);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->x, 1);
    EXPECT_EQ(place->y, 1);
    EXPECT_FALSE(packer.allocate(1, 1));
}

} // namespace
