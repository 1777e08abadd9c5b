/*
 * Loads sprite sheets through SpriteFrameCache and checks the frames they give, the frames refused
 * and the lines logged. Each sheet is a plist text with a PNG beside it, written into the
 * fixture's scratch resource root and then loaded by its relative name. The picture's size matters
 * as much as the text, since a frame must lie inside its picture to be kept. Tests that count log
 * lines create their LogCapture before the calls they watch.
 */
#include <gtest/gtest.h>

#include <string>

#include "SheetTestSupport.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "tests/support/CommaLocale.hpp"
#include "tests/support/LogCapture.hpp"

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;

// TexturePacker's older keys, with the texture named in the metadata.
const char* const kFrameStyleSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>frames</key>
  <dict>
    <key>gem_r.png</key>
    <dict>
      <key>frame</key><string>{{2,3},{80,81}}</string>
      <key>offset</key><string>{1,-2}</string>
      <key>rotated</key><true/>
      <key>sourceSize</key><string>{84,85}</string>
    </dict>
    <key>gem_h.png</key>
    <dict>
      <key>frame</key><string>{{84, 3}, {40, 41}}</string>
      <key>offset</key><string>{0,0}</string>
      <key>rotated</key><false/>
      <key>sourceSize</key><string>{40,41}</string>
    </dict>
    <key>broken.png</key>
    <dict>
      <key>frame</key><string>not a rect</string>
    </dict>
  </dict>
  <key>metadata</key>
  <dict>
    <key>format</key><integer>2</integer>
    <key>textureFileName</key><string>gems.png</string>
  </dict>
</dict>
</plist>
)";

// The newer keys; no metadata, so the texture is the plist's name with ".png".
const char* const kTextureRectStyleSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>frames</key>
  <dict>
    <key>boss_01.png</key>
    <dict>
      <key>aliases</key><array/>
      <key>spriteOffset</key><string>{-3,4}</string>
      <key>spriteSize</key><string>{50,60}</string>
      <key>spriteSourceSize</key><string>{56,70}</string>
      <key>textureRect</key><string>{{10,20},{50,60}}</string>
      <key>textureRotated</key><false/>
    </dict>
  </dict>
</dict>
</plist>
)";

// Two sheets lie on disk when a test starts, but neither is loaded, so each test adds the ones it
// needs.
class SpriteFrameCacheTest : public sheettest::ResourceFixture {
protected:
    void SetUp() override {
        ResourceFixture::SetUp();
        write("3.game/gems.plist", kFrameStyleSheet);
        // Large enough for both frames: the rotated gem_r.png takes 81 by 80 pixels from (2,3), up
        // to (83,83), and gem_h.png ends at (124,44). With a smaller picture they would be
        // refused.
        write("3.game/gems.png", sheettest::pngOfSize(256, 128));
        write("2.map/boss.plist", kTextureRectStyleSheet);
        write("2.map/boss.png", sheettest::pngOfSize(64, 128));
    }
    engine::SpriteFrameCache& cache() { return *engine::SpriteFrameCache::getInstance(); }
};

TEST_F(SpriteFrameCacheTest, ReadsBothKeyStyles) {
    testsupport::LogCapture log;
    cache().addSpriteFramesWithFile("3.game/gems.plist");
    cache().addSpriteFramesWithFile("2.map/boss.plist");
    struct Row {
        const char* name;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size original;
        const char* texture;
        Size textureSize;
    };
    // A rotated frame keeps the size as written, 80 by 81, and does not swap it. Texture names
    // carry the plist's folder: "gems.png" from the metadata becomes "3.game/gems.png", and the
    // sheet without metadata gets "2.map/boss.png" from its own name.
    const Row rows[] = {
        {"gem_r.png", {2, 3, 80, 81}, true, {1, -2}, {84, 85}, "3.game/gems.png", {256, 128}},
        {"gem_h.png", {84, 3, 40, 41}, false, {0, 0}, {40, 41}, "3.game/gems.png", {256, 128}},
        {"boss_01.png", {10, 20, 50, 60}, false, {-3, 4}, {56, 70}, "2.map/boss.png", {64, 128}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must stop the test here, since getSpriteFrameByName answers an unknown name with a
        // placeholder and the checks below would then run on that.
        ASSERT_TRUE(cache().hasSpriteFrame(row.name));
        const auto frame = cache().getSpriteFrameByName(row.name);
        EXPECT_EQ(frame->getRect().origin, row.rect.origin);
        EXPECT_EQ(frame->getRect().size, row.rect.size);
        EXPECT_EQ(frame->isRotated(), row.rotated);
        EXPECT_EQ(frame->getOffset(), row.offset);
        EXPECT_EQ(frame->getOriginalSize(), row.original);
        EXPECT_EQ(frame->getTexture()->getName(), row.texture);
        EXPECT_EQ(frame->getTexture()->getContentSize(), row.textureSize);
        EXPECT_FALSE(frame->isPlaceholder());
    }
    // The frame without a readable rect is skipped, with one line for the sheet.
    EXPECT_FALSE(cache().hasSpriteFrame("broken.png"));
    EXPECT_EQ(log.count("3.game/gems.plist"), 1);
    // The total is 1 as well, so the second sheet loaded without a line.
    EXPECT_EQ(log.lines().size(), 1u);
}

// Frame numbers a renderer cannot draw from (not finite, a negative size, a
// rectangle outside its 64 x 32 picture) refuse that frame, with one line
// naming it; the other frames of the sheet stay.
TEST_F(SpriteFrameCacheTest, FramesThatCannotBeDrawnAreRefused) {
    struct Row {
        const char* name;
        const char* dict; // the frame's <dict> content
        bool kept;
    };
    // The edges are inclusive. In the 64 x 32 picture, 61 + 4 = 65 is too wide and 29 + 4 = 33 too
    // tall, while 60 + 4 = 64 and 28 + 4 = 32 just fit, as does 0.5 + 31.5 = 32. Rotated frames
    // are measured with their sides swapped: {40,20} takes 20 by 40 and is too tall, {32,64} takes
    // 64 by 32 and fills the picture.
    const Row rows[] = {
        {"nan_width.png",
         "<key>x</key><real>0</real><key>y</key><real>0</real>"
         "<key>width</key><real>nan</real><key>height</key><real>4</real>",
         false},
        {"inf_x.png", "<key>frame</key><string>{{-inf,0},{4,4}}</string>", false},
        {"nan_offset.png",
         "<key>frame</key><string>{{0,0},{4,4}}</string>"
         "<key>offset</key><string>{-nan,0}</string>",
         false},
        {"negative_height.png", "<key>frame</key><string>{{0,8},{4,-4}}</string>", false},
        {"negative_x.png", "<key>frame</key><string>{{-1,0},{4,4}}</string>", false},
        {"past_the_right.png", "<key>frame</key><string>{{61,0},{4,4}}</string>", false},
        {"past_the_bottom.png", "<key>frame</key><string>{{0,29},{4,4}}</string>", false},
        {"turned_too_tall.png",
         "<key>frame</key><string>{{0,0},{40,20}}</string><key>rotated</key><true/>", false},
        {"whole_picture.png", "<key>frame</key><string>{{0,0},{64,32}}</string>", true},
        {"at_the_corner.png", "<key>frame</key><string>{{60,28},{4,4}}</string>", true},
        {"a_point_first.png", "<key>frame</key><string>{{0,.5},{4,31.5}}</string>", true},
        {"rotated_inside.png",
         "<key>frame</key><string>{{0,0},{32,64}}</string><key>rotated</key><true/>", true},
    };
    // All rows go into one sheet, so a refusal that spilled over to other frames would show up in
    // the rows to be kept.
    std::string sheet = "<plist><dict><key>frames</key><dict>";
    for (const Row& row : rows) {
        sheet += std::string("<key>") + row.name + "</key><dict>" + row.dict + "</dict>";
    }
    sheet += "</dict></dict></plist>";
    write("odd.plist", sheet);
    // The sheet has no metadata, so its picture has to bear the plist's name.
    write("odd.png", sheettest::pngOfSize(64, 32));
    testsupport::LogCapture log;
    cache().addSpriteFramesWithFile("odd.plist");
    int refused = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cache().hasSpriteFrame(row.name), row.kept);
        EXPECT_EQ(log.count(row.name), row.kept ? 0 : 1);
        refused += row.kept ? 0 : 1;
    }
    EXPECT_EQ(log.count("refused"), refused);
    // Eight of the twelve rows are refused. Equal totals mean one line for each of them and
    // nothing else logged, neither for a kept frame nor for the sheet as a whole.
    EXPECT_EQ(log.lines().size(), static_cast<std::size_t>(refused));
}

// Fractions in both the braced texts and the oldest style's plain numbers:
// under a locale with a decimal comma, strtof once stopped at every point.
const char* const kFractionSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>frames</key>
  <dict>
    <key>half.png</key>
    <dict>
      <key>frame</key><string>{{2.5,3},{80,81.25}}</string>
      <key>offset</key><string>{0.5,-1.5}</string>
      <key>sourceSize</key><string>{84,85}</string>
    </dict>
    <key>plain.png</key>
    <dict>
      <key>x</key><real>1.5</real><key>y</key><real>2</real>
      <key>width</key><real>10.25</real><key>height</key><real>11</real>
      <key>offsetX</key><real>-0.5</real><key>offsetY</key><real>0</real>
      <key>originalWidth</key><real>12.5</real><key>originalHeight</key><real>13</real>
    </dict>
  </dict>
</dict>
</plist>
)";

TEST_F(SpriteFrameCacheTest, ReadsFractionsTheSameUnderACommaLocale) {
    write("fractions.plist", kFractionSheet);
    // Room for the larger frame, which reaches 82.5 across and 84.25 down.
    write("fractions.png", sheettest::pngOfSize(128, 128));
    // Has to be alive during the load below, because that is when the numbers are read.
    const testsupport::CommaLocale comma;
    if (!comma.isSet())
        GTEST_SKIP() << testsupport::CommaLocale::missing();
    cache().addSpriteFramesWithFile("fractions.plist");
    ASSERT_TRUE(cache().hasSpriteFrame("half.png"));
    const auto half = cache().getSpriteFrameByName("half.png");
    // Every fraction here is a multiple of a quarter and so exact in a float, which allows plain
    // equality. A reader that stopped at the point would give 2 for 2.5 and 10 for 10.25.
    EXPECT_EQ(half->getRect().origin, Vec2(2.5f, 3));
    EXPECT_EQ(half->getRect().size, Size(80, 81.25f));
    EXPECT_EQ(half->getOffset(), Vec2(0.5f, -1.5f));
    ASSERT_TRUE(cache().hasSpriteFrame("plain.png"));
    const auto plain = cache().getSpriteFrameByName("plain.png");
    EXPECT_EQ(plain->getRect().origin, Vec2(1.5f, 2));
    EXPECT_EQ(plain->getRect().size, Size(10.25f, 11));
    EXPECT_EQ(plain->getOffset(), Vec2(-0.5f, 0));
    EXPECT_EQ(plain->getOriginalSize(), Size(12.5f, 13));
}

TEST_F(SpriteFrameCacheTest, SpriteFromAFrameTakesItsOriginalSize) {
    cache().addSpriteFramesWithFile("3.game/gems.plist");
    const auto sprite = engine::Sprite::createWithSpriteFrameName("gem_r.png");
    // The sheet gives gem_r.png a frame of 80 by 81 and a sourceSize of 84 by 85; the sprite takes
    // the second, so the trimmed border still counts in its size.
    EXPECT_EQ(sprite->getContentSize(), Size(84, 85));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
}

TEST_F(SpriteFrameCacheTest, MissingFrameGivesAPlaceholderLoggedOnce) {
    testsupport::LogCapture log;
    // The cache is handed a pointer to a fixture member, which lives longer than the test body.
    // This provider knows a size for "known_frame.png" only.
    engine::TextureCache::getInstance()->setPlaceholderProvider(&m_placeholders);
    const auto known = cache().getSpriteFrameByName("known_frame.png");
    ASSERT_TRUE(known);
    EXPECT_TRUE(known->isPlaceholder());
    EXPECT_EQ(known->getOriginalSize(), Size(80, 81));
    EXPECT_EQ(known->getTexture()->getName(), "known_frame.png");
    const auto unknown = cache().getSpriteFrameByName("nobody.png");
    ASSERT_TRUE(unknown);
    // The provider has no size for this name. The result is still a frame, not null, but an empty
    // one.
    EXPECT_EQ(unknown->getOriginalSize(), Size(0, 0));
    // Asked a second time only to show that the log stays at one line for the name.
    cache().getSpriteFrameByName("nobody.png");
    EXPECT_EQ(log.count("nobody.png"), 1);
    // Handing out a placeholder does not enter it as a frame, so hasSpriteFrame still tells real
    // frames from missing ones.
    EXPECT_FALSE(cache().hasSpriteFrame("nobody.png"));
}

TEST_F(SpriteFrameCacheTest, MissingOrUnreadableSheetLogsOnceAndAddsNothing) {
    // Breaks off inside a string, at the place where the dictionary of frames belongs.
    write("bad.plist", "<plist><dict><key>frames</key><string>oops");
    testsupport::LogCapture log;
    // The second round asks for the same two sheets again and must add no lines.
    for (int i = 0; i < 2; ++i) {
        cache().addSpriteFramesWithFile("absent.plist");
        cache().addSpriteFramesWithFile("bad.plist");
    }
    EXPECT_EQ(log.count("absent.plist"), 1);
    EXPECT_EQ(log.count("bad.plist"), 1);
    EXPECT_FALSE(cache().hasSpriteFrame("oops"));
}

TEST_F(SpriteFrameCacheTest, RemovingUnusedFramesKeepsHeldOnesAndSheetsReload) {
    cache().addSpriteFramesWithFile("3.game/gems.plist");
    // This reference is what saves gem_h.png below. Nothing outside the cache holds gem_r.png, so
    // that one is removed.
    const auto held = cache().getSpriteFrameByName("gem_h.png");
    cache().removeUnusedSpriteFrames();
    EXPECT_TRUE(cache().hasSpriteFrame("gem_h.png"));
    EXPECT_FALSE(cache().hasSpriteFrame("gem_r.png"));
    // The sheet lost a frame, so asking for it again brings it back.
    cache().addSpriteFramesWithFile("3.game/gems.plist");
    EXPECT_TRUE(cache().hasSpriteFrame("gem_r.png"));
    // Loading again fills in only what was lost: gem_h.png is still the very object held here, so
    // its holders and later callers share one frame.
    EXPECT_EQ(cache().getSpriteFrameByName("gem_h.png"), held);
}

} // namespace
