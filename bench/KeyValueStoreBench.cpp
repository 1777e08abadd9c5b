// What one saved write costs: a value stored and flushed, as every screen
// saves progress, on a store file under the temporary directory (TMPDIR). On
// a tmpfs there syncs cost nothing and the figure says nothing; run it on the
// disk the game's data lives on. The syncs behind each write are counted from
// outside, e.g. `strace -f -c -e trace=fsync,fdatasync` over a fixed count.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"

namespace {

void flushedWrite(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tellumbo-store-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const engine::Log::Sink oldSink = engine::Log::setSink([](const std::string&) {});
    {
        engine::KeyValueStore store((dir / "tellumbo.sqlite").string());
        long n = 0;
        for (auto _ : state) {
            store.setStringForKey("KEY_STAGE_SCORE" + std::to_string(n % 80 + 1),
                                  std::to_string(n));
            store.flush();
            ++n;
        }
    }
    engine::Log::setSink(oldSink);
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(flushedWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
// A fixed count, for counting the syncs of each write from outside.
BENCHMARK(flushedWrite)
    ->Name("flushedWrite/1000")
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

BENCHMARK_MAIN();
