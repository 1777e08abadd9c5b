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
#include "engine/FileUtils.hpp"
#include "engine/PlaceholderProvider.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"
#include "tests/support/EngineFixture.hpp"
#include "tests/support/TempDir.hpp"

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

// A fresh engine (both caches empty, no placeholder provider) whose file
// utilities look in a scratch root.
class ResourceFixture : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine::FileUtils::getInstance()->setResourceRoot(m_dir.path());
    }
    void write(const std::string& name, const std::string& content) {
        const std::filesystem::path path = m_dir.file(name);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    testsupport::TempDir m_dir;
    NamedPlaceholders m_placeholders;
};

} // namespace sheettest
