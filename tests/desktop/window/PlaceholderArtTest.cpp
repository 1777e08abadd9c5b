// The stand-in artwork: sizes that the layouts can live with, and pictures
// that a player can tell apart.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "desktop/window/PlaceholderArt.hpp"

namespace {

using engine::Size;

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// What a picture looks like, reduced: which pixels are drawn, and their mean
// colour and brightness.
struct Look {
    // One entry for each pixel of the area, row by row, drawn or not, so that entry k means the
    // same place in two areas of one size.
    std::vector<bool> mask;
    // Sums while lookOf runs, means over the drawn pixels once it returns.
    double r = 0, g = 0, b = 0;
    int drawn = 0;
    [[nodiscard]] double brightness() const { return (r + g + b) / 3; }
};

// The area must lie inside the surface, and the surface must have 32-bit pixels, as each row is
// read as Uint32.
Look lookOf(SDL_Surface* s, SDL_Rect area) {
    Look look;
    for (int y = area.y; y < area.y + area.h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = area.x; x < area.x + area.w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
            // Pushed before the skip below, so that see-through pixels keep their place in the
            // mask while staying out of the colour.
            look.mask.push_back(a > 128);
            if (a <= 128)
                continue;
            ++look.drawn;
            look.r += r;
            look.g += g;
            look.b += b;
        }
    }
    // With nothing drawn the means stay 0 instead of being divided by zero.
    if (look.drawn > 0) {
        look.r /= look.drawn;
        look.g /= look.drawn;
        look.b /= look.drawn;
    }
    return look;
}

// Counts the places drawn in one look and not in the other. It stops at the shorter mask, and it
// compares like with like only for areas of the same width.
int maskDifference(const Look& a, const Look& b) {
    int d = 0;
    for (std::size_t k = 0; k < a.mask.size() && k < b.mask.size(); ++k)
        d += a.mask[k] != b.mask[k];
    return d;
}

// Sum of the differences of the three mean channels, from 0 for the same colour to 765 for black
// against white. It says nothing about shape.
double colourDistance(const Look& a, const Look& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Pixels whose colour or cover differs clearly between two pictures of one size.
int pixelDifference(SDL_Surface* a, SDL_Surface* b) {
    int d = 0;
    // Only the part that both pictures share is compared, so a difference in size does not count
    // by itself.
    for (int y = 0; y < std::min(a->h, b->h); ++y) {
        const auto* ra =
            reinterpret_cast<const Uint32*>(static_cast<Uint8*>(a->pixels) + y * a->pitch);
        const auto* rb =
            reinterpret_cast<const Uint32*>(static_cast<Uint8*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < std::min(a->w, b->w); ++x) {
            Uint8 c1[4], c2[4];
            SDL_GetRGBA(ra[x], a->format, &c1[0], &c1[1], &c1[2], &c1[3]);
            SDL_GetRGBA(rb[x], b->format, &c2[0], &c2[1], &c2[2], &c2[3]);
            int sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += std::abs(c1[k] - c2[k]);
            // The differences of all four channels, alpha included, are added up: 15 in each makes
            // 60 and does not count yet, while a pixel drawn in one picture and fully clear in the
            // other does.
            d += sum > 60;
        }
    }
    return d;
}

class PlaceholderArtTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The captions and digits need SDL_ttf, and another suite in
    // the same program may have started it already.
    static void SetUpTestSuite() {
        if (TTF_WasInit() == 0)
            TTF_Init();
    }

    Surface picture(const std::string& name) const {
        // A slash marks the name of an image file, anything else a frame of a sprite sheet; the
        // two are sized by different calls.
        const auto size =
            name.find('/') == std::string::npos ? m_art.frameSize(name) : m_art.imageSize(name);
        EXPECT_TRUE(size) << name;
        // Without a size the check above has already failed; 1 × 1 lets the helper go on to the
        // end instead of reading an empty optional.
        Surface s(m_art.createSurface(name, size.value_or(Size(1, 1))));
        EXPECT_TRUE(s) << name;
        return s;
    }
    Look look(const std::string& name) const {
        Surface s = picture(name);
        return lookOf(s.get(), SDL_Rect{0, 0, s->w, s->h});
    }

    PlaceholderArt m_art;
};

// Where the minimum equals the maximum the size is fixed exactly, as for the panels at 80 × 81.
// The order is both maxima first, then both minima.
struct SizeCase {
    const char* name;
    float maxW, maxH; // the size must not exceed this
    float minW, minH; // nor fall below this
    const char* reason;
};

TEST_F(PlaceholderArtTest, SizesFitTheLayoutsThatUseThem) {
    // The limits follow from the reasons: two background quarters of at least 1170 × 840 make 2340
    // × 1680, just past the marker at (2320, 1670); a caption 50 wide reaches 25 to the right of
    // its centre; and buttons 140 apart may be 139 wide.
    const SizeCase cases[] = {
        {"jewel_h_01.png", 80, 81, 50, 50, "a gem stays inside its cell of the board"},
        {"jewel_pants_03.png", 80, 81, 50, 50, "so does a special gem"},
        {"obj_clear_panel.png", 80, 81, 80, 81, "panels tile the board without gaps"},
        {"obj_clear_panel_half.png", 80, 81, 80, 81, "half-dirty panels too"},
        {"obj_moai.png", 80, 81, 70, 70, "a moai covers its cell"},
        {"stage_now.png", 120, 120, 80, 60, "a marker holds two digits of 40 × 48"},
        {"3.game/number_head_socre.png", 1000, 22, 180, 22, "ten digits of 18 × 22"},
        {"3.game/text_head_socre.png", 50, 30, 30, 12,
         "the score starts 25 units right of the caption's centre"},
        {"3.game/bg_game.png", 10000, 10000, 640, 960, "the play background covers the screen"},
        {"2.select/bg_select_01.png", 10000, 10000, 1170, 840,
         "two quarters reach past the farthest marker (2320, 1670)"},
        {"HouseAds/none.png", 1, 1, 1, 1, "scaled to twice the screen, a unit covers it"},
        {"btn_help_off.png", 130, 130, 80, 80, "title strip buttons fit between the arrows"},
        {"4.clear/btn_retry_off.png", 139, 140, 80, 60, "three buttons 140 apart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.reason);
        const std::string name = c.name;
        const auto size =
            name.find('/') == std::string::npos ? m_art.frameSize(name) : m_art.imageSize(name);
        // Fatal, because the checks below read through the optional.
        ASSERT_TRUE(size);
        EXPECT_LE(size->width, c.maxW);
        EXPECT_LE(size->height, c.maxH);
        EXPECT_GE(size->width, c.minW);
        EXPECT_GE(size->height, c.minH);
    }
}

TEST_F(PlaceholderArtTest, EveryNameGetsASizeSoNothingIsLeftOut) {
    // Names made up for the test: a picture added later must get some size without being listed
    // first.
    EXPECT_TRUE(m_art.imageSize("9.unknown/some_new_picture.png"));
    EXPECT_TRUE(m_art.frameSize("some_new_frame.png"));
    // An image file named like a sheet frame is sized like the frame.
    EXPECT_EQ(m_art.imageSize("3.game/jewel_h_01.png"), m_art.frameSize("jewel_h_01.png"));
}

TEST_F(PlaceholderArtTest, EachGemColourHasItsOwnColourAndShape) {
    const char* colours[] = {"h", "m", "o", "r", "re", "u"};
    std::vector<Look> looks;
    for (const char* c : colours)
        looks.push_back(look(std::string("jewel_") + c + "_01.png"));
    // Every pair once, 15 for the six colours. Both checks have to hold, so that gems can be told
    // apart by outline as well as by colour.
    for (std::size_t a = 0; a < looks.size(); ++a)
        for (std::size_t b = a + 1; b < looks.size(); ++b) {
            SCOPED_TRACE(std::string(colours[a]) + " vs " + colours[b]);
            EXPECT_GT(colourDistance(looks[a], looks[b]), 60);
            EXPECT_GT(maskDifference(looks[a], looks[b]), 150) << "shapes too alike";
        }
}

TEST_F(PlaceholderArtTest, SpecialGemsAreMarkedByKind) {
    // All are the same gem colour position in the list of kinds, with the plain gem last, so each
    // marked kind is compared with the others and with an unmarked one.
    const char* names[] = {"jewel_pants_01.png", "jewel_time_01.png", "jewel_right_s_01.png",
                           "jewel_right_l_01.png", "jewel_h_01.png"};
    std::vector<Surface> pictures;
    for (const char* n : names)
        pictures.push_back(picture(n));
    for (std::size_t a = 0; a < pictures.size(); ++a)
        for (std::size_t b = a + 1; b < pictures.size(); ++b) {
            SCOPED_TRACE(std::string(names[a]) + " vs " + names[b]);
            // Compared pixel by pixel instead of by Look, because a mark inside the outline would
            // leave the mask as it is and might barely move the mean colour.
            EXPECT_GT(pixelDifference(pictures[a].get(), pictures[b].get()), 300);
        }
}

// A line gem's arrow lies along the line it clears: a thin shaft with a head
// at each end, so its yellow is far wider than tall (or taller than wide),
// and nothing of it reaches the corners of its box.
TEST_F(PlaceholderArtTest, ALineGemsArrowLiesAlongItsLine) {
    const struct {
        const char* name;
        bool horizontal;
    } cases[] = {{"jewel_right_s_01.png", true}, {"jewel_right_l_01.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s = picture(c.name);
        // The box starts inside out, so the first matching pixel sets all four sides. A maxX still
        // at -1 afterwards means that no pixel matched.
        int minX = s->w, maxX = -1, minY = s->h, maxY = -1, cornerPixels = 0;
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                              y * s->pitch);
            for (int x = 0; x < s->w; ++x) {
                Uint8 r, g, b, a;
                SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
                // Keeps only nearly opaque, strong yellow: high red and green, and blue no higher
                // than 130, which leaves out white highlights.
                if (a < 200 || r < 230 || g < 200 || b > 130)
                    continue;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                // Twice the distance from the middle, which avoids halves. In a picture 80 wide, x
                // = 10 gives 60, more than 40, and counts as outer; x = 30 gives 20 and does not.
                // A pixel is in a corner only if it is outer both ways.
                const int dx = std::abs(2 * x - s->w), dy = std::abs(2 * y - s->h);
                cornerPixels += dx > s->w / 2 && dy > s->h / 2;
            }
        }
        ASSERT_GE(maxX, 0) << "no arrow drawn";
        // Both ends of the box belong to it, hence the + 1.
        const int wide = maxX - minX + 1, tall = maxY - minY + 1;
        if (c.horizontal)
            EXPECT_GT(wide, 2 * tall);
        else
            EXPECT_GT(tall, 2 * wide);
        EXPECT_EQ(cornerPixels, 0);
    }
}

TEST_F(PlaceholderArtTest, AnimationFramesDifferFromEachOther) {
    const std::pair<const char*, const char*> pairs[] = {
        {"jewel_h_01.png", "jewel_h_04.png"},           // idle sparkle
        {"jewel_time_01.png", "jewel_time_02.png"},     // the clock's hand
        {"jewel_pants_01.png", "jewel_pants_04.png"},   // the colour ring turns
        {"obj_bubble_h_01.png", "obj_bubble_h_08.png"}, // breaking
        {"obj_bubble_moai_01.png", "obj_bubble_moai_09.png"},
        {"obj_make_moai_01.png", "obj_make_moai_08.png"},
        {"boss_normal_01.png", "boss_normal_02.png"},
        {"btn_start_01.png", "btn_start_04.png"},
    };
    for (const auto& [first, later] : pairs) {
        SCOPED_TRACE(std::string(first) + " vs " + later);
        Surface a = picture(first), b = picture(later);
        // A much lower bar than the 300 asked between kinds of gem, as a step of an animation may
        // change only a small part of the picture.
        EXPECT_GT(pixelDifference(a.get(), b.get()), 40);
    }
}

TEST_F(PlaceholderArtTest, PanelsShowHowDirtyTheyAre) {
    const Look dirty = look("obj_clear_panel.png"), half = look("obj_clear_panel_half.png");
    // The margin is on the mean brightness, which runs from 0 to 255, so the dirty panel must be
    // more than 40 levels darker.
    EXPECT_LT(dirty.brightness() + 40, half.brightness()) << "dirty is clearly darker";
    const Look moai = look("obj_moai.png"), before = look("obj_before_moai.png");
    // Shape and colour are added together, so either may make the difference: a changed outline, a
    // changed colour, or some of both.
    EXPECT_GT(maskDifference(moai, before) + colourDistance(moai, before), 200);
}

TEST_F(PlaceholderArtTest, ButtonsDifferByNameAndByState) {
    const Look retry = look("4.clear/btn_retry_off.png"),
               pressed = look("4.clear/btn_retry_on.png");
    const Look home = look("4.clear/btn_home_off.png");
    // A lower bar than between two kinds of button: a pressed button should still be recognised as
    // the same one.
    EXPECT_GT(colourDistance(retry, pressed), 10) << "pressed looks pressed";
    EXPECT_GT(colourDistance(retry, home), 60) << "playing on and going back differ in colour";
    // Same size and colour: only the caption, taken from the file name,
    // tells the map button from the title button.
    Surface map = picture("4.clear/btn_select_off_en.png");
    Surface title = picture("4.clear/btn_home_off_en.png");
    // pixelDifference looks only at the part both pictures share, so equal width makes it cover
    // the captions in full.
    ASSERT_EQ(map->w, title->w);
    EXPECT_LT(colourDistance(lookOf(map.get(), {0, 0, map->w, map->h}),
                             lookOf(title.get(), {0, 0, title->w, title->h})),
              40);
    EXPECT_GT(pixelDifference(map.get(), title.get()), 100);
}

// The game-over screen's retry button wears the next button's picture: its
// stand-in must say RETRY, as the retry button's own picture does.
TEST_F(PlaceholderArtTest, AButtonsRoleCaptionsAPictureItBorrows) {
    const std::string next = "4.clear/btn_next_off_en.png";
    const auto size = m_art.imageSize(next);
    ASSERT_TRUE(size);
    Surface plain(m_art.createSurface(next, *size));
    Surface asRetry(m_art.createSurface(next, *size, "retry"));
    // Drawn at the size of the next button's picture, not its own, so that the two can be asked to
    // match pixel for pixel.
    Surface ownRetry(m_art.createSurface("4.clear/btn_retry_off_en.png", *size));
    ASSERT_TRUE(plain && asRetry && ownRetry);
    EXPECT_GT(pixelDifference(plain.get(), asRetry.get()), 100) << "NEXT is not RETRY";
    EXPECT_EQ(pixelDifference(asRetry.get(), ownRetry.get()), 0)
        << "captioned exactly as the retry picture";
    // A gem is given the same role as a counter-check: the role has to be ignored where there is
    // no caption.
    Surface gem(m_art.createSurface("jewel_h_01.png", Size(80, 81), "retry"));
    Surface plainGem(m_art.createSurface("jewel_h_01.png", Size(80, 81)));
    EXPECT_EQ(pixelDifference(gem.get(), plainGem.get()), 0) << "only buttons take a role";
}

TEST_F(PlaceholderArtTest, NumberAtlasHasEveryDigitInItsCell) {
    // 16 cells from '0', so the ten digits fill cells 0 to 9 and six more characters follow. Digit
    // k starts at x = 18 × k.
    Surface atlas(m_art.createAtlasSurface("3.game/number_head_socre.png", 18, 22, '0', 16));
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->w, 18 * 16);
    EXPECT_EQ(atlas->h, 22);
    std::vector<Look> digits;
    for (int k = 0; k < 10; ++k) {
        digits.push_back(lookOf(atlas.get(), SDL_Rect{k * 18, 0, 18, 22}));
        // Rules out blank cells; 15 is few of the 396 pixels, because a 1 is thin.
        EXPECT_GT(digits.back().drawn, 15) << "digit " << k;
    }
    // All 45 pairs, compared by mask, since digits of one atlas may share a colour and differ in
    // shape alone.
    for (int a = 0; a < 10; ++a)
        for (int b = a + 1; b < 10; ++b)
            EXPECT_GT(maskDifference(digits[a], digits[b]), 10) << a << " vs " << b;
}

TEST_F(PlaceholderArtTest, StageAtlasKeepsItsZeroAfterTheNine) {
    // Stage numbers start at '1'; ':' addresses the zero.
    Surface fromOne(m_art.createAtlasSurface("2.select/number_stage_pink.png", 40, 48, '1', 10));
    Surface fromZero(m_art.createAtlasSurface("2.select/number_stage_pink.png", 40, 48, '0', 10));
    // Counted from '1', ':' is the tenth character, code 58 − 49 = 9, so its cell starts at x =
    // 360.
    const Look colon = lookOf(fromOne.get(), SDL_Rect{9 * 40, 0, 40, 48});
    const Look zero = lookOf(fromZero.get(), SDL_Rect{0, 0, 40, 48});
    // Two empty cells would match each other too, so the cell is first shown to hold something.
    EXPECT_GT(colon.drawn, 50);
    EXPECT_EQ(maskDifference(colon, zero), 0);
}

TEST_F(PlaceholderArtTest, FontNamesThatAreNotInstalledFallBackToAJapaneseFont) {
    const std::string fallback = PlaceholderArt::fontPath();
    EXPECT_EQ(PlaceholderArt::fontPath("Marker Felt.ttf"), fallback);
    TTF_Font* font = TTF_OpenFont(fallback.c_str(), 20);
    // Fatal, so that the glyph checks below are not made on a null font.
    ASSERT_NE(font, nullptr) << TTF_GetError();
    // A font can open well and still lack Japanese, so one kanji and one Latin letter are looked
    // up in it.
    EXPECT_TRUE(TTF_GlyphIsProvided32(font, U'全'));
    EXPECT_TRUE(TTF_GlyphIsProvided32(font, U'A'));
    TTF_CloseFont(font);
}

} // namespace
