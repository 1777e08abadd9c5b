// The runner killed (SIGKILL) the moment a store line reaches its trace, a
// pipe the test reads: every value the trace had reported is in the store
// when it is opened again, and the line came while the game still played
// (a trace held back in a buffer would only come out at the end of the run).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunnerProcess.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"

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

pid_t startRunner(const fs::path& dataDir, int pipeIn, int pipeOut) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    if (pipeIn != 3) {
        ::close(pipeIn);
    }
    if (pipeOut != 3) {
        ::dup2(pipeOut, 3);
        ::close(pipeOut);
    }
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<std::string> args = {
        TELLUMBO_BINARY, "--headless", "--start",        "game",    "--stage",    "1",
        "--seed",        "1",          "--epoch",        "0",       "--autoplay", "--frames",
        "2000000",       "--data-dir", dataDir.string(), "--trace", "/dev/fd/3"};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    ::execv(TELLUMBO_BINARY, argv.data());
    ::_exit(127);
}

// Reads the trace line by line; at the `killAt`-th store line the runner is
// killed at once, and what it had written before it died is read to the end.
KilledRun runAndKill(const fs::path& dataDir, int killAt) {
    int fds[2];
    KilledRun run;
    if (::pipe(fds) != 0) {
        return run;
    }
    const pid_t pid = startRunner(dataDir, fds[0], fds[1]);
    ::close(fds[1]);
    bool sawEnd = false;
    std::string pending;
    char buffer[4096];
    for (;;) {
        pollfd ready{fds[0], POLLIN, 0};
        if (::poll(&ready, 1, kReadTimeoutMs) <= 0) {
            run.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const auto event = nlohmann::json::parse(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (event["event"] == "store") {
                if (++run.storeLines == killAt) {
                    ::kill(pid, SIGKILL);
                }
                run.lastValues[event["key"].get<std::string>()] = event["value"];
            }
            sawEnd = sawEnd || event["event"] == "end";
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.killedWhilePlaying = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && !sawEnd;
    return run;
}

using RunnerKillTest = runner_test::RunnerProcessFixture;

TEST_F(RunnerKillTest, EveryTracedValueIsOnDiskWhenTheRunIsKilledAtItsStoreLine) {
    int lost = 0;
    for (int killAt = 1; killAt <= kStoreLines; ++killAt) {
        SCOPED_TRACE("killed at store line " + std::to_string(killAt));
        const fs::path dataDir = m_dir / ("data-" + std::to_string(killAt));
        fs::create_directories(dataDir);
        const KilledRun run = runAndKill(dataDir, killAt);
        ASSERT_FALSE(run.timedOut);
        ASSERT_GE(run.storeLines, killAt);
        EXPECT_TRUE(run.killedWhilePlaying) << "the store line came only at the end of the run";
        const engine::Log::Sink oldSink = engine::Log::setSink([](const std::string&) {});
        engine::KeyValueStore store((dataDir / "tellumbo.sqlite").string());
        for (const auto& [key, value] : run.lastValues) {
            const bool kept =
                store.getStringForKey(key, "(none)") == runner_test::storedText(value);
            lost += kept ? 0 : 1;
            EXPECT_TRUE(kept) << key << " traced as " << value.dump() << ", stored "
                              << store.getStringForKey(key, "(none)");
        }
        engine::Log::setSink(oldSink);
    }
    std::printf("kill -9 at a store line: %d trials, %d traced values lost\n", kStoreLines, lost);
}

} // namespace
