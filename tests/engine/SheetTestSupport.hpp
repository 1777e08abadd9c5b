#pragma once

// Resource fixtures for the texture and sprite-sheet tests: a scratch resource
// root with small PNG files and property lists, and placeholder sizes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ImageTestSupport.hpp"
#include "ServicesTestSupport.hpp"
#include "engine/FileUtils.hpp"
#include "engine/PlaceholderProvider.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"

namespace sheettest {

// A whole PNG of the given size, 1-bit grey so that it stays small: sizes
// come only from pictures that decode.
inline std::string pngOfSize(std::uint32_t width, std::uint32_t height) {
    return imagetest::encodePng(width, height, PNG_COLOR_TYPE_GRAY, 1);
}

class NamedPlaceholders : public engine::PlaceholderProvider {
public:
    std::optional<engine::Size> imageSize(const std::string& name) const override {
        if (name == "known.png")
            return engine::Size(64, 32);
        return std::nullopt;
    }
    std::optional<engine::Size> frameSize(const std::string& name) const override {
        if (name == "known_frame.png")
            return engine::Size(80, 81);
        return std::nullopt;
    }
};

// Points the file utilities at a scratch root and empties both caches, before
// and after.
class ResourceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto* files = engine::FileUtils::getInstance();
        m_oldRoot = files->getResourceRoot();
        m_oldPaths = files->getSearchPaths();
        files->setResourceRoot(m_dir.path());
        files->setSearchPaths({});
        clearCaches();
    }
    void TearDown() override {
        clearCaches();
        engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
        auto* files = engine::FileUtils::getInstance();
        files->setResourceRoot(m_oldRoot);
        files->setSearchPaths(m_oldPaths);
    }
    static void clearCaches() {
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::TextureCache::getInstance()->removeAllTextures();
    }
    void write(const std::string& name, const std::string& content) {
        const std::filesystem::path path = m_dir.file(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    servicestest::TempDir m_dir;
    NamedPlaceholders m_placeholders;

private:
    std::string m_oldRoot;
    std::vector<std::string> m_oldPaths;
};

} // namespace sheettest
