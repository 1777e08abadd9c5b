/*
 * Produces RGBA pixels for pictures, number atlases and texts. image() reads and decodes a file
 * and falls back on standIn(), which draws a framed block coloured by a hash of the name; atlas()
 * sets such blocks side by side, and text() hands its work to the text renderer. Empty pixels mean
 * there is nothing to draw. Between calls only the text renderer and its log flag are kept.
 */
#include "android/PhonePixelSource.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/FileUtils.hpp"
#include "engine/Image.hpp"
#include "engine/Log.hpp"
#include "engine/Texture2D.hpp"

namespace {

// No stand-in is larger than a decoded picture may be.
constexpr int kMaxStandInSide = static_cast<int>(engine::Image::kMaxSide);
constexpr int kEdge = 2;

// FNV-1a: the same colour for a name on every CPU and in every run, so that
// a picture drawn again after a context loss is the same.
std::uint32_t hashOf(const std::string& name) {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// Rounds up, so 12.2 becomes 13 and 0.3 still gets one pixel. The negated comparison also catches
// NaN. A size over the limit gives 0, which standIn() answers with empty pixels, not with a
// smaller block.
int pixelsOf(float designSize) {
    if (!(designSize > 0) || !std::isfinite(designSize))
        return 0;
    const long rounded = std::lround(std::ceil(designSize));
    return rounded > kMaxStandInSide ? 0 : static_cast<int>(rounded);
}

} // namespace

void PhonePixelSource::setTextRenderer(std::unique_ptr<TextRenderer> text) {
    // Clearing the flag lets the missing renderer be logged again if this one is later taken away.
    m_text = std::move(text);
    m_noTextLogged = false;
}

PhonePixelSource::Pixels PhonePixelSource::standIn(const std::string& name, int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxStandInSide || height > kMaxStandInSide)
        return {};
    // The three low bytes become red, green and blue. The mask 0xBF leaves at most 191, so adding
    // 64 ends at 255 and cannot wrap.
    const std::uint32_t hash = hashOf(name);
    // Channels from 64 up: never black, which the frame is cleared to.
    const std::uint8_t fill[3] = {static_cast<std::uint8_t>(64 + (hash & 0xBF)),
                                  static_cast<std::uint8_t>(64 + ((hash >> 8) & 0xBF)),
                                  static_cast<std::uint8_t>(64 + ((hash >> 16) & 0xBF))};
    Pixels out{width, height, {}};
    out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool edge = x < kEdge || y < kEdge || x >= width - kEdge || y >= height - kEdge;
            std::uint8_t* p = &out.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = edge ? static_cast<std::uint8_t>(fill[c] / 2) : fill[c];
            p[3] = 255;
        }
    }
    return out;
}

PhonePixelSource::Pixels PhonePixelSource::image(const engine::Texture2D& texture,
                                                 const std::string& role) {
    const engine::Size size = texture.getContentSize();
    if (texture.isPlaceholder())
        return standIn(role.empty() ? texture.getName() : role, pixelsOf(size.width),
                       pixelsOf(size.height));
    const auto bytes = engine::FileUtils::getInstance()->getFileDataAt(texture.getFullPath());
    // Stands when the file gives no bytes; otherwise decode() gets its address to put its own
    // reason there.
    std::string why = "cannot be read";
    if (bytes) {
        if (auto decoded = engine::Image::decode(std::string(bytes->begin(), bytes->end()), &why))
            return Pixels{static_cast<int>(decoded->width), static_cast<int>(decoded->height),
                          std::move(decoded->rgba)};
    }
    engine::Log::untraced("cannot decode image %s: %s; drawn as a stand-in",
                          texture.getName().c_str(), why.c_str());
    return standIn(texture.getName(), pixelsOf(size.width), pixelsOf(size.height));
}

PhonePixelSource::Pixels PhonePixelSource::atlas(const engine::Texture2D& texture, int cellWidth,
                                                 int cellHeight, char startChar, int cellCount) {
    // Dividing the limit avoids an overflow in cellWidth * cellCount. If the limit were 1000, 12
    // cells could be 83 wide (996) but not 84 (1008).
    if (cellWidth <= 0 || cellHeight <= 0 || cellCount <= 0 ||
        cellWidth > kMaxStandInSide / cellCount || cellHeight > kMaxStandInSide)
        return {};
    // A framed block a character, each of its own colour, so that numbers
    // that differ look different.
    Pixels out{cellWidth * cellCount, cellHeight, {}};
    out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    const std::size_t cellRow = static_cast<std::size_t>(cellWidth) * 4;
    const std::size_t row = static_cast<std::size_t>(out.width) * 4;
    for (int k = 0; k < cellCount; ++k) {
        // The character joins the name before hashing, so a digit keeps its colour each time the
        // atlas is drawn.
        const Pixels cell =
            standIn(texture.getName() + static_cast<char>(startChar + k), cellWidth, cellHeight);
        // A cell's rows lie one after another, but in the atlas they are a full row apart. With
        // three cells 10 pixels wide, cellRow is 40 and row is 120, so row 1 of cell 2 starts at
        // byte 120 + 80 = 200.
        for (int y = 0; y < cellHeight; ++y)
            std::copy_n(cell.rgba.begin() + static_cast<std::ptrdiff_t>(y * cellRow), cellRow,
                        out.rgba.begin() + static_cast<std::ptrdiff_t>(y * row + k * cellRow));
    }
    return out;
}

PhonePixelSource::Pixels PhonePixelSource::text(const std::string& text,
                                                const std::string& fontName, int sizePx, int wrapPx,
                                                render::Canvas::Align align) {
    // Texts are asked for one by one; without the flag each label would log the same line.
    if (!m_text) {
        if (!m_noTextLogged)
            engine::Log::untraced("texts: the host gave no text renderer; labels are not drawn");
        m_noTextLogged = true;
        return {};
    }
    return m_text->render(text, fontName, sizePx, wrapPx, align);
}
