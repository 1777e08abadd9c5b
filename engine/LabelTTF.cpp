/*
 * Keeps a text label's string and font settings and estimates its content size without measuring a
 * font. Both create overloads end in the one constructor, which computes the size. setString
 * computes it again, so the size follows the text.
 */
#include "engine/LabelTTF.hpp"

#include <algorithm>

namespace engine {

namespace {
// Width and height factors of the size estimate, per code point and line.
constexpr float kAdvancePerFontSize = 0.6f;
constexpr float kLineHeightPerFontSize = 1.2f;

// In UTF-8 the bytes after a code point's first have the form 10xxxxxx; skipping them counts é
// (0xC3 0xA9) once.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

RefPtr<LabelTTF> LabelTTF::create(const std::string& text, const std::string& fontName,
                                  float fontSize) {
    return makeRef<LabelTTF>(text, fontName, fontSize, Size(), TextAlignment::Left,
                             VerticalTextAlignment::Top);
}

RefPtr<LabelTTF> LabelTTF::create(const std::string& text, const std::string& fontName,
                                  float fontSize, const Size& dimensions, TextAlignment alignment,
                                  VerticalTextAlignment verticalAlignment) {
    return makeRef<LabelTTF>(text, fontName, fontSize, dimensions, alignment, verticalAlignment);
}

LabelTTF::LabelTTF(std::string text, std::string fontName, float fontSize, Size dimensions,
                   TextAlignment alignment, VerticalTextAlignment verticalAlignment)
    : m_text(std::move(text)), m_fontName(std::move(fontName)), m_fontSize(fontSize),
      m_dimensions(dimensions), m_alignment(alignment), m_vAlignment(verticalAlignment) {
    // Placed by its centre, as text labels usually are.
    setAnchorPoint({0.5f, 0.5f});
    updateContentSize();
}

void LabelTTF::setString(const std::string& text) {
    m_text = text;
    updateContentSize();
}

void LabelTTF::updateContentSize() {
    // The box replaces the estimate only when both sides are positive; with just a width set, that
    // width is ignored here.
    if (m_dimensions.width > 0 && m_dimensions.height > 0) {
        setContentSize(m_dimensions);
        return;
    }
    // Starts at one, so empty text gets zero width but still one line's height.
    std::size_t lines = 1;
    std::size_t longest = 0;
    std::size_t current = 0;
    for (const char c : m_text) {
        if (c == '\n') {
            ++lines;
            longest = std::max(longest, current);
            current = 0;
        } else if (!isContinuationByte(c)) {
            ++current;
        }
    }
    // The last line has no newline to record its length. "AB\nCDE" at font size 10 has 2 lines,
    // the longest 3: 18 by 24.
    longest = std::max(longest, current);
    setContentSize({kAdvancePerFontSize * m_fontSize * static_cast<float>(longest),
                    kLineHeightPerFontSize * m_fontSize * static_cast<float>(lines)});
}

} // namespace engine
