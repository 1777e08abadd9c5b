// One drawn frame of a busy board: stage 38 in play, 640 × 960, drawn into
// the off-screen frame (what a screenshot saves) by SDL's software renderer
// (what a window without a GPU costs per frame) and by the OpenGL ES 2
// renderer on EGL's surfaceless platform (on Mesa's llvmpipe here, the CPU
// doing the GPU's work). CPU time is the process's, so llvmpipe's own
// threads count; `drawCalls` is per frame.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/InProcessGame.hpp"
#include "desktop/window/DisplayBackend.hpp"

namespace {

// The board of the README's picture: the built-in player 400 frames in.
constexpr int kWarmUpFrames = 400;

void busyBoardFrame(benchmark::State& state, const char* renderer) {
    InProcessGame game("renderer-bench", {"--headless", "--start", "game", "--stage", "38",
                                          "--seed", "3", "--epoch", "0", "--autoplay", "--frames",
                                          std::to_string(kWarmUpFrames), "--renderer", renderer});
    if (!game.error().empty()) {
        state.SkipWithError(game.error().c_str());
        return;
    }
    Runner& runner = game.runner();
    while (runner.advance()) {
    }
    if (runner.frame() != kWarmUpFrames) {
        state.SkipWithError("the run ended before the board filled");
        return;
    }
    DisplayBackend& display = runner.display();
    // Textures are made on first use: that frame is not the steady cost.
    display.renderOffscreen();
    if (display.drawCallsLastFrame() == 0) {
        state.SkipWithError("nothing was drawn (no EGL for --renderer gles?)");
        return;
    }
    for (auto _ : state)
        display.renderOffscreen();
    state.counters["drawCalls"] = display.drawCallsLastFrame();
}

} // namespace

BENCHMARK_CAPTURE(busyBoardFrame, software, "software")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(busyBoardFrame, gles, "gles")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
