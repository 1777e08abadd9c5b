// Saved progress that nothing lowers: not a store locked at start, whose
// reads give defaults, nor a second copy of the game on the same data
// directory, which had not seen the other's saves. The game plays through
// the real runner (in this process for the lock, as whole processes for the
// copies) and the file is read afterwards as the next start would.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/runner/Runner.hpp"
#include "desktop/runner/RunnerOptions.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Trace.hpp"
#include "store/UserEncryptionUtil.hpp"
#include "tests/desktop/RunnerProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// A saved entry as the next start reads it.
int saved(const std::string& dataDir, const std::string& key, int fallback = 0) {
    engine::KeyValueStore store(dataDir + "/tellumbo.sqlite");
    return UserEncryptionUtil::getIntegerForKey(&store, key.c_str(), key.c_str(), fallback);
}

std::string stageKey(const char* prefix, int stage) {
    return UserEncryptionUtil::stageKey(prefix, stage);
}

// Another program holding the store as the sqlite3 shell does with
// "PRAGMA locking_mode=EXCLUSIVE" and a write: nobody else reads or writes
// it until the connection closes.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const std::string& path) {
        EXPECT_EQ(sqlite3_open(path.c_str(), &m_db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_db,
                               "PRAGMA locking_mode=EXCLUSIVE; UPDATE kv SET value=value WHERE "
                               "key='KEY_SELECTED_STAGE'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(m_db);
    }
    ~ExclusiveHolder() { release(); }
    ExclusiveHolder(const ExclusiveHolder&) = delete;
    ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;
    void release() {
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3* m_db = nullptr;
};

// A run of the runner in this process; `beforeEnd` runs once its frames are
// over and before it is taken down (and its last writes committed).
struct Played {
    std::optional<nlohmann::json> result;
    std::vector<std::string> log;
};

Played play(std::vector<std::string> args, const std::string& dataDir,
            const std::function<void(std::uint64_t frame)>& everyFrame = {},
            const std::function<void()>& beforeEnd = {}) {
    Played played;
    const testsupport::LogCapture log;
    engine::Trace::setSink([&](const std::string& line) {
        const auto event = nlohmann::json::parse(line);
        if (event["event"] == "result") {
            played.result = event;
        }
    });
    args.insert(args.begin(), {"--headless", "--data-dir", dataDir, "--epoch", "0"});
    const auto parsed = RunnerOptions::parse(args, false);
    EXPECT_TRUE(parsed.options.has_value());
    {
        Runner runner(*parsed.options);
        if (runner.begin(std::nullopt)) {
            while (runner.advance()) {
                if (everyFrame) {
                    everyFrame(runner.frame());
                }
            }
        }
        if (beforeEnd) {
            beforeEnd();
        }
        EXPECT_EQ(runner.finish(), 0);
    }
    engine::Trace::setSink({});
    played.log = log.lines();
    return played;
}

const std::vector<std::string> kFirstClear = {
    "--start", "game",       "--stage", "1",       "--seed",
    "2",       "--autoplay", "--bot",   "classic", "--exit-on-result"};
// A clear of the same stage with a lower total than the first.
const std::vector<std::string> kLowerClear = {
    "--start", "game",       "--stage", "1",      "--seed",
    "3",       "--autoplay", "--bot",   "greedy", "--exit-on-result"};

TEST(SavedProgressTest, AStoreLockedAtStartLowersNothingItHolds) {
    TempDir dir;
    TempDir fresh;
    const std::string store = dir.file("tellumbo.sqlite");
    ASSERT_EQ(play(kFirstClear, dir.path()).result.value()["outcome"], "clear");
    const int best = saved(dir.path(), "KEY_STAGE_HIGHEST_SCORE1");
    play(kLowerClear, fresh.path());
    ASSERT_LT(saved(fresh.path(), "KEY_STAGE_HIGHEST_SCORE1"), best) << "the second clear is lower";
    ASSERT_EQ(saved(dir.path(), "KEY_STAGE_STATUS1"), 2);
    ASSERT_EQ(saved(dir.path(), "KEY_GAME_PLAY_TIME"), 1);

    // The stage map, read while locked, sees stage 1 as never played and
    // opens it; the lock goes 100 frames in.
    {
        ExclusiveHolder holder(store);
        const Played map = play({"--start", "map", "--seed", "1", "--frames", "300"}, dir.path(),
                                [&](std::uint64_t frame) {
                                    if (frame == 100) {
                                        holder.release();
                                    }
                                });
        EXPECT_EQ(std::count_if(map.log.begin(), map.log.end(),
                                [](const std::string& line) {
                                    return line.find("locked by another process") !=
                                           std::string::npos;
                                }),
                  1);
    }
    EXPECT_EQ(saved(dir.path(), "KEY_STAGE_STATUS1"), 2) << "a cleared stage stays cleared";

    // A whole attempt while locked, the lock gone only as it closes: its
    // results meet the saved ones then.
    {
        ExclusiveHolder holder(store);
        play(kLowerClear, dir.path(), {}, [&] { holder.release(); });
    }
    EXPECT_EQ(saved(dir.path(), "KEY_STAGE_HIGHEST_SCORE1"), best) << "the best total stays";
    EXPECT_EQ(saved(dir.path(), "KEY_STAGE_STATUS1"), 2);
    EXPECT_EQ(saved(dir.path(), "KEY_STAGE_STATUS2"), 1);
    EXPECT_EQ(saved(dir.path(), "KEY_GAME_STARS_GOT1"), 3);
    EXPECT_EQ(saved(dir.path(), "KEY_GAME_PLAY_TIME"), 2) << "both result screens count";
}

// Copies of the game playing stages side by side on one data directory, a
// round at a time: every clear and every result screen of each is saved.
class SavedProgressProcessTest : public runner_test::RunnerProcessFixture {};

TEST_F(SavedProgressProcessTest, CopiesOnOneDataDirectoryLoseNothingEitherSaved) {
    constexpr int kCopies = 20;
    constexpr int kRounds = 10;
    const std::string data = (m_dir / "data").string();
    std::map<int, int> clears; // by stage
    int results = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<testsupport::ChildProcess>> copies;
        for (int copy = 0; copy < kCopies; ++copy) {
            const int stage = copy + 1;
            testsupport::ChildProcess::Options options;
            options.pipeFd = 1;
            options.environment = {"DISPLAY", "WAYLAND_DISPLAY"};
            copies.push_back(std::make_unique<testsupport::ChildProcess>(
                std::vector<std::string>{m_program, "--headless", "--data-dir", data, "--start",
                                         "game", "--stage", std::to_string(stage), "--seed",
                                         std::to_string(round + 1), "--epoch", "0", "--autoplay",
                                         "--bot", "planner", "--exit-on-result", "--trace", "-"},
                options));
            ASSERT_TRUE(copies.back()->started());
        }
        for (auto& copy : copies) {
            std::string line;
            while (copy->readLine(line, std::chrono::seconds(120)) ==
                   testsupport::ChildProcess::Read::Line) {
                const auto event = nlohmann::json::parse(line, nullptr, false);
                if (event.is_object() && event.value("event", "") == "result") {
                    ++results;
                    if (event["outcome"] == "clear") {
                        ++clears[event["stage"].get<int>()];
                    }
                }
            }
            EXPECT_EQ(copy->wait(), 0);
        }
    }
    EXPECT_EQ(results, kCopies * kRounds);
    const int counted = saved(data, "KEY_GAME_PLAY_TIME");
    EXPECT_EQ(counted, results) << "every result screen counted";
    int lowered = 0;
    for (const auto& [stage, count] : clears) {
        SCOPED_TRACE("stage " + std::to_string(stage) + ", cleared " + std::to_string(count));
        const int status = saved(data, stageKey("KEY_STAGE_STATUS", stage));
        const int stars = saved(data, stageKey("KEY_GAME_STARS_GOT", stage));
        EXPECT_EQ(status, 2);
        EXPECT_GE(saved(data, stageKey("KEY_STAGE_STATUS", stage + 1)), 1);
        EXPECT_GE(stars, 1);
        lowered += status != 2 || stars < 1 ? 1 : 0;
    }
    std::printf("copies: %d copies x %d rounds, %d results, %zu stages cleared: %d stages "
                "lowered, %d of %d result screens not counted\n",
                kCopies, kRounds, results, clears.size(), lowered, results - counted, results);
}

} // namespace
