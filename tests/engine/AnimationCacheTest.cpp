// Kept animations hold frames of the sprite frame cache: they must never keep
// a frame alive past a purge, nor a placeholder past the frame's arrival.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SheetTestSupport.hpp"
#include "engine/Animation.hpp"
#include "engine/AnimationCache.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"

namespace {

// Two frames of 40 × 41 side by side, at x = 0 and x = 40. Together they cover the 80 × 41 picture
// that SetUp writes next to the sheet.
const char* const kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
  <key>frames</key>
  <dict>
    <key>spin_01.png</key>
    <dict><key>frame</key><string>{{0,0},{40,41}}</string></dict>
    <key>spin_02.png</key>
    <dict><key>frame</key><string>{{40,0},{40,41}}</string></dict>
  </dict>
</dict>
</plist>
)";

class AnimationCacheTest : public sheettest::ResourceFixture {
protected:
    void SetUp() override {
        ResourceFixture::SetUp();
        write("fx/spin.plist", kSheet);
        write("fx/spin.png", sheettest::pngOfSize(80, 41));
        // The cache is a single shared instance that outlives the fixture, so an animation kept by
        // another test would upset the counts below.
        animations().removeAllAnimations();
    }
    void TearDown() override {
        // Emptied before the base tears down, so that no kept animation still holds frames at that
        // point.
        animations().removeAllAnimations();
        ResourceFixture::TearDown();
    }
    static engine::AnimationCache& animations() { return *engine::AnimationCache::getInstance(); }
    static engine::SpriteFrameCache& frames() { return *engine::SpriteFrameCache::getInstance(); }

    // The spin animation, kept under its name.
    static engine::RefPtr<engine::Animation> keepSpin() {
        // Works with the sheet loaded or not: a name that is not known yet gives a placeholder
        // frame. Callers that ignore the result leave the cache as the only holder of the
        // animation.
        auto spin = engine::Animation::createWithFrameNames({"spin_01.png", "spin_02.png"}, 0.1f);
        animations().addAnimation(spin, "spin");
        return spin;
    }
};

TEST_F(AnimationCacheTest, KeepsAnAnimationUntilTheFramesChange) {
    frames().addSpriteFramesWithFile("fx/spin.plist");
    const auto spin = keepSpin();
    EXPECT_EQ(animations().getAnimation("spin"), spin);
    EXPECT_EQ(animations().getAnimation("other"), nullptr);
}

TEST_F(AnimationCacheTest, AFrameHeldOnlyByAKeptAnimationIsPurged) {
    frames().addSpriteFramesWithFile("fx/spin.plist");
    // The result is dropped on purpose: a reference held here would be a real use of the frames,
    // and the purge could not be tested.
    keepSpin();
    frames().removeUnusedSpriteFrames();
    EXPECT_FALSE(frames().hasSpriteFrame("spin_01.png"));
    EXPECT_EQ(animations().getAnimationCount(), 0u);
}

TEST_F(AnimationCacheTest, ASheetArrivingReplacesKeptPlaceholders) {
    keepSpin(); // the sheet is not loaded yet: placeholders of 0 × 0
    frames().addSpriteFramesWithFile("fx/spin.plist");
    // The kept animation is dropped, not patched with the real frames, so a caller that finds
    // nullptr has to build it again, as the next line does.
    EXPECT_EQ(animations().getAnimation("spin"), nullptr);
    const auto spin = keepSpin();
    EXPECT_EQ(spin->getFrames().front(), frames().getSpriteFrameByName("spin_01.png"));
    EXPECT_EQ(spin->getFrames().front()->getOriginalSize(), engine::Size(40, 41));
}

TEST_F(AnimationCacheTest, ANewPlaceholderProviderDropsKeptAnimations) {
    keepSpin();
    // Placeholder sizes may differ under another provider, so an animation built from the old ones
    // cannot stay.
    engine::TextureCache::getInstance()->setPlaceholderProvider(&m_placeholders);
    EXPECT_EQ(animations().getAnimationCount(), 0u);
    // The same provider again changes no size.
    keepSpin();
    engine::TextureCache::getInstance()->setPlaceholderProvider(&m_placeholders);
    EXPECT_EQ(animations().getAnimationCount(), 1u);
}

TEST_F(AnimationCacheTest, RemovingEveryFrameDropsKeptAnimations) {
    frames().addSpriteFramesWithFile("fx/spin.plist");
    keepSpin();
    // The real frames are gone from their cache, and an animation that stayed would keep them
    // alive.
    frames().removeSpriteFrames();
    EXPECT_EQ(animations().getAnimationCount(), 0u);
}

} // namespace
