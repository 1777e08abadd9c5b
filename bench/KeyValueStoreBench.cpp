// What one saved write costs: a value stored and flushed, as every screen
// saves progress, on a store file under the temporary directory (TMPDIR). On
// a tmpfs there syncs cost nothing and the figure says nothing; run it on the
// disk the game's data lives on. The syncs behind each write are counted from
// outside, e.g. `strace -f -c -e trace=fsync,fdatasync` over a fixed count.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <functional>

#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "store/UserEncryptionUtil.hpp"

namespace {

void onStore(benchmark::State& state,
             const std::function<void(engine::KeyValueStore&, long n)>& write) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tellumbo-store-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const engine::Log::Sink oldSink = engine::Log::setSink([](const std::string&) {});
    {
        engine::KeyValueStore store((dir / "tellumbo.sqlite").string());
        long n = 0;
        for (auto _ : state) {
            write(store, n);
            ++n;
        }
    }
    engine::Log::setSink(oldSink);
    std::filesystem::remove_all(dir);
}

void flushedWrite(benchmark::State& state) {
    onStore(state, [](engine::KeyValueStore& store, long n) {
        store.setStringForKey("KEY_STAGE_SCORE" + std::to_string(n % 80 + 1), std::to_string(n));
        store.flush();
    });
}

// A best total, which is written by its rule: the commit reads what the file
// holds first.
void flushedOrderedWrite(benchmark::State& state) {
    onStore(state, [](engine::KeyValueStore& store, long n) {
        const std::string key = "KEY_STAGE_HIGHEST_SCORE" + std::to_string(n % 80 + 1);
        UserEncryptionUtil::setIntegerForKey(&store, key.c_str(), key.c_str(), static_cast<int>(n));
    });
}

} // namespace

BENCHMARK(flushedWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(flushedOrderedWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();
// A fixed count, for counting the syncs of each write from outside.
BENCHMARK(flushedWrite)
    ->Name("flushedWrite/1000")
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

BENCHMARK_MAIN();
