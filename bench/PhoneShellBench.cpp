// A frame through the phone's way in against the same frame in the runner,
// as whole processes: the stage 5 script of the JVM test (splash to the
// clear screen, 3,346 frames) played by the runner and by the Java shell on
// the JDK (without -Xcheck:jni), each also stopped after its first frame.
// The difference of the two lengths, divided by the frames between them, is
// the cost of a frame, start-up and teardown (the JVM's too) taken out.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
    static const fs::path dir =
        fs::temp_directory_path() / ("tellumbo-phone-bench-" + std::to_string(::getpid()));
    return dir;
}

int runOnce(std::vector<std::string> argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stages 1 to 4 cleared, once, as the JVM test starts from.
const fs::path& seeded() {
    static const fs::path dir = [] {
        const fs::path seed = scratch() / "seeded";
        fs::create_directories(seed);
        for (const char* stage : {"1", "2", "3", "4"})
            runOnce({TELLUMBO_BINARY, "--headless", "--start", "game", "--stage", stage, "--seed",
                     "1", "--epoch", "0", "--autoplay", "--exit-on-result", "--data-dir",
                     seed.string(), "--assets", TELLUMBO_ASSETS});
        return seed;
    }();
    return dir;
}

std::vector<std::string> runnerArgs(const std::string& data, int frames) {
    return {TELLUMBO_BINARY, "--headless",
            "--seed",        "5",
            "--epoch",       "0",
            "--lang",        "en",
            "--data-dir",    data,
            "--assets",      TELLUMBO_ASSETS,
            "--script",      TELLUMBO_SCRIPT,
            "--frames",      std::to_string(frames)};
}

std::vector<std::string> phoneArgs(const std::string& data, int frames) {
    return {TELLUMBO_JAVA,
            "-Djava.library.path=" TELLUMBO_LIBRARY_DIR,
            "-cp",
            TELLUMBO_LAUNCHER,
            "com.korvanite.tellumbo.boot.IsolatedLauncher",
            TELLUMBO_JARS,
            "com.korvanite.tellumbo.check.PlayScript",
            TELLUMBO_SCRIPT,
            TELLUMBO_ASSETS,
            data,
            std::to_string(frames)};
}

// Each run on a fresh copy of the seeded data.
void wholeProcess(benchmark::State& state, bool phone) {
    const int frames = static_cast<int>(state.range(0));
    const fs::path data = scratch() / "data";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(data);
        fs::copy(seeded(), data, fs::copy_options::recursive);
        state.ResumeTiming();
        const auto argv =
            phone ? phoneArgs(data.string(), frames) : runnerArgs(data.string(), frames);
        if (runOnce(argv) != 0)
            state.SkipWithError("the run failed");
    }
    state.counters["frames"] = frames;
}

void runner(benchmark::State& state) {
    wholeProcess(state, false);
}

void phone(benchmark::State& state) {
    wholeProcess(state, true);
}

} // namespace

BENCHMARK(runner)->Arg(1)->Arg(3346)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(phone)->Arg(1)->Arg(3346)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(scratch());
    return 0;
}
