/*
 * Sizes a label drawn from equal texture cells: the constructor loads the texture and fixes the
 * cell size, and setString derives the width from the text.
 */
#include "engine/LabelAtlas.hpp"

#include "engine/TextureCache.hpp"

namespace engine {

RefPtr<LabelAtlas> LabelAtlas::create(const std::string& text, const std::string& charMapFile,
                                      int itemWidth, int itemHeight, char startChar) {
    auto label = makeRef<LabelAtlas>(charMapFile, itemWidth, itemHeight, startChar);
    label->setString(text);
    return label;
}

LabelAtlas::LabelAtlas(const std::string& charMapFile, int itemWidth, int itemHeight,
                       char startChar)
    : m_texture(TextureCache::getInstance()->addImage(charMapFile)), m_itemWidth(itemWidth),
      m_itemHeight(itemHeight), m_startChar(startChar) {
    setContentSize({0.0f, static_cast<float>(itemHeight)});
}

void LabelAtlas::setString(const std::string& text) {
    m_text = text;
    // One cell per byte, line breaks included, so the label stays one row: 5 bytes at itemWidth 12
    // give a width of 60.
    setContentSize({static_cast<float>(m_text.size()) * static_cast<float>(m_itemWidth),
                    static_cast<float>(m_itemHeight)});
}

} // namespace engine
