// The runner killed (SIGKILL) the moment a store line reaches its trace, a
// pipe the test reads: every value the trace had reported is in the store
// when it is opened again, and the line came while the game still played
// (a trace held back in a buffer would only come out at the end of the run).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/KeyValueStore.hpp"
#include "tests/desktop/RunnerProcess.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/LogCapture.hpp"

namespace {

namespace fs = std::filesystem;

// Stage 1 by the built-in player saves eight times; the run goes on past
// the result for seconds (idle frames take a microsecond or two), so that
// even on a busy machine the kill comes while the game still runs.
constexpr int kStoreLines = 8;
constexpr int kReadTimeoutMs = 60000;

struct KilledRun {
    bool killedWhilePlaying = false;
    bool timedOut = false;
    int storeLines = 0;
    std::map<std::string, nlohmann::json> lastValues; // by key, from the lines that came
};

// Reads the trace line by line; at the `killAt`-th store line the runner is
// killed at once, and what it had written before it died is read to the end.
KilledRun runAndKill(const fs::path& dataDir, int killAt) {
    KilledRun run;
    testsupport::ChildProcess::Options options;
    options.pipeFd = 3;
    options.environment = {"DISPLAY", "WAYLAND_DISPLAY"};
    testsupport::ChildProcess runner({TELLUMBO_BINARY, "--headless", "--start", "game", "--stage",
                                      "1", "--seed", "1", "--epoch", "0", "--autoplay", "--frames",
                                      "2000000", "--data-dir", dataDir.string(), "--trace",
                                      "/dev/fd/3"},
                                     options);
    bool sawEnd = false;
    for (std::string line;;) {
        const auto read = runner.readLine(line, std::chrono::milliseconds(kReadTimeoutMs));
        if (read == testsupport::ChildProcess::Read::TimedOut) {
            run.timedOut = true;
            runner.signal(SIGKILL);
            break;
        }
        if (read == testsupport::ChildProcess::Read::End)
            break;
        const auto event = nlohmann::json::parse(line);
        if (event["event"] == "store") {
            if (++run.storeLines == killAt)
                runner.signal(SIGKILL);
            run.lastValues[event["key"].get<std::string>()] = event["value"];
        }
        sawEnd = sawEnd || event["event"] == "end";
    }
    runner.wait();
    run.killedWhilePlaying = runner.endedBy(SIGKILL) && !sawEnd;
    return run;
}

using RunnerKillProcessTest = runner_test::RunnerProcessFixture;

TEST_F(RunnerKillProcessTest, EveryTracedValueIsOnDiskWhenTheRunIsKilledAtItsStoreLine) {
    int lost = 0;
    for (int killAt = 1; killAt <= kStoreLines; ++killAt) {
        SCOPED_TRACE("killed at store line " + std::to_string(killAt));
        const fs::path dataDir = m_dir / ("data-" + std::to_string(killAt));
        fs::create_directories(dataDir);
        const KilledRun run = runAndKill(dataDir, killAt);
        ASSERT_FALSE(run.timedOut);
        ASSERT_GE(run.storeLines, killAt);
        EXPECT_TRUE(run.killedWhilePlaying) << "the store line came only at the end of the run";
        const testsupport::LogCapture quiet;
        engine::KeyValueStore store((dataDir / "tellumbo.sqlite").string());
        for (const auto& [key, value] : run.lastValues) {
            const bool kept =
                store.getStringForKey(key, "(none)") == runner_test::storedText(value);
            lost += kept ? 0 : 1;
            EXPECT_TRUE(kept) << key << " traced as " << value.dump() << ", stored "
                              << store.getStringForKey(key, "(none)");
        }
    }
    std::printf("kill -9 at a store line: %d trials, %d traced values lost\n", kStoreLines, lost);
}

} // namespace
