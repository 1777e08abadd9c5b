// Stand-in artwork. Sections: [canvas] drawing on a surface; [board] gems,
// tiles, moai and the boss; [screens] backgrounds, panels, buttons, captions
// and the rest; [api] the class itself. The sizes are PlaceholderSizes'.
#include "desktop/window/PlaceholderArt.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <system_error>
#include <tuple>
#include <vector>

#include "engine/FileUtils.hpp"

namespace {

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// "jewel_h_03" → 3; "obj_bubble_h_10" → 10; names without a number → 1.
int frameNumber(const std::string& base) {
    // Only digits at the very end count, with or without "_en" after them: "btn_retry_off_en"
    // gives 1, "stage_star_02_en" gives 2.
    static const std::regex number(R"(_(\d+)(_en)?$)");
    std::smatch m;
    return std::regex_search(base, m, number) ? std::stoi(m[1]) : 1;
}

// --------------------------------------------------------------- [canvas]

struct Rgba {
    // Colours written with three values are opaque.
    Uint8 r, g, b, a = 255;
};

// Factors above 1 brighten, and the clamp keeps a channel from leaving the byte range: {225, 45,
// 45} at 1.35 becomes {255, 60, 60}. Alpha stays as it was.
Rgba shade(Rgba c, float f) {
    const auto ch = [f](Uint8 v) { return static_cast<Uint8>(std::clamp(v * f, 0.0f, 255.0f)); };
    return {ch(c.r), ch(c.g), ch(c.b), c.a};
}

// Takes an int so that a fade computed past either end is clamped before it is narrowed to a byte.
Rgba withAlpha(Rgba c, int a) {
    c.a = static_cast<Uint8>(std::clamp(a, 0, 255));
    return c;
}

using FontSource = std::function<TTF_Font*(int)>;

// The smallest rectangle holding every pixel that is not fully transparent.
SDL_Rect inkBounds(SDL_Surface* s) {
    // The surface must have 32-bit pixels, as the rows are read as Uint32.
    if (SDL_MUSTLOCK(s))
        SDL_LockSurface(s);
    // Starts as an inside-out box: the first inked pixel pulls all four edges onto itself, and
    // without ink x1 stays −1, which the check after the loop relies on.
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
        // The pitch counts bytes and may exceed the visible width, so the row is found on a byte
        // pointer before the cast.
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            Uint8 r, g, b, a;
            SDL_GetRGBA(row[x], s->format, &r, &g, &b, &a);
            if (a == 0)
                continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    if (x1 < 0)
        return SDL_Rect{0, 0, 0, 0};
    // Both edges are inclusive, hence the + 1: ink from column 3 to column 10 is 8 wide.
    return SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Drawing helpers over a borrowed 32-bit surface, which the caller keeps and frees. Shapes and
// rectangles overwrite pixels, alpha included, instead of blending, so a later layer replaces what
// is under it; only text is blended in.
class Canvas {
public:
    Canvas(SDL_Surface* s, FontSource fonts) : m_s(s), m_fonts(std::move(fonts)) {}

    [[nodiscard]] int w() const { return m_s->w; }
    [[nodiscard]] int h() const { return m_s->h; }

    // Points off the surface are dropped, so patterns such as the tile stripes may start outside
    // it.
    void pixel(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= m_s->w || y >= m_s->h)
            return;
        // The row pointer steps in Uint32 units, so the byte pitch is divided by 4.
        auto* row = static_cast<Uint32*>(m_s->pixels) + y * (m_s->pitch / 4);
        row[x] = SDL_MapRGBA(m_s->format, c.r, c.g, c.b, c.a);
    }
    // SDL clips the fill to the surface, so callers need not trim boxes that reach over the edge.
    void rect(int x, int y, int w, int h, Rgba c) {
        SDL_Rect r{x, y, w, h};
        SDL_FillRect(m_s, &r, SDL_MapRGBA(m_s->format, c.r, c.g, c.b, c.a));
    }
    // The four bars lie inside the box and overlap at its corners; that does not show even with a
    // translucent colour, because fills overwrite.
    void frame(int x, int y, int w, int h, int t, Rgba c) {
        rect(x, y, w, t, c);
        rect(x, y + h - t, w, t, c);
        rect(x, y, t, h, c);
        rect(x + w - t, y, t, h, c);
    }
    // Fills every pixel whose centre satisfies inside(x, y), with x and y
    // relative to the centre in units of the half size (−1 … 1, y down).
    template <class F> void shape(Rgba c, F inside) {
        // Each axis has its own half size, so a circle test gives an ellipse on an oblong surface.
        // The added 0.5 samples pixel centres: on a surface 80 wide, column 0 is at −0.9875 and
        // column 79 at +0.9875.
        const float hw = m_s->w / 2.0f, hh = m_s->h / 2.0f;
        for (int y = 0; y < m_s->h; ++y)
            for (int x = 0; x < m_s->w; ++x)
                if (inside((x + 0.5f - hw) / hw, (y + 0.5f - hh) / hh))
                    pixel(x, y, c);
    }
    // A rounded box over the whole surface with a darker rim.
    void panel(Rgba fill, Rgba rim, float radius) {
        // The radius comes in pixels and is converted for each axis, so corners stay round on
        // oblong panels: 20 on a 200 × 100 surface gives rx = 0.2 and ry = 0.4.
        const float rx = radius / (m_s->w / 2.0f), ry = radius / (m_s->h / 2.0f);
        const auto inRounded = [rx, ry](float x, float y, float inset) {
            const float ax = std::fabs(x) + inset, ay = std::fabs(y) + inset;
            if (ax > 1 || ay > 1)
                return false;
            // Zero along the straight sides; only inside a corner do both distances grow, and
            // there the quarter-circle test decides.
            const float dx = std::max(0.0f, ax - (1 - rx)) / rx;
            const float dy = std::max(0.0f, ay - (1 - ry)) / ry;
            return dx * dx + dy * dy <= 1;
        };
        shape(rim, [&](float x, float y) { return inRounded(x, y, 0); });
        // Three pixels of rim on the shorter axis, in half-size units: with a shorter side of 100
        // the inset is 0.06. The same number is used on the longer axis, where the rim is
        // therefore wider.
        const float inset = 3.0f / std::max(1, std::min(m_s->w, m_s->h)) * 2;
        shape(fill, [&](float x, float y) { return inRounded(x, y, inset); });
    }
    // Text fitted into the box: the largest size whose ink (not its line
    // height, which is generous in CJK fonts) fits, wrapped when allowed.
    void text(const std::string& t, Rgba c, int maxSize, SDL_Rect box, bool wrap = false) {
        // Boxes under 4 pixels on a side get no text at all, which also keeps zero or negative
        // widths from reaching the renderer.
        if (t.empty() || box.w < 4 || box.h < 4)
            return;
        // Shrinks by a tenth, or by at least one so that small sizes still make progress: 40, 36,
        // 32, 28, 25 and so on down to 7. A maxSize below 6 never enters the loop and draws
        // nothing.
        for (int size = maxSize; size >= 6; size = std::min(size - 1, size * 9 / 10)) {
            TTF_Font* font = m_fonts(size);
            // Without a font the text is left out and the rest of the picture stands.
            if (!font)
                return;
            const SDL_Color colour{c.r, c.g, c.b, c.a};
            SDL_Surface* out = wrap ? TTF_RenderUTF8_Blended_Wrapped(font, t.c_str(), colour,
                                                                     static_cast<Uint32>(box.w))
                                    : TTF_RenderUTF8_Blended(font, t.c_str(), colour);
            if (!out)
                return;
            const SDL_Rect ink = inkBounds(out);
            // At 7 or below the text is drawn even if it does not fit, so a long caption may run
            // over its box but does not vanish.
            if ((ink.w <= box.w && ink.h <= box.h) || size <= 7) {
                SDL_SetSurfaceBlendMode(out, SDL_BLENDMODE_BLEND);
                // Centres the ink and not the rendered surface, whose blank line space would push
                // the glyphs off the middle. Only the position matters to the blit; the extent
                // comes from src.
                SDL_Rect dst{box.x + (box.w - ink.w) / 2, box.y + (box.h - ink.h) / 2, ink.w,
                             ink.h};
                SDL_Rect src = ink;
                SDL_BlitSurface(out, &src, m_s, &dst);
                SDL_FreeSurface(out);
                return;
            }
            // Each rejected attempt owns a surface of its own and must release it before the next
            // size is tried.
            SDL_FreeSurface(out);
        }
    }
    // Uses the whole surface less a margin of 2 pixels on each side.
    void text(const std::string& t, Rgba c, int maxSize) {
        text(t, c, maxSize, SDL_Rect{2, 2, m_s->w - 4, m_s->h - 4});
    }

private:
    // Not owned: createSurface and createAtlasSurface return it after the canvas is gone.
    SDL_Surface* m_s;
    FontSource m_fonts;
};

// Returns a fully transparent surface that the caller owns, or null when SDL cannot create it.
// Sizes below 1 are raised to 1. The 32-bit format is what pixel() and inkBounds() count on when
// they treat pixels as Uint32.
SDL_Surface* newSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
    if (s)
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    return s;
}

// True inside a star whose edge runs between the inner and outer radius as the angle turns. The
// quarter turn added to the angle puts one tip straight up, since y points down.
bool inStar(float x, float y, int points, float inner, float outer) {
    const float a = std::atan2(y, x) + 1.5708f, r = std::sqrt(x * x + y * y);
    const float sector = 6.28318f / points;
    // Runs from 1 at a tip to 0 halfway between two tips. The four whole turns keep the fmod
    // argument positive without shifting the pattern, because a whole turn is a whole number of
    // sectors.
    const float phase = std::fabs(std::fmod(a + 6.28318f * 4, sector) / sector - 0.5f) * 2;
    return r <= inner + (outer - inner) * phase;
}

// ---------------------------------------------------------------- [board]

// Each gem colour: its own colour and its own shape, so colours can be told
// apart without seeing colour.
enum class GemShape { Circle, Square, Triangle, Diamond, Hexagon, Star };

struct GemLook {
    const char* name;
    Rgba colour;
    GemShape shape;
};

// drawSpecial reads the first six rows by index for its ring, and the name patterns in
// drawBreakingFor and createSurface repeat these names. A change to the table has to be carried to
// all three places.
const GemLook kGems[] = {
    {"h", {225, 45, 45}, GemShape::Circle},    {"m", {40, 110, 235}, GemShape::Square},
    {"o", {40, 185, 70}, GemShape::Triangle},  {"r", {245, 215, 40}, GemShape::Diamond},
    {"re", {165, 70, 215}, GemShape::Hexagon}, {"u", {250, 135, 30}, GemShape::Star},
};

// Null for an unknown name. The callers dereference the result directly, which holds because their
// patterns admit only names in the table.
const GemLook* gemNamed(const std::string& colour) {
    for (const auto& g : kGems)
        if (colour == g.name)
            return &g;
    return nullptr;
}

// Dividing the point by the scale shrinks the shape about the centre, so the same test serves for
// the rim at 1, the body at 0.8 and the highlight at 0.35.
bool inGem(GemShape shape, float x, float y, float scale) {
    x /= scale;
    y /= scale;
    switch (shape) {
    case GemShape::Circle:
        return x * x + y * y <= 0.85f;
    case GemShape::Square:
        return std::fabs(x) <= 0.78f && std::fabs(y) <= 0.78f;
    case GemShape::Triangle:
        // The tip is at y = −0.8 and the sides open downwards to a half width of about 0.92 at the
        // base.
        return y >= -0.8f && y <= 0.78f && std::fabs(x) <= (y + 0.8f) * 0.58f;
    case GemShape::Diamond:
        return std::fabs(x) + std::fabs(y) <= 0.98f;
    case GemShape::Hexagon:
        // Flat edges above and below, with corners left and right at about x = ±0.97; the weights
        // 0.866 and 0.5 are the cosine and sine of 30°.
        return std::fabs(y) <= 0.8f && std::fabs(x) * 0.866f + std::fabs(y) * 0.5f <= 0.84f;
    case GemShape::Star:
        return inStar(x, y, 5, 0.45f, 1.0f);
    }
    return false;
}

// Idle sparkle: frame 1 is the gem at rest; frames 2 … 7 sweep a glint
// across it, so the animation is seen to run.
void drawGem(Canvas& c, const GemLook& gem, int frame) {
    // Three layers, each over the last: a dark full-size shape that remains as the rim, the body,
    // and a bright small copy whose centre lies at (−0.18, −0.18), towards the upper left.
    c.shape(shade(gem.colour, 0.45f), [&](float x, float y) { return inGem(gem.shape, x, y, 1); });
    c.shape(gem.colour, [&](float x, float y) { return inGem(gem.shape, x, y, 0.8f); });
    c.shape(shade(gem.colour, 1.35f),
            [&](float x, float y) { return inGem(gem.shape, x + 0.18f, y + 0.18f, 0.35f); });
    if (frame <= 1)
        return;
    // A small twinkle that travels along the upper rim, largest halfway; it
    // stays off the middle, where special gems carry their mark.
    const float t = static_cast<float>(frame - 2) / 5.0f;
    // Frame 2 gives t = 0 and a centre at (−0.5, −0.4); frame 7 gives t = 1 and (0.5, −0.4). The
    // size runs from 0.15 at both ends up to 0.27 in frames 4 and 5.
    const float gx = -0.5f + t, gy = -0.5f + 0.2f * std::fabs(t - 0.5f);
    const float size = 0.15f + 0.15f * (1 - std::fabs(t - 0.5f) * 2);
    c.shape({255, 255, 255, 240}, [&](float x, float y) {
        return inStar((x - gx) / size, (y - gy) / size, 4, 0.18f, 1.0f);
    });
}

void drawSpecial(Canvas& c, char kind, int frame) {
    // Stays between 0.8 and 1.0, so the marks scaled by it breathe without touching the white
    // ring.
    const float pulse = 0.9f + 0.1f * std::sin(static_cast<float>(frame) * 0.9f);
    c.shape({30, 30, 40}, [](float x, float y) { return x * x + y * y <= 0.95f; });
    c.shape({255, 255, 255}, [](float x, float y) {
        const float r = x * x + y * y;
        return r <= 0.95f && r >= 0.8f;
    });
    // The kind is 'M', 'T' or 'H'; everything else is drawn as a vertical line gem.
    if (kind == 'M') { // multi: a turning ring of all six colours
        // One pass over the surface for each colour, each filling only its own sixth of the ring.
        for (int k = 0; k < 6; ++k)
            c.shape(kGems[k].colour, [&](float x, float y) {
                // Adding π moves the angle into 0 … 2π, so it is never negative when cut to a
                // sector number. Each frame adds 0.35 radians, about 20°, and the modulo brings
                // the growing angle back to sectors 0 to 5.
                const float a = std::atan2(y, x) + 3.14159f + static_cast<float>(frame) * 0.35f;
                const int sector = static_cast<int>(a / (6.28318f / 6)) % 6;
                // This is the squared radius, and the limits beside it are squares as well.
                const float r = x * x + y * y;
                return sector == k && r <= 0.62f * pulse && r >= 0.18f;
            });
    } else if (kind == 'T') { // time: a clock whose hand turns frame by frame
        c.shape({240, 240, 240}, [&](float x, float y) { return x * x + y * y <= 0.5f; });
        // A quarter turn per frame. Angle 0 points up because of the minus sign on the cosine, so
        // frame 1 points right, frame 2 down and frame 3 left.
        const float a = static_cast<float>(frame) * 1.5708f;
        const float hx = std::sin(a), hy = -std::cos(a);
        c.shape({200, 30, 30}, [&](float x, float y) {
            // Distance along the hand and distance off its line, from the dot and cross products
            // with the unit vector (hx, hy).
            const float along = x * hx + y * hy, across = std::fabs(x * hy - y * hx);
            return along > -0.05f && along < 0.55f && across < 0.08f;
        });
        c.shape({30, 30, 30}, [](float x, float y) { return x * x + y * y <= 0.01f; });
    } else { // line gems: a double arrow along the line they clear
        const bool horizontal = kind == 'H';
        c.shape({255, 230, 90}, [&](float x, float y) {
            const float along = horizontal ? x : y, across = horizontal ? y : x;
            // How far the point lies inside the arrow's tip. Allowing a half width equal to that
            // distance makes a triangle, and the absolute value puts one at each end of the shaft.
            const float head = 0.8f * pulse - std::fabs(along);
            return (std::fabs(across) < 0.11f && std::fabs(along) < 0.6f) ||
                   (head > 0 && head < 0.32f && std::fabs(across) < head);
        });
    }
}

// Breaking: a ring that widens and fades frame by frame.
void drawBreaking(Canvas& c, Rgba colour, int frame, int lastFrame) {
    // The last frame must not be zero, as it is the divisor; the clamp holds frames past it at the
    // final look.
    const float t =
        std::clamp(static_cast<float>(frame) / static_cast<float>(lastFrame), 0.0f, 1.0f);
    // Falls from 255 to 63 at the last frame, replacing any alpha the colour came with.
    colour.a = static_cast<Uint8>(255 * (1 - t * 0.75f));
    // The band keeps its width of 0.25 while the outer edge travels from 0.35 to 0.95.
    const float outer = 0.35f + 0.6f * t, inner = outer - 0.25f;
    c.shape(colour, [&](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        return r <= outer && r >= inner;
    });
    // The spark in the middle grows as it fades and has reached alpha 0 when the ring is at its
    // widest.
    c.shape(withAlpha({255, 255, 255}, static_cast<int>(220 * (1 - t))),
            [&](float x, float y) { return inStar(x, y, 4, 0.05f, 0.2f + 0.5f * t); });
}

void drawBreakingFor(Canvas& c, const std::string& base, int frame) {
    // The whole name has to match, so names that merely start like a gem's go on to the checks
    // below. Listing "r" before "re" does no harm: the underscore that must follow makes the
    // search try the longer one.
    static const std::regex plain(R"(obj_bubble_(h|m|o|r|re|u)_\d+)");
    std::smatch m;
    if (std::regex_match(base, m, plain))
        return drawBreaking(c, gemNamed(m[1])->colour, frame, 11);
    if (startsWith(base, "obj_bubble_pants"))
        return drawBreaking(c, {255, 120, 220}, frame, 8);
    if (startsWith(base, "obj_bubble_time"))
        return drawBreaking(c, {240, 240, 240}, frame, 7);
    // Also the fallback for each "obj_bubble_" name not recognised above.
    drawBreaking(c, {255, 230, 90}, frame, 12); // line gems
}

// Panels by how dirty they are: dirty is dark and striped, half-dirty light
// and spotted; a clean cell shows the board under it (no picture).
void drawTile(Canvas& c, const std::string& base) {
    const int w = c.w(), h = c.h();
    if (base == "obj_clear_panel") {
        c.rect(1, 1, w - 2, h - 2, {95, 60, 35, 245});
        // Diagonal stripes, 3 pixels wide and 12 apart, moving one pixel right per row. They start
        // at −h so that those entering from the left edge still fill the lower left corner;
        // pixel() drops the parts outside.
        for (int k = -h; k < w; k += 12)
            for (int s = 0; s < h - 2; ++s)
                for (int t = 0; t < 3; ++t)
                    c.pixel(k + s + t, s + 1, {70, 42, 22, 255});
        c.frame(1, 1, w - 2, h - 2, 2, {55, 32, 15, 255});
    } else if (base == "obj_clear_panel_half") {
        c.rect(1, 1, w - 2, h - 2, {200, 165, 110, 235});
        // Every second row of dots is shifted by half a step: the row at y = 8 starts at x = 8,
        // the one at y = 24 at x = 16.
        for (int y = 8; y < h - 4; y += 16)
            for (int x = 8 + (y / 16 % 2) * 8; x < w - 4; x += 16)
                c.rect(x, y, 3, 3, {150, 110, 70, 255});
        c.frame(1, 1, w - 2, h - 2, 2, {150, 110, 70, 255});
    } else { // rock
        c.rect(0, 0, w, h, {80, 80, 88});
        c.frame(0, 0, w, h, 4, {50, 50, 56});
        // Two one-pixel cracks: the first drops a row for every three columns, the second runs
        // down at 45° from the middle.
        for (int k = 0; k < w / 2; ++k) {
            c.pixel(w / 4 + k, h / 3 + k / 3, {40, 40, 44});
            c.pixel(w / 2 + k / 2, h / 2 + k / 2, {40, 40, 44});
        }
        c.text("ROCK", {190, 190, 200}, 16, SDL_Rect{4, h - 24, w - 8, 20});
    }
}

// The features are fractions of the face, so they shrink along with it. The size factor is 1 for a
// full head.
void drawMoaiFace(Canvas& c, Uint8 alpha, float size) {
    const int w = c.w(), h = c.h();
    const int fw = static_cast<int>((w - 16) * size), fh = static_cast<int>((h - 8) * size);
    // The foot stays 4 pixels above the bottom edge at every size, so a growing head rises out of
    // the ground. On an 80 × 80 surface size 1 gives 64 × 72 at (8, 4), and size 0.5 gives 32 × 36
    // at (24, 40).
    const int x0 = (w - fw) / 2, y0 = h - 4 - fh;
    const Rgba stone{130, 125, 110, alpha}, dark{45, 42, 38, alpha};
    c.rect(x0, y0, fw, fh, stone);
    c.rect(x0, y0, fw, fh / 6, shade(stone, 0.7f));          // brow
    c.rect(x0 + fw / 6, y0 + fh / 4, fw / 4, fh / 10, dark); // eyes
    c.rect(x0 + fw * 7 / 12, y0 + fh / 4, fw / 4, fh / 10, dark);
    c.rect(x0 + fw * 5 / 12, y0 + fh / 3, fw / 6, fh / 3, shade(stone, 0.8f)); // nose
    // A small head would otherwise lose its mouth to integer division.
    c.rect(x0 + fw / 4, y0 + fh * 4 / 5, fw / 2, std::max(2, fh / 14), dark);  // mouth
    c.frame(x0, y0, fw, fh, 2, dark);
}

// Receives every base name containing "moai"; those not matched by the first three checks are
// taken as crumbling.
void drawMoai(Canvas& c, const std::string& base, int frame) {
    if (base == "obj_moai")
        return drawMoaiFace(c, 255, 1.0f);
    if (base == "obj_before_moai") { // a buried head: only the top shows
        // The mound goes down first, because the face overwrites it.
        c.rect(6, c.h() / 2, c.w() - 12, c.h() / 2 - 4, {110, 95, 70});
        drawMoaiFace(c, 255, 0.5f);
        c.text("zz", {240, 230, 160}, 18, SDL_Rect{c.w() / 2, 2, c.w() / 2 - 2, 22});
        return;
    }
    // Grows with the frame and reaches full size at frame 9.
    if (startsWith(base, "obj_make_moai")) // rising out of the ground
        return drawMoaiFace(c, 255, 0.5f + 0.5f * static_cast<float>(frame) / 9.0f);
    // Crumbling: fades and shrinks away.
    const float t = std::clamp(static_cast<float>(frame) / 11.0f, 0.0f, 1.0f);
    // At frame 11 and later the head is 0.4 of its size with alpha 38.
    drawMoaiFace(c, static_cast<Uint8>(255 * (1 - t * 0.85f)), 1.0f - 0.6f * t);
}

// The boss: a round creature whose colour and face tell its state; the
// frame number bobs it so the loop is seen to run.
void drawBoss(Canvas& c, const std::string& base, int frame) {
    // Green is the look for a name without a known state. The checks run in order, so "chain" wins
    // over the other two.
    Rgba body{90, 180, 90};
    if (contains(base, "chain"))
        body = {220, 70, 60};
    else if (contains(base, "gameover"))
        body = {90, 110, 190};
    else if (contains(base, "clear"))
        body = {240, 200, 50};
    // The sine runs through 0, 1, 0, −1, so the bob repeats every four frames. It is subtracted
    // from y in each part below, which keeps body, eyes and mouth together.
    const float bob = 0.06f * std::sin(static_cast<float>(frame) * 1.5708f);
    // A slightly larger dark ellipse first; what the body leaves uncovered is the outline.
    c.shape(shade(body, 0.5f), [&](float x, float y) {
        return x * x / 0.85f + (y - 0.1f - bob) * (y - 0.1f - bob) / 0.75f <= 1;
    });
    c.shape(body, [&](float x, float y) {
        return x * x / 0.75f + (y - 0.1f - bob) * (y - 0.1f - bob) / 0.65f <= 1;
    });
    const bool sad = contains(base, "gameover");
    for (float ex : {-0.3f, 0.3f})
        c.shape({255, 255, 255}, [&](float x, float y) {
            return (x - ex) * (x - ex) + (y + 0.05f - bob) * (y + 0.05f - bob) <= 0.03f;
        });
    for (float ex : {-0.3f, 0.3f})
        c.shape({20, 20, 20}, [&](float x, float y) {
            // The pupils sit near the middle of the white, or lower down in it for the sad face,
            // which makes it look at the floor.
            const float dy = sad ? 0.0f : 0.04f;
            return (x - ex) * (x - ex) + (y + dy - bob) * (y + dy - bob) <= 0.008f;
        });
    const bool open = contains(base, "chain") || contains(base, "clear");
    c.shape({60, 20, 20}, [&](float x, float y) {
        const float my = y - 0.35f - bob;
        if (open)
            return x * x / 0.08f + my * my / 0.02f <= 1;
        // With y pointing down, a curve along my = x² has its ends below the middle and reads as a
        // frown; the opposite sign gives the smile.
        return std::fabs(x) < 0.25f && std::fabs(my + (sad ? -x * x : x * x)) < 0.04f;
    });
}

// ---------------------------------------------------------------- [screens]

// "4.clear/btn_retry_off_en.png" → "retry"; "btn_sns_03.png" → "sns".
std::string buttonKind(const std::string& base) {
    // The whole base name has to fit: one lower-case word after "btn_", then state words or
    // numbers, then "_en". If it does not, the empty result tells callers that this is no button.
    static const std::regex button(R"(btn_([a-z]+)(?:_(?:on|off|\d+))*(?:_en)?)");
    std::smatch m;
    return std::regex_match(base, m, button) ? std::string(m[1]) : std::string();
}

std::string buttonCaption(const std::string& kind) {
    static const std::pair<const char*, const char*> kCaptions[] = {
        {"retry", "RETRY"},     {"select", "MAP"},      {"home", "TITLE"},
        {"next", "NEXT"},       {"ad", "MORE GAMES"},   {"resume", "RESUME"},
        {"gamestart", "START"}, {"start", "START"},     {"help", "?"},
        {"stop", "II"},         {"ranking", "RANKING"}, {"sound", "SOUND ON"},
        {"mute", "SOUND OFF"},  {"sns", "SHARE"},       {"moreapps", "MORE APPS"},
        {"back", "BACK"},       {"close", "×"},
    };
    for (const auto& [k, caption] : kCaptions)
        if (kind == k)
            return caption;
    // An unlisted kind is its own caption, so an unknown button, or a role passed to
    // createSurface, can still be read.
    return kind;
}

// Groups buttons by purpose: orange carries the game on, blue leads elsewhere, red closes, and the
// rest are green.
Rgba buttonColour(const std::string& kind) {
    if (kind == "retry" || kind == "resume" || kind == "gamestart" || kind == "start" ||
        kind == "next")
        return {245, 140, 30};
    if (kind == "select" || kind == "home" || kind == "back")
        return {60, 140, 220};
    if (kind == "close")
        return {200, 50, 50};
    return {90, 170, 90};
}

void drawButton(Canvas& c, const std::string& base, const std::string& kind) {
    const bool pressed = contains(base, "_on");
    Rgba fill = buttonColour(kind);
    if (pressed)
        fill = shade(fill, 1.25f);
    // The start button pulses through its frames.
    if (kind == "start")
        fill = shade(fill, 0.85f + 0.06f * static_cast<float>(frameNumber(base)));
    // The corner radius follows the shorter side, so small and large buttons look alike.
    c.panel(fill, shade(fill, 0.5f), std::min(c.w(), c.h()) * 0.25f);
    std::string caption = buttonCaption(kind);
    // The table's "SOUND ON" would claim a state that a name without "_on" or "_off" does not
    // give.
    if (kind == "sound" && !contains(base, "_off") && !contains(base, "_on"))
        caption = "SOUND";
    c.text(caption, pressed ? Rgba{255, 255, 255} : Rgba{30, 20, 10}, 40,
           SDL_Rect{6, 4, c.w() - 12, c.h() - 8});
}

// The strip's arrows stand at its far ends; each points outwards, the way
// the strip is looked along ("icon_left" stands at the right end and moves
// the strip to the left).
void drawArrow(Canvas& c, bool pointsRight) {
    // A triangle with its tip at 0.8 and its base at −0.8 along the pointing direction. Mirroring
    // x turns it round, and dividing by s shrinks it about the centre, so the dark copy shows as
    // an outline round the light one.
    const auto arrow = [pointsRight](float x, float y, float s) {
        const float along = (pointsRight ? x : -x) / s;
        return along <= 0.8f && along >= -0.8f && std::fabs(y / s) <= (0.8f - along) * 0.6f;
    };
    c.shape({40, 30, 20}, [&](float x, float y) { return arrow(x, y, 1.0f); });
    c.shape({250, 250, 250}, [&](float x, float y) { return arrow(x, y, 0.8f); });
}

void drawGradient(Canvas& c, Rgba top, Rgba bottom) {
    const int h = c.h();
    for (int y = 0; y < h; ++y) {
        // Reaches exactly 1 in the last row; the max avoids dividing by zero on a surface one row
        // high.
        const float t = static_cast<float>(y) / static_cast<float>(std::max(1, h - 1));
        const auto mix = [t](Uint8 a, Uint8 b) {
            return static_cast<Uint8>(static_cast<float>(a) * (1 - t) + static_cast<float>(b) * t);
        };
        // Built from three channels, so the gradient is opaque whatever alpha the two colours
        // have.
        c.rect(0, y, c.w(), 1, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)});
    }
}

// The play background carries the board's well: a light checkerboard under
// the 8 × 8 cells, so that clean cells read as clean. The picture stands on
// its bottom edge at design y = 0, so design y is height − row.
void drawGameBackground(Canvas& c) {
    drawGradient(c, {40, 70, 120}, {25, 40, 70});
    const int h = c.h();
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            // Each cell is placed by its centre, 40 + 80i across and 137 + 81j up from the bottom,
            // and the 40s step back to its corner. Cell (0, 0) starts at (0, h − 177), and j = 7
            // is the top row at h − 744.
            const int x = 40 + 80 * i - 40, y = h - (137 + 81 * j) - 40;
            c.rect(x, y, 80, 81, (i + j) % 2 ? Rgba{225, 230, 215} : Rgba{205, 215, 195});
        }
    // Lies 4 pixels above and below the cells, from h − 748 to h − 92. Sideways there is no room
    // left, so it covers the outer 4 pixels of the first and last column.
    c.frame(0, h - (137 + 81 * 7) - 44, 640, 81 * 8 + 8, 4, {15, 25, 45});
}

void drawMapQuarter(Canvas& c, const std::string& base) {
    const int quarter = frameNumber(base);
    // Neighbouring quarters alternate between two greens, so the seams between them can be seen.
    const Rgba tint = quarter % 2 ? Rgba{110, 170, 90} : Rgba{100, 160, 110};
    drawGradient(c, tint, shade(tint, 0.85f));
    for (int x = 0; x < c.w(); x += 100)
        c.rect(x, 0, 1, c.h(), shade(tint, 0.9f));
    for (int y = 0; y < c.h(); y += 100)
        c.rect(0, y, c.w(), 1, shade(tint, 0.9f));
}

void drawStageMarker(Canvas& c, const std::string& base) {
    // Grey stays for each name other than the two tested here.
    Rgba fill{90, 90, 100};
    if (base == "stage_now")
        fill = {240, 110, 170};
    else if (base == "stage_clear")
        fill = {70, 140, 230};
    c.shape(shade(fill, 0.5f), [](float x, float y) { return x * x + y * y <= 0.95f; });
    c.shape(fill, [](float x, float y) { return x * x + y * y <= 0.78f; });
}

void drawStars(Canvas& c, int count, int slots) {
    // Stars are square, limited by the height or by an equal share of the width, and the row of
    // them is centred.
    const int size = std::min(c.h(), c.w() / slots);
    for (int k = 0; k < slots; ++k) {
        // The first ones up to count are gold; the other slots show a translucent grey star, so
        // the number possible is visible too.
        const Rgba colour = k < count ? Rgba{250, 210, 40} : Rgba{90, 90, 90, 160};
        const int x0 = (c.w() - size * slots) / 2 + k * size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Each star needs coordinates of its own, −1 to 1 within its square, because
                // shape() would stretch a single one over the whole surface.
                const float fx = (x + 0.5f) / size * 2 - 1, fy = (y + 0.5f) / size * 2 - 1;
                if (inStar(fx, fy, 5, 0.4f, 0.95f))
                    c.pixel(x0 + x, (c.h() - size) / 2 + y, colour);
            }
    }
}

void drawPin(Canvas& c) {
    // A round head with a triangle under it that narrows to a point at the bottom edge, then a
    // white dot on the head.
    c.shape({220, 40, 40},
            [](float x, float y) { return x * x + (y + 0.4f) * (y + 0.4f) <= 0.35f; });
    c.shape({220, 40, 40},
            [](float x, float y) { return y >= -0.2f && std::fabs(x) <= (1 - y) * 0.3f; });
    c.shape({255, 255, 255},
            [](float x, float y) { return x * x + (y + 0.45f) * (y + 0.45f) <= 0.06f; });
}

void drawBubble(Canvas& c, const std::string& text) {
    c.shape({255, 255, 255}, [](float x, float y) { return x * x + y * y / 0.7f <= 0.95f; });
    // The middle two thirds in each direction, which keeps the text within the oval.
    c.text(text, {30, 30, 30}, 28, SDL_Rect{c.w() / 6, c.h() / 6, c.w() * 2 / 3, c.h() * 2 / 3});
}

// A small caption keeps a margin on its right, where the score bar and the
// result panels start their numbers.
void drawCaption(Canvas& c, const std::string& text, Rgba colour) {
    // Up to 30 pixels high counts as small; a caption 120 wide then keeps 10 pixels free.
    const int margin = c.h() <= 30 ? std::max(2, c.w() / 12) : 1;
    // The dark copy, one pixel down and right, is a shadow. Both boxes have the same width and
    // height, so the fitting picks the same font size for both and the letters line up.
    c.text(text, shade(colour, 0.3f), 64, SDL_Rect{1, 1, c.w() - margin, c.h() - 1});
    c.text(text, colour, 64, SDL_Rect{0, 0, c.w() - margin, c.h() - 1});
}

void drawFramePanel(Canvas& c, Rgba fill, const std::string& heading) {
    // The rim is derived from the fill, and the 24-pixel corners are the same for every panel
    // size.
    c.panel(fill, shade(fill, 0.45f), 24);
    if (!heading.empty())
        c.text(heading, {255, 255, 255}, 44, SDL_Rect{20, 12, c.w() - 40, 56});
}

void drawHelpPicture(Canvas& c) {
    drawFramePanel(c, {245, 240, 225}, "");
    c.text("HOW TO PLAY", {200, 80, 20}, 44, SDL_Rect{20, 16, c.w() - 40, 56});
    // Wrapped to the box, and the font shrinks from 26 until the whole text fits the height left
    // under the title.
    c.text("Swap two neighbouring gems (swipe, or tap one and then the other) to line up "
           "three or more of one colour.\n\n"
           "Every broken gem cleans the panel under it. Dark panels need two cleanings.\n\n"
           "Break a gem next to a moai to remove it.\n\n"
           "Clean every panel before the time runs out!",
           {40, 40, 40}, 26, SDL_Rect{30, 90, c.w() - 60, c.h() - 120}, true);
}

// Pictures that are a caption and nothing else.
std::optional<std::pair<std::string, Rgba>> captionFor(const std::string& base) {
    // Compared as prefixes, so numbered frames and "_en" variants share a row. "obj_logo" would
    // also match "obj_logo_spore", which is why drawScreenPiece looks in its own table first.
    static const std::tuple<const char*, const char*, Rgba> kCaptions[] = {
        {"text_head_socre", "SCORE", {255, 230, 120}},
        {"text_head_level", "LEVEL", {255, 230, 120}},
        {"text_highsocre", "BEST", {255, 230, 120}},
        {"text_time", "TIME", {255, 255, 255}},
        {"obj_nomoremoves", "NO MORE MOVES", {255, 120, 80}},
        {"obj_text_clear", "CLEAR!", {255, 220, 60}},
        {"ttl_clear", "STAGE CLEAR", {255, 220, 60}},
        {"obj_logo", "TELLUMBO", {255, 200, 60}},
        {"obj_bestscore", "BEST!", {255, 80, 80}},
    };
    for (const auto& [prefix, text, colour] : kCaptions)
        if (startsWith(base, prefix))
            return std::make_pair(std::string(text), colour);
    return std::nullopt;
}

void drawCharacter(Canvas& c, const std::string& base, int frame) {
    // Every other name gets the second look, so a third character would need a test of its own.
    const bool nosuke = startsWith(base, "obj_nosuke");
    const Rgba body = nosuke ? Rgba{230, 150, 90} : Rgba{150, 120, 220};
    // Body, head and eyes all subtract the same sway and move as one; the name label stays still.
    const float sway = 0.05f * std::sin(static_cast<float>(frame) * 0.8f);
    c.shape(body, [&](float x, float y) {
        return (x - sway) * (x - sway) / 0.5f + (y - 0.35f) * (y - 0.35f) / 0.35f <= 1;
    });
    c.shape(shade(body, 1.2f), [&](float x, float y) {
        return (x - sway) * (x - sway) + (y + 0.4f) * (y + 0.4f) <= 0.22f;
    });
    for (float ex : {-0.18f, 0.18f})
        c.shape({30, 30, 30}, [&](float x, float y) {
            return (x - sway - ex) * (x - sway - ex) + (y + 0.45f) * (y + 0.45f) <= 0.006f;
        });
    c.text(nosuke ? "NOSUKE" : "RASSIE", {255, 255, 255}, 20, SDL_Rect{0, 0, c.w(), 22});
}

void drawScoreBar(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), {30, 30, 50, 230});
    c.rect(0, c.h() - 4, c.w(), 4, {200, 170, 60});
}

void drawButtonStrip(Canvas& c) {
    c.rect(0, 0, c.w(), c.h(), {50, 40, 30, 220});
    c.rect(0, 0, c.w(), 4, {200, 170, 60});
    c.rect(0, c.h() - 4, c.w(), 4, {200, 170, 60});
}

void drawRainbow(Canvas& c) {
    const Rgba bands[] = {
        {230, 60, 60}, {245, 150, 40}, {245, 220, 50}, {70, 190, 80}, {60, 120, 230}};
    for (int k = 0; k < 5; ++k)
        c.shape(withAlpha(bands[k], 200), [k](float x, float y) {
            // Distance from the middle of the bottom edge. The vertical part is halved before
            // squaring, as the top edge is 2 units away, so the outer arc just touches the top and
            // both sides.
            const float r = std::sqrt(x * x + (y - 1) * (y - 1) / 4);
            // Bands are 0.08 wide and adjoin without overlapping: the first covers 0.92 to 1, the
            // fifth 0.60 to 0.68.
            return y < 1 && r <= 1 - 0.08f * k && r > 0.92f - 0.08f * k;
        });
}

void drawResultStar(Canvas& c) {
    // The larger, darker star remains visible as an edge round the second.
    c.shape({200, 140, 20}, [](float x, float y) { return inStar(x, y, 5, 0.42f, 1.0f); });
    c.shape({255, 215, 40}, [](float x, float y) { return inStar(x, y, 5, 0.34f, 0.85f); });
}

void drawDeco(Canvas& c, const std::string& base) {
    const Rgba colour = contains(base, "deco_01") ? Rgba{255, 120, 180} : Rgba{120, 220, 255};
    c.shape(colour, [](float x, float y) { return inStar(x, y, 4, 0.3f, 1.0f); });
}

void drawSplash(Canvas& c) {
    drawGradient(c, {250, 250, 250}, {220, 225, 235});
    c.text("tellumbo", {40, 60, 110}, 96, SDL_Rect{40, c.h() / 2 - 70, c.w() - 80, 140});
}

void drawLogoSpore(Canvas& c, int frame) {
    // Brightness repeats every four frames and size every three, so the combined flicker repeats
    // only after twelve.
    c.shape(withAlpha({255, 255, 200}, 60 + 20 * (frame % 4)), [frame](float x, float y) {
        return inStar(x, y, 8, 0.6f, 0.8f + 0.05f * static_cast<float>(frame % 3));
    });
}

void drawAttack(Canvas& c, int frame) {
    // Fades by 15 a frame while the star grows; from frame 16 on the alpha is held at 0 by the
    // clamp.
    c.shape(withAlpha({255, 120, 40}, 230 - 15 * frame), [frame](float x, float y) {
        return inStar(x, y, 8, 0.2f + 0.04f * static_cast<float>(frame),
                      0.5f + 0.045f * static_cast<float>(frame));
    });
}

// A picture off the board as the table below sees it.
struct Piece {
    // The strings are referenced, not copied, so a Piece must not outlive the drawScreenPiece call
    // that builds it.
    const std::string& name; // as the game names it, folder included
    const std::string& base; // without folder and ".png"
    int frame;
};

// How a row of the table recognises its pictures.
enum class Match {
    Name,   // the whole name
    Base,   // the base name
    Prefix, // the start of the base name
};

// One table row. The drawing step is a plain function pointer, so the lambdas in the table cannot
// capture and take what they need from the Piece.
struct ScreenPiece {
    Match match;
    const char* key;
    void (*draw)(Canvas&, const Piece&);
};

// Everything that is not on the board, by name: the first row that matches
// draws, so a row stands before the wider rows its names would also match
// ("bg_select" before "bg_", "stage_star" before "stage_").
const ScreenPiece kScreenPieces[] = {
    {Match::Name, "HouseAds/none.png",
     [](Canvas& c, const Piece&) {
         // A dark veil that lets about a third of what is behind it through.
         c.rect(0, 0, c.w(), c.h(), {0, 0, 0, 170});
     }},
    {Match::Base, "bg_game", [](Canvas& c, const Piece&) { drawGameBackground(c); }},
    {Match::Prefix, "bg_select", [](Canvas& c, const Piece& p) { drawMapQuarter(c, p.base); }},
    {Match::Base, "bg_score", [](Canvas& c, const Piece&) { drawScoreBar(c); }},
    {Match::Base, "bg_timebar",
     [](Canvas& c, const Piece&) {
         c.panel({20, 20, 30}, {200, 170, 60}, 12);
     }},
    {Match::Base, "timebar",
     [](Canvas& c, const Piece&) {
         drawGradient(c, {120, 230, 90}, {40, 160, 40});
     }},
    {Match::Base, "bg_btn", [](Canvas& c, const Piece&) { drawButtonStrip(c); }},
    {Match::Base, "bg_game_help_s",
     [](Canvas& c, const Piece&) {
         c.panel({25, 35, 60, 235}, {240, 240, 240}, 20);
     }},
    {Match::Base, "obj_help", [](Canvas& c, const Piece&) { drawHelpPicture(c); }},
    {Match::Prefix, "pause_frame",
     [](Canvas& c, const Piece&) {
         drawFramePanel(c, {60, 70, 110}, "PAUSE");
     }},
    {Match::Prefix, "clear_frame",
     [](Canvas& c, const Piece&) {
         drawFramePanel(c, {80, 120, 190}, "");
     }},
    {Match::Prefix, "gameover_frame",
     [](Canvas& c, const Piece&) {
         drawFramePanel(c, {90, 70, 90}, "TIME UP");
     }},
    {Match::Base, "score_frame",
     [](Canvas& c, const Piece&) {
         c.panel({35, 45, 80}, {220, 180, 80}, 16);
     }},
    {Match::Base, "clear_rainbow", [](Canvas& c, const Piece&) { drawRainbow(c); }},
    {Match::Base, "bg_clear_star",
     [](Canvas& c, const Piece&) {
         c.panel({40, 50, 90, 180}, {250, 220, 100}, 30);
     }},
    {Match::Prefix, "obj_star", [](Canvas& c, const Piece&) { drawResultStar(c); }},
    {Match::Prefix, "obj_deco", [](Canvas& c, const Piece& p) { drawDeco(c, p.base); }},
    {Match::Base, "splash", [](Canvas& c, const Piece&) { drawSplash(c); }},
    {Match::Prefix, "bg_",
     [](Canvas& c, const Piece&) {
         // The catch-all for backgrounds; a row for a particular "bg_" picture has to stand above
         // it.
         drawGradient(c, {60, 110, 170}, {30, 50, 90});
     }},
    {Match::Prefix, "stage_star", [](Canvas& c, const Piece& p) { drawStars(c, p.frame, 3); }},
    {Match::Prefix, "stage_", [](Canvas& c, const Piece& p) { drawStageMarker(c, p.base); }},
    {Match::Prefix, "obj_pin", [](Canvas& c, const Piece&) { drawPin(c); }},
    {Match::Prefix, "obj_serif",
     [](Canvas& c, const Piece& p) { drawBubble(c, p.frame % 2 ? "GO!" : "HERE!"); }},
    {Match::Prefix, "obj_logo_spore", [](Canvas& c, const Piece& p) { drawLogoSpore(c, p.frame); }},
    {Match::Prefix, "obj_nosuke",
     [](Canvas& c, const Piece& p) { drawCharacter(c, p.base, p.frame); }},
    {Match::Prefix, "obj_rassie",
     [](Canvas& c, const Piece& p) { drawCharacter(c, p.base, p.frame); }},
    {Match::Base, "icon_left", [](Canvas& c, const Piece&) { drawArrow(c, true); }},
    {Match::Base, "icon_right", [](Canvas& c, const Piece&) { drawArrow(c, false); }},
    {Match::Prefix, "obj_attack_pants", [](Canvas& c, const Piece& p) { drawAttack(c, p.frame); }},
};

bool matches(const ScreenPiece& row, const Piece& piece) {
    switch (row.match) {
    case Match::Name:
        return piece.name == row.key;
    case Match::Base:
        return piece.base == row.key;
    case Match::Prefix:
        return startsWith(piece.base, row.key);
    }
    return false;
}

// The table's pictures, then captions and buttons, which are known by
// patterns of their own; false for a name that is none of them.
bool drawScreenPiece(Canvas& c, const std::string& name, const std::string& base) {
    const Piece piece{name, base, frameNumber(base)};
    // The search stops at the first matching row, which makes the order of the table part of its
    // meaning.
    for (const ScreenPiece& row : kScreenPieces) {
        if (matches(row, piece)) {
            row.draw(c, piece);
            return true;
        }
    }
    // Even frames of a caption are drawn at 0.7 of the brightness; a name without a number counts
    // as frame 1 and stays bright.
    if (const auto caption = captionFor(base)) {
        // Blinks through the frames of an animated caption.
        drawCaption(c, caption->first,
                    piece.frame % 2 || piece.frame == 1 ? caption->second
                                                        : shade(caption->second, 0.7f));
        return true;
    }
    // Reached only without an explicit role, so the kind comes from the file name here.
    if (const std::string kind = buttonKind(base); !kind.empty()) {
        drawButton(c, base, kind);
        return true;
    }
    // Tells createSurface to draw its labelled box.
    return false;
}

} // namespace

// ------------------------------------------------------------------ [api]

PlaceholderArt::~PlaceholderArt() = default;

std::string PlaceholderArt::fontPath(const std::string& fontName) {
    // Chosen once per run: the first candidate that exists. If none does, the last path is
    // returned anyway and opening it is left to the caller.
    static const std::string fallback = [] {
        for (const char* candidate : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                      "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                                      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
            if (std::filesystem::exists(candidate))
                return std::string(candidate);
        return std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }();
    if (fontName.empty())
        return fallback;
    // Looked up once per name: a font shipped with the resources, then one
    // installed under that file name; phone fonts ("Marker Felt.ttf") are
    // usually neither, and quietly take the default.
    static std::map<std::string, std::string> resolved;
    // Names that ended in the fallback are remembered as well, so the directory walk below is not
    // repeated for them.
    if (auto it = resolved.find(fontName); it != resolved.end())
        return it->second;
    std::string path = engine::FileUtils::getInstance()->fullPathForFilename(fontName);
    // Only a bare file name is searched for among the installed fonts; one with a folder in it
    // could never equal a single path component.
    if (path.empty() && fontName.find('/') == std::string::npos) {
        std::error_code error;
        // The error_code forms are used so that a missing or unreadable directory ends the walk
        // instead of throwing.
        for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/fonts", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->path().filename() == fontName) {
                path = it->path().string();
                break;
            }
    }
    if (path.empty())
        path = fallback;
    resolved.emplace(fontName, path);
    return path;
}

// Null while SDL_ttf is not initialised; Canvas::text then draws nothing, and pictures come out
// without their lettering.
TTF_Font* PlaceholderArt::font(int sizePx) const {
    return TTF_WasInit() ? m_fonts.at(fontPath(), sizePx, TTF_WRAPPED_ALIGN_LEFT) : nullptr;
}

// Draws the picture for a name on a new surface that the caller must free; null only if that
// surface cannot be created. A name nobody recognises still yields a picture.
SDL_Surface* PlaceholderArt::createSurface(const std::string& name, engine::Size size,
                                           const std::string& role) const {
    // Fractions round up, so 40.5 becomes 41 and the picture is not cut short.
    SDL_Surface* s = newSurface(static_cast<int>(std::ceil(size.width)),
                                static_cast<int>(std::ceil(size.height)));
    if (!s)
        return nullptr;
    Canvas c(s, [this](int px) { return font(px); });
    const std::string base = baseName(name);
    const int frame = frameNumber(base);
    static const std::regex plainGem(R"(jewel_(h|m|o|r|re|u)_\d+)");
    std::smatch m;
    // The order matters. A role overrides the kind read from a button's name. "moai" is tested
    // before the "obj_bubble_" names, and "obj_bubble_timeber" before the general prefix, which
    // would otherwise draw it as a breaking ring. The screen table comes last.
    if (!role.empty() && !buttonKind(base).empty())
        drawButton(c, base, role);
    else if (std::regex_match(base, m, plainGem))
        drawGem(c, *gemNamed(m[1]), frame);
    else if (startsWith(base, "jewel_pants"))
        drawSpecial(c, 'M', frame);
    else if (startsWith(base, "jewel_time"))
        drawSpecial(c, 'T', frame);
    else if (startsWith(base, "jewel_right_s"))
        drawSpecial(c, 'H', frame);
    else if (startsWith(base, "jewel_right_l"))
        drawSpecial(c, 'V', frame);
    else if (contains(base, "moai"))
        drawMoai(c, base, frame);
    else if (startsWith(base, "obj_bubble_timeber"))
        drawBubble(c, "+5 sec");
    else if (startsWith(base, "obj_bubble_"))
        drawBreakingFor(c, base, frame);
    else if (startsWith(base, "obj_clear_panel") || base == "obj_rock_nobg")
        drawTile(c, base);
    else if (startsWith(base, "boss_"))
        drawBoss(c, base, frame);
    else if (!drawScreenPiece(c, name, base)) {
        // Anything else: a labelled box, so a new name is at least readable.
        c.rect(0, 0, c.w(), c.h(), {70, 70, 110, 200});
        c.frame(0, 0, c.w(), c.h(), 2, {200, 200, 240});
        // Shows the base name itself, shrunk to fit inside the frame.
        c.text(base, {240, 240, 255}, 22);
    }
    return s;
}

// Lays the glyphs out in one row, cell k holding the character startChar + k, so a character is
// found by its distance from the first. The caller owns the returned surface, or gets null.
SDL_Surface* PlaceholderArt::createAtlasSurface(const std::string& name, int cellWidth,
                                                int cellHeight, char startChar,
                                                int cellCount) const {
    SDL_Surface* s = newSurface(cellWidth * cellCount, cellHeight);
    if (!s)
        return nullptr;
    // Stage numbers are dark on their marker only when locked.
    const Rgba colour = contains(name, "dark") ? Rgba{200, 200, 205} : Rgba{255, 255, 255};
    Canvas c(s, [this](int px) { return font(px); });
    for (int k = 0; k < cellCount; ++k) {
        // Starting at '1', cell 9 would hold ':'; with the swap below, ten cells read 1 to 9 and
        // then 0.
        char glyph = static_cast<char>(startChar + k);
        // An atlas that starts at '1' keeps the zero after the nine, where
        // ':' addresses it.
        if (startChar == '1' && glyph == ':')
            glyph = '0';
        const std::string text(1, glyph);
        const SDL_Rect cell{k * cellWidth, 0, cellWidth, cellHeight};
        // Large cells (stage numbers) keep a margin, so two digits sit
        // inside their round marker.
        const int inset = cellHeight >= 30 ? cellHeight / 8 : 1;
        // Two more pixels come off the right and bottom to leave room for the shadow. A 24 × 32
        // cell has an inset of 4 and an inner box of 14 × 22.
        const SDL_Rect inner{cell.x + inset, cell.y + inset, cell.w - 2 * inset - 2,
                             cell.h - 2 * inset - 2};
        // The shadow's box is moved by 2 but equally large, so both copies get the same font size.
        // The starting size may exceed the cell height because fitting goes by the ink, which is
        // lower than the font's line.
        c.text(text, {0, 0, 0, 220}, cellHeight * 3 / 2,
               SDL_Rect{inner.x + 2, inner.y + 2, inner.w, inner.h});
        c.text(text, colour, cellHeight * 3 / 2, inner);
    }
    return s;
}
