/*
 * Shuts the engine's shared parts down in a fixed sequence, with the caller's own cleanup run
 * between the scenes and the services.
 */
#include "engine/RunTeardown.hpp"

#include "engine/Director.hpp"
#include "engine/HttpClient.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/PluginManager.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"

namespace engine {

void RunTeardown::run(const std::function<void()>& afterScenes) {
    Director::reset();
    // The default argument is an empty function, and calling one throws.
    if (afterScenes)
        afterScenes();
    HttpClient::destroyInstance();
    PluginManager::destroyInstance();
    KeyValueStore::destroyInstance();
    TextureCache::getInstance()->removeAllTextures();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
}

} // namespace engine
