#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/RefPtr.hpp"
#include "engine/Texture2D.hpp"

namespace engine {

class PlaceholderProvider;

// Textures by name. A missing file gives a placeholder texture when the
// provider knows a size for it, else a 0 × 0 placeholder (drawn as nothing),
// with one log line per missing name.
class TextureCache {
public:
    static TextureCache* getInstance();

    RefPtr<Texture2D> addImage(const std::string& name);
    // Drops textures that only the cache holds.
    void removeUnusedTextures();
    void removeAllTextures();
    [[nodiscard]] std::size_t getTextureCount() const { return m_textures.size(); }
    // How many names were asked for and not found (each drawn as a placeholder).
    [[nodiscard]] std::size_t getMissingCount() const { return m_reportedMissing.size(); }

    // Kept animations are dropped when the provider changes: their
    // placeholder frames are sized by it.
    void setPlaceholderProvider(const PlaceholderProvider* provider);
    [[nodiscard]] const PlaceholderProvider* getPlaceholderProvider() const { return m_provider; }

private:
    std::map<std::string, RefPtr<Texture2D>> m_textures;
    const PlaceholderProvider* m_provider = nullptr;
    std::set<std::string> m_reportedMissing;
};

} // namespace engine
