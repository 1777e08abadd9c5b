#pragma once

#include <string>

#include "engine/Node.hpp"

namespace engine {

enum class TextAlignment { Left, Center, Right };
enum class VerticalTextAlignment { Top, Center, Bottom };

// A text label drawn with a TrueType font (UTF-8 text; "\n" breaks lines).
// With a box (dimensions) the content size is the box and the text wraps in
// it; without one, the content size is an estimate from the font size (the
// window backend measures exactly when it draws). A font that is not
// installed falls back to the backend's default font. Anchor (0.5, 0.5).
class LabelTTF : public Node {
public:
    static RefPtr<LabelTTF> create(const std::string& text, const std::string& fontName,
                                   float fontSize);
    static RefPtr<LabelTTF>
    create(const std::string& text, const std::string& fontName, float fontSize,
           const Size& dimensions, TextAlignment alignment,
           VerticalTextAlignment verticalAlignment = VerticalTextAlignment::Top);
    LabelTTF(std::string text, std::string fontName, float fontSize, Size dimensions,
             TextAlignment alignment, VerticalTextAlignment verticalAlignment);

    void setString(const std::string& text);
    [[nodiscard]] const std::string& getString() const { return m_text; }
    [[nodiscard]] const std::string& getFontName() const { return m_fontName; }
    [[nodiscard]] float getFontSize() const { return m_fontSize; }
    [[nodiscard]] const Size& getDimensions() const { return m_dimensions; }
    [[nodiscard]] TextAlignment getHorizontalAlignment() const { return m_alignment; }
    [[nodiscard]] VerticalTextAlignment getVerticalAlignment() const { return m_vAlignment; }

private:
    void updateContentSize();

    std::string m_text;
    std::string m_fontName;
    float m_fontSize;
    Size m_dimensions;
    TextAlignment m_alignment;
    VerticalTextAlignment m_vAlignment;
};

} // namespace engine
