/*
 * Checks how image names turn into shared textures: a readable image gives its size and full path,
 * a missing or unreadable one a placeholder, and asking again gives the same object. The tests
 * write files through the fixture, ask the cache directly or through a sprite, and then look at
 * the texture, the texture count or the captured log.
 */
#include <gtest/gtest.h>

#include "SheetTestSupport.hpp"
#include "engine/Sprite.hpp"
#include "engine/TextureCache.hpp"
#include "tests/support/LogCapture.hpp"

namespace {

using engine::Size;

class TextureCacheTest : public sheettest::ResourceFixture {
protected:
    engine::TextureCache& cache() { return *engine::TextureCache::getInstance(); }
};

TEST_F(TextureCacheTest, ResolvesTheFileAndReadsItsSizeOnce) {
    write("hd/1.home/bg.png", sheettest::pngOfSize(640, 1136));
    engine::FileUtils::getInstance()->setSearchPaths({"hd"});
    const auto texture = cache().addImage("1.home/bg.png");
    EXPECT_FALSE(texture->isPlaceholder());
    EXPECT_EQ(texture->getContentSize(), Size(640, 1136));
    EXPECT_EQ(texture->getFullPath(), m_dir.file("hd/1.home/bg.png"));
    EXPECT_EQ(cache().addImage("1.home/bg.png"), texture);
    EXPECT_EQ(cache().getTextureCount(), 1u);
    // A sprite of a whole image shows all of it.
    const auto sprite = engine::Sprite::create("1.home/bg.png");
    EXPECT_EQ(sprite->getContentSize(), Size(640, 1136));
    EXPECT_EQ(sprite->getTexture(), texture.get());
}

TEST_F(TextureCacheTest, MissingImagesArePlaceholdersWithOneLogLineEach) {
    testsupport::LogCapture log;
    cache().setPlaceholderProvider(&m_placeholders);
    const auto known = cache().addImage("known.png");
    EXPECT_TRUE(known->isPlaceholder());
    EXPECT_EQ(known->getContentSize(), Size(64, 32));
    EXPECT_TRUE(known->getFullPath().empty());
    const auto unknown = cache().addImage("unknown.png");
    // The provider has no size for this name, so the placeholder measures 0x0 where "known.png"
    // got 64x32.
    EXPECT_EQ(unknown->getContentSize(), Size(0, 0));
    cache().addImage("unknown.png");
    engine::Sprite::create("unknown.png");
    EXPECT_EQ(log.count("missing image: unknown.png"), 1);
    // The "missing image: " prefix matters: a bare "known.png" would also match the lines about
    // "unknown.png".
    EXPECT_EQ(log.count("missing image: known.png"), 1);
}

TEST_F(TextureCacheTest, NonImageFileIsAPlaceholderToo) {
    write("notes.png", "just text");
    testsupport::LogCapture log;
    const auto texture = cache().addImage("notes.png");
    EXPECT_TRUE(texture->isPlaceholder());
    EXPECT_EQ(log.count("notes.png"), 1);
}

TEST_F(TextureCacheTest, RemovingUnusedTexturesKeepsTheOnesInUse) {
    const auto held = cache().addImage("a.png");
    // The returned reference is dropped at once, so nothing but the cache holds "b.png" when the
    // unused textures go.
    cache().addImage("b.png");
    const auto sprite = engine::Sprite::create("c.png");
    cache().removeUnusedTextures();
    EXPECT_EQ(cache().getTextureCount(), 2u);
    // Counted before these lookups, since asking for a removed name would add it again.
    EXPECT_EQ(cache().addImage("a.png"), held);
    EXPECT_EQ(cache().addImage("c.png").get(), sprite->getTexture());
}

} // namespace
