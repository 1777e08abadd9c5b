// The phone's pixels for the GL canvas: pictures read through the engine's
// asset source and decoded by the engine, stand-ins at the layout's size for
// what is missing or does not decode, texts from the host's renderer, and
// the same pixels every time they are asked for (as after a context loss).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "android/PhonePixelSource.hpp"
#include "engine/FileUtils.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Texture2D.hpp"
#include "tests/engine/ImageTestSupport.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TraceRecorder.hpp"

namespace {

using Pixels = render::PixelSource::Pixels;
using testsupport::LogCapture;

// An empty path with placeholder set describes a picture the package lacks; a path without it, one
// that was there at layout.
engine::RefPtr<engine::Texture2D> texture(const std::string& name, const std::string& path, float w,
                                          float h, bool placeholder) {
    return engine::makeRef<engine::Texture2D>(name, path, engine::Size(w, h), placeholder);
}

// Four bytes a pixel, rows one after another: (4, 2) in a picture 5 wide starts at (2 * 5 + 4) * 4
// = 56. The point must lie inside the picture, as nothing checks it.
std::vector<std::uint8_t> pixelAt(const Pixels& p, int x, int y) {
    const auto at = (static_cast<std::size_t>(y) * p.width + x) * 4;
    return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2], p.rgba[at + 3]};
}

// Answers with a picture as wide as the text is long, and notes what it was
// asked.
class CountingText : public TextRenderer {
public:
    Pixels render(const std::string& text, const std::string& font, int sizePx, int wrapPx,
                  render::Canvas::Align align) override {
        // Joined into one string, so that a single comparison covers every argument and the number
        // of calls; the alignment goes in as its enum number.
        asked.push_back(text + "|" + font + "|" + std::to_string(sizePx) + "|" +
                        std::to_string(wrapPx) + "|" + std::to_string(static_cast<int>(align)));
        // The length is in bytes, not characters, so text outside ASCII gives a wider picture than
        // it has letters.
        const int w = static_cast<int>(text.size());
        return Pixels{w, 1, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * 4, 255)};
    }
    std::vector<std::string> asked;
};

TEST(PhonePixelSourceTest, PicturesAreDecodedAndWhatIsMissingIsAStandIn) {
    testsupport::TempDir dir;
    dir.write("gradient.png", imagetest::encodePng(5, 3));
    // The first 60 bytes keep the start of a PNG but not its end, which is what the "cut short"
    // log line further down relies on.
    dir.write("broken.png", imagetest::encodePng(5, 3).substr(0, 60));
    PhonePixelSource source;
    LogCapture log;
    testsupport::TraceRecorder trace;

    const Pixels decoded =
        source.image(*texture("gradient.png", dir.file("gradient.png"), 5, 3, false), "");
    ASSERT_EQ(decoded.width, 5);
    ASSERT_EQ(decoded.height, 3);
    // encodePng's gradient: byte k of row y is 3k + 5y; (4, 2) starts at byte 12.
    EXPECT_EQ(pixelAt(decoded, 4, 2), (std::vector<std::uint8_t>{46, 49, 52, 255}));

    struct Row {
        const char* reason;
        engine::RefPtr<engine::Texture2D> texture;
        std::string role;
        int width, height;
        const char* standInOf; // whose colour the stand-in has
    };
    const std::vector<Row> rows = {
        {"missing from the package: the layout's size",
         texture("1.home/bg_btn.png", "", 640, 160, true), "", 640, 160, "1.home/bg_btn.png"},
        {"a named button: its role's colour", texture("btn.png", "", 110, 110, true), "share", 110,
         110, "share"},
        {"a fractional size: whole pixels that hold it", texture("half.png", "", 10.5f, 3, true),
         "", 11, 3, "half.png"},
        {"bytes that do not decode: the size it was laid out at",
         texture("broken.png", dir.file("broken.png"), 5, 3, false), "", 5, 3, "broken.png"},
        {"a file that is gone", texture("gone.png", dir.file("gone.png"), 7, 2, false), "", 7, 2,
         "gone.png"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        const Pixels got = source.image(*row.texture, row.role);
        const Pixels expected = PhonePixelSource::standIn(row.standInOf, row.width, row.height);
        EXPECT_EQ(got.width, row.width);
        EXPECT_EQ(got.height, row.height);
        EXPECT_EQ(got.rgba, expected.rgba);
        // Asked again, as after a context loss: the same pixels.
        EXPECT_EQ(source.image(*row.texture, row.role).rgba, got.rgba);
    }
    // Two for each file, because the loop asks for every picture twice: a failed decode is tried
    // and logged anew, not remembered.
    EXPECT_EQ(log.count("cannot decode image broken.png: PNG: cut short"), 2);
    EXPECT_EQ(log.count("cannot decode image gone.png: cannot be read"), 2);
    EXPECT_TRUE(trace.events("log").empty()) << "drawing is not traced";
}

TEST(PhonePixelSourceTest, StandInsAreOpaqueFramedAndApart) {
    const Pixels a = PhonePixelSource::standIn("a.png", 6, 5);
    const Pixels b = PhonePixelSource::standIn("b.png", 6, 5);
    ASSERT_EQ(a.rgba.size(), 6u * 5 * 4);
    // (3, 2) lies inside the 6 x 5 picture and (0, 0) on its frame. Different names must give
    // different inner colours.
    EXPECT_NE(pixelAt(a, 3, 2), pixelAt(b, 3, 2));
    const auto inside = pixelAt(a, 3, 2), edge = pixelAt(a, 0, 0);
    // Colour channels only, as alpha is not halved on the frame. The halving is in whole numbers:
    // 101 inside gives 50 at the edge.
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(inside[c], 64) << "never black, as the frame behind it is";
        EXPECT_EQ(edge[c], inside[c] / 2);
    }
    // Starts at 3 and steps by 4, so it meets the alpha byte of each pixel.
    for (std::size_t k = 3; k < a.rgba.size(); k += 4)
        EXPECT_EQ(a.rgba[k], 255);
    // A zero side, a negative side and one past 4096 must all give an empty picture.
    for (const auto& [w, h] : {std::pair{0, 5}, {5, -1}, {4097, 1}})
        EXPECT_TRUE(PhonePixelSource::standIn("a.png", w, h).empty()) << w << " x " << h;
}

TEST(PhonePixelSourceTest, AnAtlasIsARowOfCellsOneColourACharacter) {
    PhonePixelSource source;
    const auto digits = texture("digits.png", "", 0, 0, true);
    const Pixels atlas = source.atlas(*digits, 4, 3, '0', 16);
    ASSERT_EQ(atlas.width, 64);
    ASSERT_EQ(atlas.height, 3);
    EXPECT_EQ(pixelAt(atlas, 1, 1), pixelAt(PhonePixelSource::standIn("digits.png0", 4, 3), 1, 1));
    // x = 61 is the second column of cell 15, since 15 * 4 + 1 = 61, and 15 characters after '0'
    // comes '?'.
    EXPECT_EQ(pixelAt(atlas, 61, 1), pixelAt(PhonePixelSource::standIn("digits.png?", 4, 3), 1, 1));
    EXPECT_NE(pixelAt(atlas, 1, 1), pixelAt(atlas, 5, 1));
    // Each cell is within the limit, but 16 of them would be 65536 wide: the whole row is what
    // counts.
    EXPECT_TRUE(source.atlas(*digits, 4096, 3, '0', 16).empty()) << "wider than any texture";
    EXPECT_TRUE(source.atlas(*digits, 0, 3, '0', 16).empty());
}

// Without a renderer two different texts both come back empty, yet the log line appears once. A
// renderer set after that failure must still be used.
TEST(PhonePixelSourceTest, TextsComeFromTheHostsRendererOrAreNotDrawn) {
    PhonePixelSource source;
    LogCapture log;
    EXPECT_TRUE(source.text("TIME", "", 20, 0, render::Canvas::Align::Left).empty());
    EXPECT_TRUE(source.text("SCORE", "", 20, 0, render::Canvas::Align::Left).empty());
    EXPECT_EQ(log.count("the host gave no text renderer"), 1) << "said once";

    auto text = std::make_unique<CountingText>();
    // Taken before the move, as the source owns the renderer afterwards; the reference is valid
    // only while the source keeps it.
    CountingText& counting = *text;
    source.setTextRenderer(std::move(text));
    const Pixels got =
        source.text("全てのパネル", "Marker Felt.ttf", 30, 450, render::Canvas::Align::Center);
    // Six characters of three UTF-8 bytes each make 18, the byte length CountingText uses as its
    // width.
    EXPECT_EQ(got.width, 18);
    EXPECT_EQ(counting.asked, std::vector<std::string>{"全てのパネル|Marker Felt.ttf|30|450|1"});
}

} // namespace
