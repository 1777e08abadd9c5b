// Sprite sheets (.plist property lists) as the resources hold them; a sheet
// names its texture, which may be any file name.
#include <cstddef>
#include <cstdint>

#include "engine/FileUtils.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        fuzzsupport::quietLog();
        engine::FileUtils::getInstance()->setResourceRoot(fuzzsupport::ScratchDir::path());
        return true;
    }();
    (void)ready;
    fuzzsupport::ScratchDir::write("sheet.plist", fuzzsupport::textOf(data, size));
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("sheet.plist");
    (void)cache->getSpriteFrameByName("gem.png");
    cache->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
    return 0;
}
