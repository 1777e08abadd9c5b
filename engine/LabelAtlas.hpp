#pragma once

#include <string>

#include "engine/Node.hpp"
#include "engine/Texture2D.hpp"

namespace engine {

// A character-map label: each character c of the text is cell
// (c − startChar) of the atlas image, read left to right, top to bottom, in
// cells of itemWidth × itemHeight. Content size: length × itemWidth by
// itemHeight. Anchor (0, 0) by default.
class LabelAtlas : public Node {
public:
    static RefPtr<LabelAtlas> create(const std::string& text, const std::string& charMapFile,
                                     int itemWidth, int itemHeight, char startChar);
    LabelAtlas(const std::string& charMapFile, int itemWidth, int itemHeight, char startChar);

    void setString(const std::string& text);
    [[nodiscard]] const std::string& getString() const { return m_text; }
    [[nodiscard]] Texture2D* getTexture() const { return m_texture.get(); }
    [[nodiscard]] int getItemWidth() const { return m_itemWidth; }
    [[nodiscard]] int getItemHeight() const { return m_itemHeight; }
    [[nodiscard]] char getStartChar() const { return m_startChar; }

private:
    RefPtr<Texture2D> m_texture;
    std::string m_text;
    int m_itemWidth;
    int m_itemHeight;
    char m_startChar;
};

} // namespace engine
