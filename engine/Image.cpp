#include "engine/Image.hpp"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <png.h>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
// Static so that these symbols never meet another copy of the library.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_FAILURE_STRINGS
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace engine {

namespace {

// A downloaded image may claim any size; decoding more than this would only
// serve to exhaust memory.
constexpr std::uint64_t kMaxPixels = 8192ull * 8192ull;

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint32_t bigEndian16(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 8) | std::uint32_t{p[1]};
}

bool isPng(const std::string& bytes) {
    return bytes.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8,
                                           reinterpret_cast<const unsigned char*>(bytes.data()));
}

bool isJpeg(const std::string& bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// A claimed size past the decoding limit is no size: whoever trusts it would
// make a picture of that size to draw in its place.
std::optional<Size> sizeOf(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxPixels) {
        return std::nullopt;
    }
    return Size(static_cast<float>(width), static_cast<float>(height));
}

// The signature is followed by the IHDR chunk: length, "IHDR", width, height.
std::optional<Size> pngSize(const std::string& bytes) {
    if (bytes.size() < 24) {
        return std::nullopt;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (std::string(bytes, 12, 4) != "IHDR") {
        return std::nullopt;
    }
    return sizeOf(bigEndian32(p + 16), bigEndian32(p + 20));
}

bool isStartOfFrame(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments up to the first start-of-frame, which holds the
// height and then the width.
std::optional<Size> jpegSize(const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t at = 2;
    while (at + 1 < size) {
        if (p[at] != 0xFF) {
            return std::nullopt;
        }
        const unsigned char marker = p[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue; // no length
        }
        if (marker == 0xD9 || marker == 0xDA || at + 2 > size) {
            return std::nullopt; // image data before any frame header
        }
        const std::uint32_t length = bigEndian16(p + at);
        if (length < 2) {
            return std::nullopt;
        }
        if (isStartOfFrame(marker)) {
            if (at + 7 > size) {
                return std::nullopt;
            }
            return sizeOf(bigEndian16(p + at + 5), bigEndian16(p + at + 3));
        }
        at += length;
    }
    return std::nullopt;
}

bool pngDecodes(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return false;
    }
    if (std::uint64_t{image.width} * image.height > kMaxPixels) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// stb fills a cut-off scan with grey rather than failing, so the closing
// marker is required as well.
bool endsWithEndOfImage(const std::string& bytes) {
    std::size_t end = bytes.size();
    while (end > 0 &&
           (bytes[end - 1] == '\0' || bytes[end - 1] == '\n' || bytes[end - 1] == '\r')) {
        --end;
    }
    return end >= 2 && static_cast<unsigned char>(bytes[end - 2]) == 0xFF &&
           static_cast<unsigned char>(bytes[end - 1]) == 0xD9;
}

bool jpegDecodes(const std::string& bytes) {
    if (!endsWithEndOfImage(bytes) || bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0 ||
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 0);
    if (pixels == nullptr) {
        return false;
    }
    stbi_image_free(pixels);
    return true;
}

} // namespace

std::optional<Size> Image::sizeOfData(const std::string& bytes) {
    if (isPng(bytes)) {
        return pngSize(bytes);
    }
    if (isJpeg(bytes)) {
        return jpegSize(bytes);
    }
    return std::nullopt;
}

std::optional<Size> Image::sizeOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return sizeOfData(bytes);
}

bool Image::isDecodable(const std::string& bytes) {
    if (isPng(bytes)) {
        return pngDecodes(bytes);
    }
    if (isJpeg(bytes)) {
        return jpegDecodes(bytes);
    }
    return false;
}

} // namespace engine
