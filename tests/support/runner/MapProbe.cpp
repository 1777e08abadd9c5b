/*
 * Runs the title and the stage map in this process for real frames and reads the positions from
 * the live scenes instead of computing them. The engine is made of shared singletons, so the run
 * sits between two resets, and the application name, view, placeholder sizes and writable path are
 * all set before the first scene is created.
 */
#include "tests/support/runner/MapProbe.hpp"

#include "app/TitleScene.hpp"
#include "desktop/window/PlaceholderSizes.hpp"
#include "engine/Application.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/TextureCache.hpp"
#include "engine/View.hpp"
#include "online/AppSettings.hpp"
#include "progress/StageMapScene.hpp"
#include "screen/Util.hpp"
#include "tests/support/EngineReset.hpp"

namespace testsupport {

MapProbe MapProbe::of(const std::filesystem::path& dataDir,
                      const std::filesystem::path& scratchDir) {
    namespace fs = std::filesystem;
    // Leftovers go first: the copy has no overwrite option, so a file already there would make it
    // throw. Without a data directory the probe runs on an empty store.
    fs::remove_all(scratchDir);
    fs::create_directories(scratchDir);
    if (fs::exists(dataDir))
        fs::copy(dataDir, scratchDir, fs::copy_options::recursive);
    EngineReset::all();
    // The store the runner wrote, under the name the runner gives it.
    engine::Application::setName(AppSettings::kApplicationName);
    const PlaceholderSizes sizes;
    auto* director = engine::Director::getInstance();
    director->getView()->setFrameSize(640, 960);
    director->getView()->setDesignResolutionSize(640, 960, engine::ResolutionPolicy::FixedWidth);
    engine::TextureCache::getInstance()->setPlaceholderProvider(&sizes);
    engine::FileUtils::getInstance()->setWritablePath(scratchDir.string());
    Util::init();
    MapProbe probe;
    director->runWithScene(TitleScene::createScene());
    director->mainLoop(1 / 60.f);
    probe.start = TitleScene::getInstance()->getStartButtonPosition();
    director->replaceScene(StageMapScene::createScene());
    // The map settles on the current stage in its first frames.
    for (int frame = 0; frame < 30; ++frame)
        director->mainLoop(1 / 60.f);
    // The index counts from 0, stages from 1: index 4 gives stage 5.
    probe.stage = StageMapScene::getInstance()->getCurrentStageIndex() + 1;
    probe.marker = StageMapScene::getInstance()->getMarkerWorldPosition(probe.stage);
    EngineReset::all();
    fs::remove_all(scratchDir);
    return probe;
}

} // namespace testsupport
