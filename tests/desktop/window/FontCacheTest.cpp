// One font face per file, switched between sizes: what it draws must be what a
// font opened at that size draws, whatever sizes and alignments came before.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <memory>
#include <string>

#include "desktop/window/FontCache.hpp"
#include "desktop/window/PlaceholderArt.hpp"
#include "tests/support/LogCapture.hpp"

namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

const char* const kText = "Stage 38 \xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8 wraps here";
constexpr Uint32 kWrap = 90;

Surface render(TTF_Font* font) {
    return Surface(
        TTF_RenderUTF8_Blended_Wrapped(font, kText, SDL_Color{255, 255, 255, 255}, kWrap));
}

bool samePixels(SDL_Surface* a, SDL_Surface* b) {
    if (!a || !b || a->w != b->w || a->h != b->h || a->format->format != b->format->format)
        return false;
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch,
                        static_cast<const Uint8*>(b->pixels) + y * b->pitch,
                        static_cast<std::size_t>(a->w) * 4) != 0)
            return false;
    return true;
}

class FontCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (TTF_WasInit() == 0)
            TTF_Init();
    }
    // What TTF_OpenFont at that size draws, aligned so.
    static Surface fresh(int sizePx, int align) {
        TTF_Font* font = TTF_OpenFont(PlaceholderArt::fontPath().c_str(), sizePx);
        if (!font)
            return nullptr;
        TTF_SetFontWrappedAlign(font, align);
        Surface s = render(font);
        TTF_CloseFont(font);
        return s;
    }
};

TEST_F(FontCacheTest, OneFontPerFileDrawsEverySizeAsAFontOpenedAtIt) {
    FontCache cache;
    const std::string path = PlaceholderArt::fontPath();
    TTF_Font* first = cache.at(path, 24, TTF_WRAPPED_ALIGN_LEFT);
    ASSERT_NE(first, nullptr) << "no font at " << path;
    struct Use {
        int sizePx;
        int align;
    };
    // Sizes up and down, alignments changed in between, and back again.
    for (const Use use : {Use{24, TTF_WRAPPED_ALIGN_LEFT}, Use{11, TTF_WRAPPED_ALIGN_CENTER},
                          Use{40, TTF_WRAPPED_ALIGN_RIGHT}, Use{24, TTF_WRAPPED_ALIGN_LEFT},
                          Use{11, TTF_WRAPPED_ALIGN_LEFT}, Use{40, TTF_WRAPPED_ALIGN_CENTER}}) {
        TTF_Font* font = cache.at(path, use.sizePx, use.align);
        EXPECT_EQ(font, first) << "one font for the file";
        EXPECT_TRUE(samePixels(render(font).get(), fresh(use.sizePx, use.align).get()))
            << use.sizePx << " px, alignment " << use.align;
    }
}

TEST_F(FontCacheTest, AFileThatDoesNotOpenIsSaidOnceAndDrawsNothing) {
    FontCache cache;
    testsupport::LogCapture log;
    EXPECT_EQ(cache.at("/nonexistent/font.ttf", 20, TTF_WRAPPED_ALIGN_LEFT), nullptr);
    EXPECT_EQ(cache.at("/nonexistent/font.ttf", 30, TTF_WRAPPED_ALIGN_LEFT), nullptr);
    EXPECT_EQ(log.count("cannot open font /nonexistent/font.ttf"), 1);
}

} // namespace
