// The six screens of the game drawn by the OpenGL ES renderer (EGL's
// surfaceless platform, Mesa's llvmpipe headless) agree with the software
// renderer's screenshot of the same frame, and the same frame is drawn again
// after the context is lost and made anew. Each screen is one in-process run
// per renderer, the same options and script, so both draw the same frame.
//
// Agreement: at most 0.5 % of the pixels differ by more than 8 of 255 in any
// channel (rounding of colour modulation and blending differs by one or two;
// a wrong blend or a missing flip moves far more, see GlesCanvasTest).
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/runner/Runner.hpp"
#include "desktop/runner/RunnerOptions.hpp"
#include "desktop/runner/Script.hpp"
#include "desktop/window/DisplayBackend.hpp"
#include "desktop/window/EglOffscreen.hpp"
#include "desktop/window/SdlPixelSource.hpp"
#include "tests/support/PixelDiff.hpp"
#include "tests/support/TempDir.hpp"

namespace {

using testsupport::PixelDiff;

constexpr int kThreshold = 8;
constexpr double kMaxFraction = 0.005;

struct Screen {
    const char* name;
    std::vector<std::string> args;
    const char* script; // empty: none
    int frames;         // the picture is of the frame after these
};

void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.name;
}

// A pinch: two fingers land about the map's middle and spread apart.
const char* const kPinch = "10 down 1 280 440\n10 down 2 360 520\n"
                           "11 move 1 240 400\n11 move 2 400 560\n"
                           "12 move 1 200 360\n12 move 2 440 600\n"
                           "13 up 1 200 360\n13 up 2 440 600\n";

const Screen kScreens[] = {
    {"title", {"--start", "title", "--seed", "1"}, "", 60},
    {"zoomedmap", {"--start", "map", "--seed", "1"}, kPinch, 60},
    // The README's board: special gems on it and the boss above it.
    {"board", {"--start", "game", "--stage", "38", "--seed", "3", "--autoplay"}, "", 400},
    // The pause button tapped on the same board.
    {"pause",
     {"--start", "game", "--stage", "38", "--seed", "3", "--autoplay"},
     "400 tap 80 920\n",
     460},
    // Stage 1 is cleared at frame 611; the clear screen stands after its fade.
    {"clear", {"--start", "game", "--stage", "1", "--seed", "1", "--autoplay"}, "", 760},
    // Stage 60's clock runs out at frame 20553.
    {"gameover", {"--start", "game", "--stage", "60", "--seed", "1", "--autoplay"}, "", 20700},
};

class GlesScreensTest : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        std::string why;
        if (!EglOffscreen::create(1, 1, why))
            GTEST_SKIP() << "no OpenGL ES through EGL: " << why;
    }

    // The screen's frame as `renderer` draws it; with `loseContext`, drawn
    // once, then again after the context was made anew (into `again`).
    PixelDiff::Picture draw(const std::string& renderer, PixelDiff::Picture* again = nullptr) {
        const Screen& screen = GetParam();
        testsupport::TempDir data;
        std::vector<std::string> args = screen.args;
        for (const std::string& extra :
             {std::string("--headless"), std::string("--epoch"), std::string("0"),
              std::string("--frames"), std::to_string(screen.frames), std::string("--data-dir"),
              data.path(), std::string("--renderer"), renderer})
            args.push_back(extra);
        const auto parsed = RunnerOptions::parse(args, false);
        EXPECT_TRUE(parsed.options) << parsed.error;
        if (!parsed.options)
            return {};
        std::optional<Script> script;
        if (*screen.script) {
            auto result = Script::parseText(screen.script);
            EXPECT_TRUE(result.script) << result.error;
            script = std::move(result.script);
        }
        Runner runner(*parsed.options);
        EXPECT_TRUE(runner.begin(std::move(script)));
        while (runner.advance()) {
        }
        EXPECT_EQ(runner.frame(), static_cast<std::uint64_t>(screen.frames));
        const PixelDiff::Picture picture = shot(runner.display(), data.file("first.png"));
        if (again) {
            EXPECT_TRUE(runner.display().recreateGraphicsContext());
            *again = shot(runner.display(), data.file("again.png"));
        }
        EXPECT_EQ(runner.finish(), 0);
        return picture;
    }

    static PixelDiff::Picture shot(DisplayBackend& display, const std::string& path) {
        EXPECT_TRUE(display.saveScreenshot(path));
        const auto pixels = SdlPixelSource::takePixels(IMG_Load(path.c_str()));
        return {pixels.width, pixels.height, pixels.rgba};
    }
};

TEST_P(GlesScreensTest, AgreesWithTheSoftwareRendererAndSurvivesAContextLoss) {
    const PixelDiff::Picture software = draw("software");
    PixelDiff::Picture afterLoss;
    const PixelDiff::Picture gles = draw("gles", &afterLoss);
    ASSERT_EQ(software.width, 640);
    ASSERT_EQ(software.height, 960);

    const PixelDiff::Result agreement = PixelDiff::compare(software, gles, kThreshold);
    EXPECT_TRUE(agreement.within(kMaxFraction)) << testing::PrintToString(agreement);
    // The same context's work on the same frame: the same pixels exactly.
    const PixelDiff::Result again = PixelDiff::compare(gles, afterLoss, 0);
    EXPECT_EQ(again.differing, 0u) << testing::PrintToString(again);
}

INSTANTIATE_TEST_SUITE_P(Screens, GlesScreensTest, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
