/*
 * Keeps one shared texture per name, sized from the image's data or, failing that, by the
 * placeholder provider. Placeholders are kept like real textures, so a name is looked up again
 * only after its entry was dropped.
 */
#include "engine/TextureCache.hpp"

#include "engine/AnimationCache.hpp"
#include "engine/FileUtils.hpp"
#include "engine/Image.hpp"
#include "engine/Log.hpp"
#include "engine/PlaceholderProvider.hpp"

namespace engine {

TextureCache* TextureCache::getInstance() {
    static TextureCache cache;
    return &cache;
}

void TextureCache::setPlaceholderProvider(const PlaceholderProvider* provider) {
    if (provider != m_provider)
        AnimationCache::getInstance()->removeAllAnimations();
    m_provider = provider;
}

RefPtr<Texture2D> TextureCache::addImage(const std::string& name) {
    if (const auto it = m_textures.find(name); it != m_textures.end())
        return it->second;
    RefPtr<Texture2D> texture;
    const std::string path =
        name.empty() ? std::string() : FileUtils::getInstance()->fullPathForFilename(name);
    if (!path.empty()) {
        // Through the asset source: on a phone the picture is in the package.
        const auto data = FileUtils::getInstance()->getFileDataAt(path);
        const auto size =
            data ? Image::sizeOfData(std::string(data->begin(), data->end())) : std::nullopt;
        // A file that was found but gave no data or no size is logged as unreadable, then becomes
        // a placeholder like a missing one.
        if (size)
            texture = makeRef<Texture2D>(name, path, *size, false);
        else if (m_reportedMissing.insert(name).second)
            Log::print("unreadable image: %s", name.c_str());
    } else if (m_reportedMissing.insert(name).second) {
        Log::detail("missing image: %s", name.c_str());
    }
    if (!texture) {
        const Size size = m_provider ? m_provider->imageSize(name).value_or(Size()) : Size();
        texture = makeRef<Texture2D>(name, std::string(), size, true);
    }
    m_textures.emplace(name, texture);
    return texture;
}

void TextureCache::removeUnusedTextures() {
    // A count of one is the map's own reference. Sprite frames hold their texture too, so unused
    // frames must be dropped first for their textures to go.
    std::erase_if(m_textures,
                  [](const auto& entry) { return entry.second->getReferenceCount() == 1; });
}

void TextureCache::removeAllTextures() {
    m_textures.clear();
}

} // namespace engine
