#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "ServicesTestSupport.hpp"
#include "engine/Image.hpp"

namespace {

using engine::Image;
using engine::Size;
using servicestest::TempDir;

void appendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
}

std::vector<unsigned char> pixels(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3));
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<unsigned char>(i * 37);
    }
    return rgb;
}

std::string encodePng(int width, int height) {
    std::string out;
    stbi_write_png_to_func(&appendBytes, &out, width, height, 3, pixels(width, height).data(),
                           width * 3);
    return out;
}

std::string encodeJpeg(int width, int height) {
    std::string out;
    stbi_write_jpg_to_func(&appendBytes, &out, width, height, 3, pixels(width, height).data(), 90);
    return out;
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A PNG whose header is valid (with its checksum) but claims any size.
std::string pngClaiming(std::uint32_t width, std::uint32_t height) {
    const std::string ihdr =
        "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = encodePng(2, 2);
    return png.substr(0, 8) + bigEndian(13) + ihdr + bigEndian(crc32(ihdr)) + png.substr(33);
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

TEST(ImageTest, SizeFromHeaders) {
    const std::vector<std::tuple<const char*, std::string, std::optional<Size>>> rows = {
        {"png", encodePng(3, 2), Size(3, 2)},
        {"jpeg with a JFIF segment first", encodeJpeg(5, 4), Size(5, 4)},
        {"png header only", pngClaiming(640, 960).substr(0, 24), Size(640, 960)},
        {"progressive jpeg frame after fill bytes",
         bytes({0xFF, 0xD8, 0xFF, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x20, 0x03}),
         Size(32, 16)},
        {"png cut inside the header", encodePng(3, 2).substr(0, 20), std::nullopt},
        {"png with zero width", pngClaiming(0, 5), std::nullopt},
        {"jpeg scan before any frame", bytes({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x00, 0x00}),
         std::nullopt},
        {"jpeg segment length past the end", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0}),
         std::nullopt},
        {"jpeg frame header cut", bytes({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00}),
         std::nullopt},
        {"gif", std::string("GIF89a\x02\x00\x02\x00", 10), std::nullopt},
        {"html error page", "<html>404</html>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& [reason, data, expected] : rows) {
        SCOPED_TRACE(reason);
        EXPECT_EQ(Image::sizeOfData(data), expected);
    }
}

TEST(ImageTest, SizeOfFileReadsTheFile) {
    TempDir dir;
    std::ofstream(dir.file("icon.jpg"), std::ios::binary) << encodeJpeg(100, 50);
    EXPECT_EQ(Image::sizeOfFile(dir.file("icon.jpg")), Size(100, 50));
    EXPECT_EQ(Image::sizeOfFile(dir.file("missing.png")), std::nullopt);
}

TEST(ImageTest, OnlyWholeImagesDecode) {
    const std::string png = encodePng(16, 16);
    const std::string jpeg = encodeJpeg(16, 16);
    std::string badCrc = png;
    badCrc[png.size() - 20] ^= 0x55; // inside the image data chunk
    const std::vector<std::tuple<const char*, std::string, bool>> rows = {
        {"png", png, true},
        {"jpeg", jpeg, true},
        {"png cut short", png.substr(0, png.size() - 20), false},
        {"png with damaged data", badCrc, false},
        {"png claiming a huge size", pngClaiming(100000, 100000), false},
        {"jpeg cut short", jpeg.substr(0, jpeg.size() / 2), false},
        {"jpeg header only", jpeg.substr(0, 40), false},
        {"html error page", "<html>404</html>", false},
        {"empty", "", false},
    };
    for (const auto& [reason, data, expected] : rows) {
        SCOPED_TRACE(reason);
        EXPECT_EQ(Image::isDecodable(data), expected);
    }
}

} // namespace
