/*
 * Puts the engine's process-wide state back in one pass of calls: the teardown runs first, then
 * the settings a test may have changed are overwritten one after another with their starting
 * values.
 */
#include "tests/support/EngineReset.hpp"

#include <memory>
#include <optional>

#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Clock.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HostAccess.hpp"
#include "engine/RunTeardown.hpp"
#include "engine/SilentAudioBackend.hpp"
#include "engine/TextureCache.hpp"
#include "engine/Trace.hpp"

namespace testsupport {

void EngineReset::all() {
    engine::RunTeardown::run();
    engine::HostAccess::install(nullptr);
    engine::TextureCache::getInstance()->setPlaceholderProvider(nullptr);
    // The old backend is replaced, not paused, and ownership of the new one passes with the call.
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
