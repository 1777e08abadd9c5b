#include "desktop/lab/LabAttempt.hpp"

#include <filesystem>
#include <system_error>

#include "desktop/AutoPlayer.hpp"
#include "desktop/Runner.hpp"
#include "engine/Clock.hpp"
#include "engine/Director.hpp"
#include "engine/HttpClient.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/PluginManager.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"
#include "engine/Trace.hpp"
#include "online/AppSettings.hpp"
#include "play/Board.hpp"
#include "play/GameScene.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"
#include "progress/ClearScene.hpp"
#include "progress/GameOverScene.hpp"

namespace {

void emptyDirectory(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    std::filesystem::create_directories(dir, ignored);
}

int timeGemsOn(const PuyoManager& board) {
    int n = 0;
    for (int i = 0; i < PuyoManager::boardSize; ++i)
        for (int j = 0; j < PuyoManager::boardSize; ++j)
            if (const Puyo* gem = board.getObject(i, j); gem && gem->specialKind == Puyo::kindTime)
                ++n;
    return n;
}

// A moai's cell counts too: its panel underneath is dirty until cleaned.
std::uint64_t dirtyCellsOn(const PuyoManager& board) {
    constexpr int n = PuyoManager::boardSize;
    std::uint64_t mask = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (const Board* tile = board.getBoardTile(i, j); tile && tile->hp > 0)
                mask |= std::uint64_t{1} << ((n - 1 - j) * n + i);
    return mask;
}

void readResult(const GameScene& game, LabAttempt::Result& result) {
    if (const PuyoManager* board = game.getPuyoManager()) {
        result.dirtyLeft = board->dirtyCount;
        result.timeGemsUnused = timeGemsOn(*board);
        result.dirtyCells = dirtyCellsOn(*board);
    }
    result.reshuffles = game.getReshuffleCount();
    if (!game.isEnded())
        return;
    // What the result screen shows, and the trace's result event with it.
    if (const ClearScene* clear = game.getClearScene(); clear && clear->isVisible()) {
        result.outcome = "clear";
        result.score = clear->getScore();
        result.timeLeft = clear->getTimeLeft();
        result.stars = clear->getStarCount();
    } else if (const GameOverScene* over = game.getGameOverScene(); over && over->isVisible()) {
        result.outcome = "timeup";
        result.score = over->getScore();
    }
}

} // namespace

LabAttempt::LabAttempt(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

void LabAttempt::resetProcessState() {
    // The last attempt's scenes go first: leaving, they may still save, ask
    // for a plug-in or send a request, which the pieces after them take down.
    engine::Director::reset();
    engine::HttpClient::destroyInstance();
    engine::PluginManager::destroyInstance();
    engine::KeyValueStore::destroyInstance();
    engine::TextureCache::getInstance()->removeAllTextures();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::Clock::setEpoch(std::nullopt);
    engine::Trace::setFrame(0);
    AppSettings::instance().resetToDefaults();
}

LabAttempt::Result LabAttempt::play(const Plan& plan) {
    // Emptied after the reset, so that nothing the last attempt wrote on its
    // way out reaches this one.
    resetProcessState();
    emptyDirectory(m_dataDir);
    RunnerOptions options;
    options.headless = true;
    options.start = "game";
    options.stage = plan.stage;
    options.seed = plan.seed;
    options.epoch = 0;
    options.autoplay = true;
    options.bot = plan.bot;
    options.exitOnResult = true;
    options.dataDir = m_dataDir;

    Result result;
    Runner runner(std::move(options));
    if (!runner.begin(std::nullopt))
        return result;
    while (runner.advance()) {
    }
    result.frames = runner.frame();
    if (const AutoPlayer* player = runner.player())
        result.moves = player->moveCount();
    if (const GameScene* game = GameScene::getInstance())
        readResult(*game, result);
    return result;
}
