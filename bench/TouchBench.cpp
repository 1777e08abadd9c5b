// A finger landing on the game scene in play: stage 80 with the built-in
// player, frames of play between the touches (so the board and its effects
// change the scene tree as they do in a game), each touch a began and an
// ended below the board. Only the two dispatches are timed; callgrind counts
// them on their own with --toggle-collect='*benchTouchBegan*' (see the README).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/Runner.hpp"
#include "desktop/RunnerOptions.hpp"
#include "engine/Director.hpp"
#include "engine/Touch.hpp"

namespace {

constexpr int kWarmUpFrames = 600;
constexpr int kFramesBetweenTouches = 20;
constexpr int kTouches = 400;
// Below the board, clear of the buttons: every layer hears it, none acts.
const engine::Vec2 kPoint{320, 30};

[[gnu::noinline]] void benchTouchBegan() {
    engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::Began, {{5, kPoint}});
}

[[gnu::noinline]] void benchTouchEnded() {
    engine::Director::getInstance()->dispatchTouches(engine::TouchPhase::Ended, {{5, kPoint}});
}

void BM_TouchBeganInPlay(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tellumbo-touch-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const int frames = kWarmUpFrames + (kTouches + 10) * kFramesBetweenTouches;
    const auto parsed = RunnerOptions::parse(
        {"--headless", "--start", "game", "--stage", "80", "--seed", "1", "--epoch", "0",
         "--autoplay", "--frames", std::to_string(frames), "--data-dir", dir.string()},
        false);
    if (!parsed.options) {
        state.SkipWithError(parsed.error.c_str());
        return;
    }
    {
        Runner runner(*parsed.options);
        if (!runner.begin(std::nullopt)) {
            state.SkipWithError("the runner did not start");
            return;
        }
        while (runner.frame() < static_cast<std::uint64_t>(kWarmUpFrames) && runner.advance()) {
        }
        for (auto _ : state) {
            state.PauseTiming();
            for (int k = 0; k < kFramesBetweenTouches; ++k)
                if (!runner.advance())
                    break;
            state.ResumeTiming();
            benchTouchBegan();
            benchTouchEnded();
        }
        runner.finish();
    }
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(BM_TouchBeganInPlay)->Iterations(kTouches)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
