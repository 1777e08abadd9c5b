// A finger landing on the game scene in play: stage 80 with the built-in
// player, frames of play between the touches (so the board and its effects
// change the scene tree as they do in a game), each touch a began and an
// ended below the board. Only the two dispatches are timed; callgrind counts
// them on their own with --toggle-collect='*benchTouchBegan*' (see the README).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/InProcessGame.hpp"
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
    const int frames = kWarmUpFrames + (kTouches + 10) * kFramesBetweenTouches;
    InProcessGame game("touch-bench",
                       {"--headless", "--start", "game", "--stage", "80", "--seed", "1", "--epoch",
                        "0", "--autoplay", "--frames", std::to_string(frames)});
    if (!game.error().empty()) {
        state.SkipWithError(game.error().c_str());
        return;
    }
    Runner& runner = game.runner();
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
}

} // namespace

BENCHMARK(BM_TouchBeganInPlay)->Iterations(kTouches)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
