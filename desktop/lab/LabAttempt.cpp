/*
 * Plays one stage with one bot in this process, up to its result, and converts plans and results
 * to and from JSON. play() resets the process-wide state, empties the data directory, steps a
 * Runner until advance() returns false and then reads the numbers from the game scene. Both
 * fromJson functions refuse the whole object when a field is missing, of the wrong type or out of
 * range, so a caller never gets a half-filled value.
 */
#include "desktop/lab/LabAttempt.hpp"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>
#include <type_traits>

#include "desktop/bots/AutoPlayer.hpp"
#include "desktop/runner/Runner.hpp"
#include "engine/Clock.hpp"
#include "engine/RunTeardown.hpp"
#include "engine/Trace.hpp"
#include "online/AppSettings.hpp"
#include "play/Board.hpp"
#include "play/GameScene.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"
#include "progress/ClearScene.hpp"
#include "progress/GameOverScene.hpp"

namespace {

// remove_all takes the directory itself too, so it is made again. Errors are dropped; a directory
// that does not exist yet is no error to begin with.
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
    // Bits run along i, starting with the row of the highest j. On a board of size 8, (2, 7) is
    // bit 2 and (0, 0) is bit 56. The mask has room for sizes up to 8.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (const Board* tile = board.getBoardTile(i, j); tile && tile->hp > 0)
                mask |= std::uint64_t{1} << ((n - 1 - j) * n + i);
    return mask;
}

void readResult(const GameScene& game, LabAttempt::Result& result) {
    if (const PuyoManager* board = game.getPuyoManager()) {
        result.dirtyLeft = board->getDirtyCount();
        result.timeGemsUnused = timeGemsOn(*board);
        result.dirtyCells = dirtyCellsOn(*board);
    }
    result.reshuffles = game.getReshuffleCount();
    // A game that has not ended keeps the outcome, score and stars the result started with, while
    // the board counts above still stand. The same holds for an ended game with neither result
    // scene visible.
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

nlohmann::ordered_json LabAttempt::Plan::toJson() const {
    return {{"stage", stage}, {"seed", seed}, {"bot", bot}};
}

std::optional<LabAttempt::Plan> LabAttempt::Plan::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    const auto stage = json.find("stage");
    const auto seed = json.find("seed");
    const auto bot = json.find("bot");
    if (stage == json.end() || !stage->is_number_integer() || seed == json.end() ||
        !seed->is_number_integer() || bot == json.end() || !bot->is_string())
        return std::nullopt;
    // A seed past the signed range is no seed the lab plays.
    if (seed->is_number_unsigned() && seed->get<std::uint64_t>() > INT64_MAX)
        return std::nullopt;
    // A stage past the signed range needs no test like the seed's: the conversion wraps it to a
    // negative number, which the lower bound turns away.
    const auto s = stage->get<std::int64_t>();
    if (s < 1 || s > INT32_MAX)
        return std::nullopt;
    // Other keys are ignored, and the bot's name is taken as it is, without checking that such a
    // bot exists.
    Plan plan;
    plan.stage = static_cast<int>(s);
    plan.seed = seed->get<std::int64_t>();
    plan.bot = bot->get<std::string>();
    return plan;
}

// The keys must match those fromJson() looks up, as it refuses a result that lacks one.
nlohmann::ordered_json LabAttempt::Result::toJson() const {
    return {
        {"outcome", outcome},       {"score", score},         {"timeLeft", timeLeft},
        {"stars", stars},           {"frames", frames},       {"moves", moves},
        {"reshuffles", reshuffles}, {"dirtyLeft", dirtyLeft}, {"timeGemsUnused", timeGemsUnused},
        {"dirtyCells", dirtyCells}};
}

std::optional<LabAttempt::Result> LabAttempt::Result::fromJson(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    Result r;
    const auto outcome = json.find("outcome");
    if (outcome == json.end() || !outcome->is_string())
        return std::nullopt;
    r.outcome = outcome->get<std::string>();
    if (r.outcome != "clear" && r.outcome != "timeup" && r.outcome != "none" &&
        r.outcome != kCrashed)
        return std::nullopt;
    // Each whole number within its member's range: the values themselves are
    // whatever the game gave (a clear may show time below zero).
    auto whole = [&json](const char* name, auto& member) {
        using Member = std::remove_reference_t<decltype(member)>;
        const auto value = json.find(name);
        if (value == json.end() || !value->is_number_integer())
            return false;
        // Compared as unsigned, so that a large value such as a mask with bit 63 set is not
        // misread as a negative number.
        if (value->is_number_unsigned()) {
            if (value->get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<Member>::max()))
                return false;
            member = static_cast<Member>(value->get<std::uint64_t>());
            return true;
        }
        const auto n = value->get<std::int64_t>();
        // For an unsigned member the minimum is 0, so negatives are refused; a signed one takes
        // -3. The n > 0 test keeps a negative n from turning into a huge unsigned number in the
        // upper check.
        if (n < static_cast<std::int64_t>(std::numeric_limits<Member>::min()) ||
            (n > 0 && static_cast<std::uint64_t>(n) >
                          static_cast<std::uint64_t>(std::numeric_limits<Member>::max())))
            return false;
        member = static_cast<Member>(n);
        return true;
    };
    if (!whole("score", r.score) || !whole("timeLeft", r.timeLeft) || !whole("stars", r.stars) ||
        !whole("frames", r.frames) || !whole("moves", r.moves) ||
        !whole("reshuffles", r.reshuffles) || !whole("dirtyLeft", r.dirtyLeft) ||
        !whole("timeGemsUnused", r.timeGemsUnused) || !whole("dirtyCells", r.dirtyCells))
        return std::nullopt;
    return r;
}

LabAttempt::LabAttempt(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

// These belong to the process, not to a Runner, so without the reset an attempt would start with
// the epoch, frame number and settings of the one before, and its result would depend on the order
// of play.
void LabAttempt::resetProcessState() {
    engine::RunTeardown::run();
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
    // Set to the same value for every attempt, so that the plan is what differs between two runs.
    options.epoch = 0;
    options.autoplay = true;
    options.bot = plan.bot;
    options.exitOnResult = true;
    options.dataDir = m_dataDir;
    // Whatever the environment says: a login would put the service's replies,
    // and the numbers banners draw when they land, into the results.
    options.offline = true;

    Result result;
    Runner runner(std::move(options));
    // A run that cannot begin yields the untouched default result, with no frames or moves filled
    // in.
    if (!runner.begin(std::nullopt))
        return result;
    // The body is empty because advance() does the work of each step and its return value says
    // whether to go on.
    while (runner.advance()) {
    }
    result.frames = runner.frame();
    if (const AutoPlayer* player = runner.player())
        result.moves = player->moveCount();
    // Read while the runner is still in scope. Without a scene the outcome stays at its default,
    // but frames and moves are already set.
    if (const GameScene* game = GameScene::getInstance())
        readResult(*game, result);
    return result;
}
