// The runner as a whole process, wall time including start-up and teardown:
// a 300-second attempt by the built-in player on stage 5 (it clears) and on
// stage 80 (the full 300 seconds to time-up), and a headless start to the
// first frame.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

int runOnce(const std::string& dataDir, std::vector<std::string> args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        args.insert(args.begin(), TELLUMBO_BINARY);
        args.insert(args.end(), {"--data-dir", dataDir});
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

// Each run on a fresh data directory.
void wholeProcess(benchmark::State& state, const std::vector<std::string>& args) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tellumbo-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir);
        state.ResumeTiming();
        if (runOnce(dir.string(), args) != 0)
            state.SkipWithError("the runner failed");
    }
    std::filesystem::remove_all(dir);
}

std::vector<std::string> attempt(const char* stage) {
    return {"--headless", "--start", "game",       "--stage",         stage, "--seed", "1",
            "--epoch",    "0",       "--autoplay", "--exit-on-result"};
}

} // namespace

BENCHMARK_CAPTURE(wholeProcess, stage5, attempt("5"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(wholeProcess, stage80, attempt("80"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Start-up: the game scene of stage 80 built and its first frame run.
BENCHMARK_CAPTURE(wholeProcess, firstFrame,
                  std::vector<std::string>{"--headless", "--start", "game", "--stage", "80",
                                           "--seed", "1", "--epoch", "0", "--frames", "1"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
