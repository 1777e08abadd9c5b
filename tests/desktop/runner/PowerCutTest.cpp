// Power cuts at random points of real play. The built-in player plays a few
// stages through the runner, in this process, one start of the game each,
// over a disk that records every write and sync; each store line of the
// trace is noted with how far the record had come. A trial rebuilds what the
// disk holds after the power failed at a random point of the record (changes
// since the last sync partly lost, a write maybe torn), opens the store there
// as the game does and checks it: SQLite's integrity check passes, nothing
// is set aside, and no value is lost that a store line had reported before
// the cut. A value of the commit the cut fell into may be old or new.
//
// TELLUMBO_POWER_CUTS=N runs N trials instead of 300; tools/power-cuts.sh
// runs 1,000.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/runner/Runner.hpp"
#include "desktop/runner/RunnerOptions.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "engine/Trace.hpp"
#include "tests/desktop/RunnerProcess.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/SimulatedDisk.hpp"
#include "tests/support/TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::SimulatedDisk;

constexpr int kStages = 3;
constexpr int kDefaultTrials = 300;
constexpr std::uint64_t kSeed = 11;

// A store line, its value as getStringForKey gives it, and how many disk
// operations had run when it came.
struct TracedWrite {
    std::size_t ops;
    std::string key;
    std::string value;
};

struct Recording {
    std::vector<SimulatedDisk::Op> ops;
    std::vector<TracedWrite> writes;
    std::size_t syncs = 0;
};

Recording recordPlay(const std::string& dataDir) {
    Recording recording;
    SimulatedDisk disk;
    const testsupport::LogCapture quiet;
    for (int stage = 1; stage <= kStages; ++stage) {
        engine::Trace::setSink([&](const std::string& line) {
            const auto event = nlohmann::json::parse(line);
            if (event["event"] == "store") {
                recording.writes.push_back({disk.ops().size(), event["key"].get<std::string>(),
                                            runner_test::storedText(event["value"])});
            }
        });
        const auto parsed = RunnerOptions::parse(
            {"--headless", "--start", "game", "--stage", std::to_string(stage), "--seed", "1",
             "--epoch", "0", "--autoplay", "--exit-on-result", "--data-dir", dataDir},
            false);
        Runner runner(*parsed.options);
        if (runner.begin(std::nullopt)) {
            while (runner.advance()) {
            }
        }
        runner.finish();
    }
    engine::Trace::setSink({});
    recording.ops = disk.ops();
    recording.syncs = disk.syncCount();
    return recording;
}

using Allowed = std::map<std::string, std::set<std::optional<std::string>>>;

// What each key may hold after a cut once `cut` operations had run: the
// value of its last store line before the cut (nothing without one), or a
// value of the commit in flight, the first one traced after the cut.
Allowed allowedAfter(const std::vector<TracedWrite>& writes, std::size_t cut) {
    std::map<std::string, std::optional<std::string>> durable;
    std::optional<std::size_t> inFlight;
    for (const TracedWrite& write : writes) {
        auto& value = durable[write.key];
        if (write.ops <= cut) {
            value = write.value;
        } else if (!inFlight) {
            inFlight = write.ops;
        }
    }
    Allowed allowed;
    for (const auto& [key, value] : durable) {
        allowed[key].insert(value);
    }
    for (const TracedWrite& write : writes) {
        if (inFlight && write.ops == *inFlight) {
            allowed[write.key].insert(write.value);
        }
    }
    return allowed;
}

std::string integrityOf(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        result = sqlite3_step(check) == SQLITE_ROW
                     ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                     : sqlite3_errmsg(db);
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return result;
}

std::string shown(const std::optional<std::string>& value) {
    return value ? "'" + *value + "'" : "nothing";
}

// One trial's findings: the integrity check's result and each value lost.
struct Verdict {
    std::string integrity;
    std::vector<std::string> lost;
    std::size_t logLines = 0;
};

Verdict trial(const SimulatedDisk::Files& files, const Allowed& allowed) {
    testsupport::TempDir dir;
    for (const auto& [name, bytes] : files) {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
    }
    const std::string path = dir.file("tellumbo.sqlite");
    Verdict verdict;
    {
        const testsupport::LogCapture log;
        engine::KeyValueStore store(path);
        for (const auto& [key, values] : allowed) {
            const std::optional<std::string> got =
                store.hasKey(key) ? std::optional(store.getStringForKey(key)) : std::nullopt;
            if (values.count(got) == 0) {
                std::string wanted;
                for (const auto& value : values) {
                    wanted += (wanted.empty() ? "" : " or ") + shown(value);
                }
                verdict.lost.push_back(key + " holds " + shown(got) + ", not " + wanted);
            }
        }
        verdict.logLines = log.size();
    }
    verdict.integrity = integrityOf(path);
    return verdict;
}

int trialCount() {
    const char* text = std::getenv("TELLUMBO_POWER_CUTS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : kDefaultTrials;
}

TEST(PowerCutTest, NoCutLosesAFlushedValueOrDamagesTheStore) {
    testsupport::TempDir data;
    const Recording recording = recordPlay(data.path());
    ASSERT_GT(recording.writes.size(), 8u) << "the play saved progress";

    std::mt19937_64 random(kSeed);
    const int trials = trialCount();
    int damaged = 0;
    std::size_t lost = 0;
    std::vector<std::string> examples;
    for (int k = 0; k < trials; ++k) {
        const std::size_t cut =
            std::uniform_int_distribution<std::size_t>(0, recording.ops.size())(random);
        const Verdict verdict = trial(SimulatedDisk::powerCut(recording.ops, cut, random),
                                      allowedAfter(recording.writes, cut));
        const bool intact = verdict.integrity == "ok" && verdict.logLines == 0;
        damaged += intact ? 0 : 1;
        lost += verdict.lost.size();
        if ((!intact || !verdict.lost.empty()) && examples.size() < 5) {
            std::string example = "trial " + std::to_string(k) + ", cut after operation " +
                                  std::to_string(cut) + ": integrity " + verdict.integrity + ", " +
                                  std::to_string(verdict.logLines) + " log lines";
            for (const std::string& what : verdict.lost) {
                example += "; " + what;
            }
            examples.push_back(example);
        }
    }
    std::printf("power cuts: %d trials over %zu disk operations (%zu syncs) and %zu store lines: "
                "%d stores damaged, %zu flushed values lost\n",
                trials, recording.ops.size(), recording.syncs, recording.writes.size(), damaged,
                lost);
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(lost, 0u);
    for (const std::string& example : examples) {
        ADD_FAILURE() << example;
    }
}

} // namespace
