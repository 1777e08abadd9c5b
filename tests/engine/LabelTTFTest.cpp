#include <gtest/gtest.h>

#include "engine/LabelAtlas.hpp"
#include "engine/LabelTTF.hpp"
#include "engine/ProgressTimer.hpp"
#include "engine/TextureCache.hpp"

namespace {

using engine::Size;

TEST(LabelTTFTest, SizeWithoutABoxIsEstimatedFromCodePointsAndLines) {
    struct Row {
        const char* reason;
        const char* text;
        Size expected; // font size 20: 12 per code point, 24 per line
    };
    const Row rows[] = {
        {"ascii", "SCORE", {60, 24}},
        {"multi-byte letters count once", "ステージ", {48, 24}},
        {"longest line decides the width", "ab\nabcd\nabc", {48, 72}},
        {"trailing newline adds a line", "abc\n", {36, 48}},
        {"empty text is one empty line", "", {0, 24}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const auto label = engine::LabelTTF::create(row.text, "Arial", 20);
        EXPECT_FLOAT_EQ(label->getContentSize().width, row.expected.width);
        EXPECT_FLOAT_EQ(label->getContentSize().height, row.expected.height);
    }
}

TEST(LabelTTFTest, BoxIsTheContentSizeWhateverTheText) {
    const auto label = engine::LabelTTF::create("a very long help text", "Arial", 30, {400, 120},
                                                engine::TextAlignment::Center);
    EXPECT_EQ(label->getContentSize(), Size(400, 120));
    label->setString("x");
    EXPECT_EQ(label->getContentSize(), Size(400, 120));
    EXPECT_EQ(label->getHorizontalAlignment(), engine::TextAlignment::Center);
    EXPECT_EQ(label->getVerticalAlignment(), engine::VerticalTextAlignment::Top);
}

TEST(LabelTTFTest, AtlasLabelIsItemWidthPerCharacter) {
    const auto label = engine::LabelAtlas::create("1234", "no_atlas.png", 18, 22, '0');
    EXPECT_EQ(label->getContentSize(), Size(72, 22));
    EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0, 0));
    label->setString("7");
    EXPECT_EQ(label->getContentSize(), Size(18, 22));
    EXPECT_TRUE(label->getTexture()->isPlaceholder());
    engine::TextureCache::getInstance()->removeAllTextures();
}

TEST(LabelTTFTest, ProgressTimerClampsItsPercentage) {
    const auto timer = engine::ProgressTimer::create(engine::Sprite::create());
    const struct { float in, out; } rows[] = {{50, 50}, {-5, 0}, {150, 100}, {100, 100}};
    for (const auto& row : rows) {
        timer->setPercentage(row.in);
        EXPECT_EQ(timer->getPercentage(), row.out) << "set " << row.in;
    }
}

} // namespace
