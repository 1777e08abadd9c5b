// A whole 300-second attempt as a process: the built-in player on stage 5
// from start to result, wall time included start-up and teardown.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

int runOnce(const std::string& dataDir, const char* stage) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<std::string> args = {
            TELLUMBO_BINARY, "--headless", "--start", "game",       "--stage",
            stage,           "--seed",     "1",       "--autoplay", "--exit-on-result",
            "--data-dir",    dataDir};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(TELLUMBO_BINARY, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void wholeAttempt(benchmark::State& state, const char* stage) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tellumbo-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
        if (runOnce(dir.string(), stage) != 0)
            state.SkipWithError("the runner failed");
    }
    std::filesystem::remove_all(dir);
}

} // namespace

// Stage 5 clears; stage 80 runs the full 300 seconds to time-up.
BENCHMARK_CAPTURE(wholeAttempt, stage5, "5")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(wholeAttempt, stage80, "80")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
