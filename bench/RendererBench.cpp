// One drawn frame of a busy board: stage 38 in play, 640 × 960, drawn into
// the off-screen frame (what a screenshot saves) by SDL's software renderer
// (what a window without a GPU costs per frame) and by the OpenGL ES 2
// renderer on EGL's surfaceless platform (on Mesa's llvmpipe here, the CPU
// doing the GPU's work). CPU time is the process's, so llvmpipe's own
// threads count; `drawCalls` is per frame.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/Runner.hpp"
#include "desktop/RunnerOptions.hpp"
#include "desktop/window/DisplayBackend.hpp"

namespace {

// The board of the README's picture: the built-in player 400 frames in.
constexpr int kWarmUpFrames = 400;

void busyBoardFrame(benchmark::State& state, const char* renderer) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tellumbo-renderer-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto parsed = RunnerOptions::parse({"--headless", "--start", "game", "--stage", "38",
                                              "--seed", "3", "--epoch", "0", "--autoplay",
                                              "--frames", std::to_string(kWarmUpFrames),
                                              "--data-dir", dir.string(), "--renderer", renderer},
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
            runner.finish();
            return;
        }
        for (auto _ : state)
            display.renderOffscreen();
        state.counters["drawCalls"] = display.drawCallsLastFrame();
        runner.finish();
    }
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK_CAPTURE(busyBoardFrame, software, "software")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(busyBoardFrame, gles, "gles")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
