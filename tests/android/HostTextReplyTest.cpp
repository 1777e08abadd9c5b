// The host's reply to a text: only a reply whose sizes are whole and agree
// with what it holds is read, and its ARGB ints become straight RGBA.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "android/HostTextReply.hpp"

namespace {

// One reply and what must come of it. A reply is the width, the height, then one int for each
// pixel, row.reply.size() being the only measure of how many pixels came.
struct Row {
    const char* reason;
    std::vector<std::int32_t> reply;
    int width, height;   // 0 × 0: nothing read
    const char* whyPart; // what the refusal names; empty: no fault
};

// The last rows also fix the order of the checks: 4097 x 1 and 4096 x 4096 come without pixels,
// yet the refusal must name the limit and not the pixel count. 4096 x 4096 is 16777216 pixels,
// twice the 8388608 allowed, though each side is within bounds.
TEST(HostTextReplyTest, OnlyRepliesThatAgreeWithThemselvesAreRead) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::vector<Row> rows = {
        {"a picture of 2 x 1", {2, 1, -1, 0x11223344}, 2, 1, ""},
        {"the longest side allowed",
         [] {
             // Two ints for the sizes and 4096 for the pixels of a single row.
             std::vector<std::int32_t> r(2 + 4096, 0);
             r[0] = 4096;
             r[1] = 1;
             return r;
         }(),
         4096, 1, ""},
        {"nothing to draw", {0, 0}, 0, 0, ""},
        {"no ints at all", {}, 0, 0, "no size"},
        {"a width alone", {3}, 0, 0, "no size"},
        {"fewer pixels than the sizes need", {2, 2, 1, 2, 3}, 0, 0, "with 3 pixels"},
        {"more pixels than the sizes need", {1, 1, 1, 2}, 0, 0, "with 2 pixels"},
        {"0 x 0 with pixels after it", {0, 0, 7}, 0, 0, "0 x 0"},
        {"a negative width", {-1, 5, 0, 0, 0, 0, 0}, 0, 0, "-1 x 5"},
        {"a zero height", {4, 0, 0, 0, 0, 0}, 0, 0, "4 x 0"},
        {"one past the longest side", {4097, 1}, 0, 0, "at most 4096"},
        {"sizes whose product overflows 32 bits", {kMax, kMax, 0}, 0, 0, "at most 4096"},
        {"sides within, pixels over", {4096, 4096}, 0, 0, "over 8388608 pixels"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Filled beforehand, so that a reply without fault passes only if parse() empties it.
        std::string why = "stale";
        const auto pixels = HostTextReply::parse(row.reply.data(), row.reply.size(), why);
        EXPECT_EQ(pixels.width, row.width);
        EXPECT_EQ(pixels.height, row.height);
        // For a refused reply this is 0 bytes, so no half-read pixels may be left behind.
        EXPECT_EQ(pixels.rgba.size(), static_cast<std::size_t>(row.width) * row.height * 4);
        if (*row.whyPart == '\0')
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(row.whyPart), std::string::npos) << why;
    }
}

TEST(HostTextReplyTest, ArgbBecomesStraightRgba) {
    // 0x80FF4020 is alpha 80, red FF, green 40, blue 20, and must come out as FF 40 20 80. Red
    // stays FF beside an alpha of 80, which shows that colours are not multiplied by alpha.
    const std::vector<std::int32_t> reply = {2, 1, static_cast<std::int32_t>(0x80FF4020u),
                                             0x01020304};
    std::string why;
    const auto pixels = HostTextReply::parse(reply.data(), reply.size(), why);
    EXPECT_EQ(pixels.rgba,
              (std::vector<std::uint8_t>{0xFF, 0x40, 0x20, 0x80, 0x02, 0x03, 0x04, 0x01}));
}

} // namespace
