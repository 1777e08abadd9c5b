#include "tests/support/EngineReset.hpp"

#include <memory>
#include <optional>

#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Clock.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HostAccess.hpp"
#include "engine/HttpClient.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/PluginManager.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"
#include "engine/Trace.hpp"

namespace testsupport {

void EngineReset::all() {
    // Scenes first: leaving, they may still save, ask for a plug-in or send a
    // request, which the pieces after them then take down.
    engine::Director::reset();
    engine::HttpClient::destroyInstance();
    engine::PluginManager::destroyInstance();
    engine::KeyValueStore::destroyInstance();
    engine::HostAccess::install(nullptr);
    auto* textures = engine::TextureCache::getInstance();
    textures->setPlaceholderProvider(nullptr);
    textures->removeAllTextures();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::AudioEngine::getInstance()->setBackend(std::make_unique<engine::SilentAudioBackend>());
    auto* files = engine::FileUtils::getInstance();
    files->setAssetSource(nullptr);
    files->setResourceRoot("");
    files->setSearchPaths({});
    files->setWritablePath("");
    engine::Clock::setEpoch(std::nullopt);
    engine::Application::setCurrentLanguage("");
    engine::Trace::setFrame(0);
}

} // namespace testsupport
