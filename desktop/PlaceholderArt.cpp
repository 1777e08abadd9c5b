// Stand-in artwork. Sections: [sizes] the size table; [drawing] surface
// helpers; [pictures] what each kind of name looks like.
#include "desktop/PlaceholderArt.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <vector>

namespace {

// ---------------------------------------------------------------- [sizes]

struct SizeRule {
    const char* pattern; // regular expression over the whole name
    float w, h;
};

// Board pieces follow the 80 × 81 pitch of the board; screens follow the
// 640 × 960 design size. More specific patterns come first.
const SizeRule kFrameRules[] = {
    {R"(jewel_.*)", 72, 72},
    {R"(obj_bubble_moai_.*|obj_make_moai_.*|obj_moai\.png|obj_before_moai\.png)", 80, 81},
    {R"(obj_clear_panel.*|obj_rock_nobg\.png)", 80, 81},
    {R"(obj_bubble_timeber_.*)", 140, 50},
    {R"(obj_bubble_.*)", 88, 88},
    {R"(boss_.*)", 150, 150},
    {R"(obj_attack_pants_.*)", 220, 220},
    {R"(stage_(clear|dark|now)\.png)", 90, 90},
    {R"(stage_star_.*)", 90, 34},
    {R"(obj_pin_.*)", 60, 80},
    {R"(btn_start_.*)", 300, 110},
    {R"(btn_.*)", 120, 120},
    {R"(icon_(left|right)\.png)", 60, 80},
    {R"(obj_logo_spore_.*)", 200, 200},
    {R"(obj_logo_.*)", 520, 220},
    {R"(obj_(nosuke|rassie)_.*)", 180, 220},
    {R"(obj_serif_.*)", 260, 120},
    {R"(obj_bestscore_.*)", 150, 60},
};

// These names carry their folder, and the first matching row wins. The row for 4.clear/btn_next
// and btn_ad must stay above the one for 4.clear/btn_.*, which would otherwise make those buttons
// 120 × 100 instead of 240 × 90.
const SizeRule kImageRules[] = {
    {R"(3\.game/bg_game\.png)", 640, 1138},
    {R"(3\.game/bg_zoom\.png)", 640, 960},
    {R"(3\.game/bg_score\.png)", 640, 80},
    {R"(3\.game/bg_timebar\.png)", 560, 44},
    {R"(3\.game/timebar\.png)", 540, 26},
    {R"(3\.game/number_head_.*)", 180, 22},
    {R"(2\.select/number_stage_.*)", 180, 22},
    {R"(3\.game/text_head_.*|3\.game/text_highsocre.*)", 100, 28},
    {R"(3\.game/text_time\.png)", 80, 28},
    {R"(3\.game/btn_(help|stop)_.*)", 80, 64},
    {R"(3\.game/btn_gamestart_.*)", 260, 90},
    {R"(3\.game/btn_resume_.*)", 260, 90},
    {R"(3\.game/obj_nomoremoves\.png)", 460, 120},
    {R"(3\.game/obj_text_clear.*)", 460, 140},
    {R"(3\.game/pause_frame.*)", 520, 560},
    {R"(3\.game/bg_game_help_s\.png)", 520, 220},
    {R"(5_help/obj_help\.png)", 560, 600},
    {R"(5_help/bg_help\.png|splash\.png|1\.home/bg_home\.png)", 640, 1138},
    {R"(5_help/btn_back_.*)", 200, 80},
    {R"(2\.select/bg_select_.*)", 640, 1138},
    {R"(1\.home/bg_btn\.png)", 640, 160},
    {R"(4\.clear/(clear|gameover)_frame.*)", 560, 640},
    {R"(4\.clear/score_frame\.png)", 440, 130},
    {R"(4\.clear/btn_(next|ad)_.*)", 240, 90},
    {R"(4\.clear/btn_.*)", 120, 100},
    {R"(4\.clear/bg_clear_star\.png)", 420, 140},
    {R"(4\.clear/obj_star_.*)", 120, 120},
    {R"(4\.clear/ttl_clear.*)", 420, 110},
    {R"(4\.clear/clear_rainbow\.png)", 560, 200},
    {R"(4\.clear/obj_deco_.*)", 80, 80},
    {R"(HouseAds/none\.png)", 1, 1},
    {R"(HouseAds/btn_close_.*)", 60, 60},
};

// Keeps the order of the table: lookUp relies on expression k belonging to rule k.
template <std::size_t N> std::vector<std::regex> compile(const SizeRule (&rules)[N]) {
    std::vector<std::regex> out;
    for (const auto& rule : rules)
        out.emplace_back(rule.pattern);
    return out;
}

template <std::size_t N>
std::optional<engine::Size> lookUp(const SizeRule (&rules)[N],
                                   const std::vector<std::regex>& compiled,
                                   const std::string& name) {
    // The whole name has to match, not a part of it, and the search ends at the first hit, so a
    // broad pattern placed early hides the narrower ones below it.
    for (std::size_t k = 0; k < N; ++k)
        if (std::regex_match(name, compiled[k]))
            return engine::Size(rules[k].w, rules[k].h);
    return std::nullopt;
}

// Compiled once; each name is looked up once (the caches keep the results).
std::optional<engine::Size> frameRule(const std::string& name) {
    static const auto compiled = compile(kFrameRules);
    return lookUp(kFrameRules, compiled, name);
}

std::optional<engine::Size> imageRule(const std::string& name) {
    static const auto compiled = compile(kImageRules);
    return lookUp(kImageRules, compiled, name);
}

// -------------------------------------------------------------- [drawing]

struct Rgba {
    Uint8 r, g, b, a;
};

// Draws on a surface it borrows and does not free. Apart from text, drawing replaces what is
// there, alpha included, instead of blending, so a translucent colour painted over an opaque one
// leaves the pixel translucent.
class Canvas {
public:
    explicit Canvas(SDL_Surface* s) : m_s(s) {}

    void pixel(int x, int y, Rgba c) {
        if (x < 0 || y < 0 || x >= m_s->w || y >= m_s->h)
            return;
        // pitch is in bytes and may include padding, so rows are stepped by it and not by the
        // width. Dividing by 4 holds for the 32-bit pixels newSurface asks for.
        auto* row = static_cast<Uint32*>(m_s->pixels) + y * (m_s->pitch / 4);
        row[x] = SDL_MapRGBA(m_s->format, c.r, c.g, c.b, c.a);
    }
    void rect(int x, int y, int w, int h, Rgba c) {
        SDL_Rect r{x, y, w, h};
        SDL_FillRect(m_s, &r, SDL_MapRGBA(m_s->format, c.r, c.g, c.b, c.a));
    }
    // The four strips lie inside the rectangle. The corners are painted twice, which does not show
    // because rect overwrites.
    void frame(int x, int y, int w, int h, int t, Rgba c) {
        rect(x, y, w, t, c);
        rect(x, y + h - t, w, t, c);
        rect(x, y, t, h, c);
        rect(x + w - t, y, t, h, c);
    }
    // Fills every pixel whose centre lies inside `inside(dx, dy)` (relative to
    // the centre, in units of the half size).
    template <class F> void shape(Rgba c, F inside) {
        // On a 72 pixel wide surface the centres run from (0.5 − 36) / 36 = −0.986 to +0.986. Each
        // axis has its own half size, so a circle becomes an ellipse on an oblong surface; y grows
        // downwards.
        const float hw = m_s->w / 2.0f, hh = m_s->h / 2.0f;
        for (int y = 0; y < m_s->h; ++y)
            for (int x = 0; x < m_s->w; ++x)
                if (inside((x + 0.5f - hw) / hw, (y + 0.5f - hh) / hh))
                    pixel(x, y, c);
    }
    void text(const std::string& t, Rgba c, int maxHeight) {
        // Under 4 pixels of width the wrap length below would go negative and turn huge in the
        // unsigned cast.
        if (t.empty() || m_s->w < 4 || m_s->h < 4)
            return;
        // Two fifths of the height leaves room for wrapped lines: a picture 22 high gets size 8
        // whatever maxHeight allows, one 110 high with maxHeight 26 gets 26.
        const int size = std::clamp(std::min(maxHeight, m_s->h * 2 / 5), 6, 48);
        TTF_Font* font = TTF_OpenFont(PlaceholderArt::fontPath().c_str(), size);
        if (!font)
            return;
        SDL_Surface* rendered = TTF_RenderUTF8_Blended_Wrapped(
            font, t.c_str(), SDL_Color{c.r, c.g, c.b, c.a}, static_cast<Uint32>(m_s->w - 4));
        // The rendered surface is a separate copy, so the font can go before the null check and no
        // path leaks it.
        TTF_CloseFont(font);
        if (!rendered)
            return;
        // Blending keeps the picture visible around and between the letters.
        SDL_SetSurfaceBlendMode(rendered, SDL_BLENDMODE_BLEND);
        // Centred on both axes. Text larger than the surface gets a negative offset and is clipped
        // evenly on both sides.
        SDL_Rect dst{(m_s->w - rendered->w) / 2, (m_s->h - rendered->h) / 2, rendered->w,
                     rendered->h};
        SDL_BlitSurface(rendered, nullptr, m_s, &dst);
        SDL_FreeSurface(rendered);
    }

private:
    SDL_Surface* m_s;
};

// A fully transparent surface that the caller must free, or null when SDL cannot make one. Sizes
// below 1 are raised to 1.
SDL_Surface* newSurface(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32,
                                                    SDL_PIXELFORMAT_ARGB8888);
    if (s)
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
    return s;
}

// ------------------------------------------------------------- [pictures]

// Each gem colour: its own colour and its own shape, so colours can be told
// apart without seeing colour.
struct GemLook {
    const char* name;
    Rgba colour;
    int shape; // 0 circle, 1 square, 2 triangle, 3 diamond, 4 hexagon, 5 star
};
// The names are the part between "jewel_" and the frame number. drawSpecial also uses entries 0 to
// 5 as the sectors of its ring, so the table must keep six.
const GemLook kGems[] = {
    {"h", {230, 60, 60, 255}, 0},  {"m", {60, 120, 235, 255}, 1},  {"o", {60, 190, 80, 255}, 2},
    {"r", {240, 210, 50, 255}, 3}, {"re", {170, 80, 220, 255}, 4}, {"u", {250, 140, 40, 255}, 5},
};

// Coordinates are those Canvas::shape hands out. Dividing by scale shrinks the figure: at 0.82 a
// point has to lie within 82 % of the full outline.
bool inShape(int shape, float x, float y, float scale) {
    x /= scale;
    y /= scale;
    switch (shape) {
    case 0:
        return x * x + y * y <= 0.8f;
    case 1:
        return std::fabs(x) <= 0.75f && std::fabs(y) <= 0.75f;
    case 2:
        // The apex is at the top, y = −0.85, with no width; at the base, y = 0.75, the half width
        // is 1.6 × 0.55 = 0.88.
        return y <= 0.75f && y >= -0.85f && std::fabs(x) <= (y + 0.85f) * 0.55f;
    case 3:
        return std::fabs(x) + std::fabs(y) <= 0.95f;
    case 4:
        // 0.866 and 0.5 are the cosine and sine of 30°, which puts the slanted sides at the same
        // distance from the centre, 0.78, as the flat top and bottom. The side corners reach x =
        // 0.90.
        return std::fabs(y) <= 0.78f && std::fabs(x) * 0.866f + std::fabs(y) * 0.5f <= 0.78f;
    default: {
        const float a = std::atan2(y, x), r = std::sqrt(x * x + y * y);
        // The edge swings between 0.2 and 0.9 five times a turn. The quarter-turn phase points one
        // tip straight up: at a = −90° the cosine's argument is −360°.
        const float edge = 0.55f + 0.35f * std::cos(5 * a + 1.5708f);
        return r <= edge;
    }
    }
}

// Gives 3 for "jewel_h_03.png" and for "jewel_h_03_en.png", and 1 for a name without a number. The
// extension must still be on the name.
int frameNumber(const std::string& name) {
    static const std::regex number(R"(_(\d+)(_en)?\.png$)");
    std::smatch m;
    return std::regex_search(name, m, number) ? std::stoi(m[1]) : 1;
}

// glow is 1 at frame 4, 0.5 at frames 2 and 6, and 0 at frame 8.
void drawGem(Canvas& c, const GemLook& gem, int frame) {
    // The sparkle frames brighten towards the middle of the animation.
    const float glow = 1.0f - std::fabs(frame - 4) / 4.0f;
    // Half the gem's brightness at full size; the true colour then covers all but a rim, which
    // stays as a dark outline.
    Rgba dark{static_cast<Uint8>(gem.colour.r / 2), static_cast<Uint8>(gem.colour.g / 2),
              static_cast<Uint8>(gem.colour.b / 2), 255};
    c.shape(dark, [&](float x, float y) { return inShape(gem.shape, x, y, 1.0f); });
    c.shape(gem.colour, [&](float x, float y) { return inShape(gem.shape, x, y, 0.82f); });
    if (frame > 1)
        c.shape({255, 255, 255, static_cast<Uint8>(120 + 120 * glow)}, [&](float x, float y) {
            // A spot up and to the left of the centre. The right side is a squared radius: 0.07 at
            // frame 4, so about 0.26 of the half size, at alpha 240.
            return (x + 0.3f) * (x + 0.3f) + (y + 0.3f) * (y + 0.3f) < 0.02f + 0.05f * glow;
        });
}

void drawSpecial(Canvas& c, char kind, int frame) {
    // Stays between 0.75 and 0.95, so the parts scaled by it swell and shrink without leaving the
    // dark disc.
    const float pulse = 0.85f + 0.1f * std::sin(frame * 0.9f);
    c.shape({40, 40, 50, 255}, [](float x, float y) { return x * x + y * y <= 0.9f; });
    if (kind == 'M') { // multi: rainbow ring
        // The white ring is slightly wider than the coloured one on both edges, so a thin white
        // border remains once the sectors are painted.
        c.shape({255, 255, 255, 255}, [&](float x, float y) {
            const float r = x * x + y * y;
            return r <= 0.75f * pulse && r >= 0.35f;
        });
        for (int k = 0; k < 6; ++k)
            c.shape(kGems[k].colour, [&](float x, float y) {
                // Adding π makes the angle run from 0 to a full turn, and each frame turns the
                // ring by 0.3, about 17°. To the right of the centre in frame 1 the sum is 3.44;
                // divided by 1.047 that is 3.29, so sector 3. The remainder wraps angles past a
                // full turn.
                const float a = std::atan2(y, x) + 3.14159f + frame * 0.3f;
                const int sector = static_cast<int>(a / (6.28318f / 6)) % 6;
                const float r = x * x + y * y;
                return sector == k && r <= 0.7f * pulse && r >= 0.4f;
            });
    } else if (kind == 'T') { // time: clock face
        c.shape({240, 240, 240, 255},
                [&](float x, float y) { return x * x + y * y <= 0.6f * pulse; });
        // Two hands from the centre, a longer one up and a shorter one to the right.
        c.shape({30, 30, 30, 255}, [](float x, float y) {
            return (std::fabs(x) < 0.07f && y < 0.05f && y > -0.6f) ||
                   (std::fabs(y) < 0.07f && x > -0.05f && x < 0.45f);
        });
    } else { // line gems: a double arrow along the line they clear
        const bool horizontal = kind == 'H';
        c.shape({255, 255, 255, 255}, [&](float x, float y) {
            // Swapping the axes lets one formula draw both directions.
            const float along = horizontal ? x : y, across = horizontal ? y : x;
            // Distance back from the arrow's tip at 0.85, used as the half width too: nothing at
            // the tip, 0.25 at 0.6 along, up to 0.35 at the barbs. The shaft pulses while the
            // heads stay put.
            const float head = 0.85f - std::fabs(along);
            return (std::fabs(across) < 0.12f && std::fabs(along) < 0.75f * pulse) ||
                   (head > 0 && head < 0.35f && std::fabs(across) < head);
        });
    }
}

void drawBreaking(Canvas& c, const std::string& name, int frame) {
    // An expanding, fading ring: visibly animated frame by frame.
    Rgba colour{255, 255, 255, 255};
    // The underscore after the name keeps "r" from matching "re". A name with no gem in it keeps
    // the white.
    for (const auto& g : kGems)
        if (name.find(std::string("obj_bubble_") + g.name + "_") == 0)
            colour = g.colour;
    // Frame 6 gives t = 0.5: a ring from 0.475 to 0.625 at alpha 153. From frame 12 on it stays at
    // 0.80 to 0.95 with alpha 51.
    const float t = std::clamp(frame / 12.0f, 0.0f, 1.0f);
    colour.a = static_cast<Uint8>(255 * (1 - t * 0.8f));
    c.shape(colour, [&](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        return r <= 0.3f + 0.65f * t && r >= 0.15f + 0.65f * t;
    });
}

void drawTile(Canvas& c, const std::string& name, int w, int h) {
    if (name == "obj_clear_panel.png") { // dirty: needs two cleanings
        c.rect(2, 2, w - 4, h - 4, {110, 70, 40, 235});
        // Each stripe moves one pixel right per row, so the first must start h to the left or the
        // lower left corner would stay bare. pixel drops what falls outside.
        for (int k = -h; k < w; k += 10)
            for (int s = 0; s < h; ++s)
                c.pixel(k + s, s, {80, 50, 30, 255});
    } else if (name == "obj_clear_panel_half.png") { // half dirty
        c.rect(2, 2, w - 4, h - 4, {190, 150, 100, 200});
    } else if (name == "obj_rock_nobg.png") {
        c.rect(0, 0, w, h, {90, 90, 95, 255});
        c.frame(0, 0, w, h, 4, {60, 60, 65, 255});
        c.text("ROCK", {200, 200, 200, 255}, 16);
    }
}

void drawMoai(Canvas& c, const std::string& name, int w, int h, int frame) {
    const bool before =
        name.find("before") != std::string::npos || name.find("make_moai") != std::string::npos;
    const bool breaking = name.find("bubble_moai") != std::string::npos;
    // Fades by 20 a frame, from 235 at frame 1 to 35 at frame 11. Without the cap frame 13 would
    // give −5 and wrap round to nearly opaque.
    const Uint8 alpha = breaking ? static_cast<Uint8>(255 - std::min(11, frame) * 20) : 255;
    c.rect(6, 4, w - 12, h - 8, {120, 120, 110, alpha});
    if (before) {
        c.frame(6, 4, w - 12, h - 8, 3, {200, 180, 90, alpha});
        c.text("?", {240, 230, 160, alpha}, 34);
        return;
    }
    c.rect(w / 4, h / 3, w / 6, h / 10, {40, 40, 40, alpha}); // eyes
    c.rect(w * 7 / 12, h / 3, w / 6, h / 10, {40, 40, 40, alpha});
    c.rect(w * 5 / 12, h / 2, w / 6, h / 4, {90, 90, 80, alpha}); // nose
    c.rect(w / 3, h * 4 / 5, w / 3, h / 16, {40, 40, 40, alpha}); // mouth
}

// "4.clear/btn_retry_off_en.png" → "retry"; "btn_sound_on.png" → "sound".
std::string buttonLabel(const std::string& name) {
    // The label group is lazy, so it takes the fewest words that let the rest match; a greedy one
    // would swallow "_off" and "_en" as part of the label. A name that is not a button gives an
    // empty string.
    static const std::regex button(
        R"((?:.*/)?btn_([a-z]+(?:_[a-z]+)*?)(?:_(?:on|off|0\d))?(?:_en)?\.png)");
    std::smatch m;
    if (std::regex_match(name, m, button))
        return m[1];
    return {};
}

std::string baseName(const std::string& name) {
    // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
    std::string base = name.substr(name.find_last_of('/') + 1);
    if (const auto dot = base.rfind(".png"); dot != std::string::npos)
        base.erase(dot);
    return base;
}

} // namespace

// Full path first, then the bare name in the frame table, so a board piece loaded as a single
// image gets its frame's size. The extension is put back because those patterns include it. The
// fallback means the result is never nullopt.
std::optional<engine::Size> PlaceholderArt::imageSize(const std::string& name) const {
    if (auto s = imageRule(name))
        return s;
    if (auto s = frameRule(baseName(name) + ".png"))
        return s;
    return engine::Size(160, 80);
}

std::optional<engine::Size> PlaceholderArt::frameSize(const std::string& frameName) const {
    if (auto s = frameRule(frameName))
        return s;
    return engine::Size(80, 80);
}

std::string PlaceholderArt::fontPath() {
    // The first font installed wins. With none of them there the last path is returned all the
    // same; opening it fails, and the pictures come out without text.
    for (const char* candidate : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                                  "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
        if (std::filesystem::exists(candidate))
            return candidate;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// The first branch that fits the name decides the picture, so their order matters. The caller owns
// the surface, and null means it could not be created.
SDL_Surface* PlaceholderArt::createSurface(const std::string& name, engine::Size size) const {
    // Rounded up, so a fractional size is covered in full: 72.5 becomes 73 pixels.
    const int w = static_cast<int>(std::ceil(size.width));
    const int h = static_cast<int>(std::ceil(size.height));
    SDL_Surface* s = newSurface(w, h);
    if (!s)
        return nullptr;
    Canvas c(s);
    const std::string base = baseName(name);
    // Taken from the full name, since base has lost the ".png" that frameNumber looks for.
    const int frame = frameNumber(name);
    static const std::regex plainGem(R"(jewel_(h|m|o|r|re|u)_0\d)");
    std::smatch m;
    if (std::regex_match(base, m, plainGem)) {
        for (const auto& g : kGems)
            if (m[1] == g.name)
                drawGem(c, g, frame);
    } else if (base.rfind("jewel_pants", 0) == 0) {
        drawSpecial(c, 'M', frame);
    } else if (base.rfind("jewel_time", 0) == 0) {
        drawSpecial(c, 'T', frame);
    } else if (base.rfind("jewel_right_s", 0) == 0) {
        drawSpecial(c, 'H', frame);
    } else if (base.rfind("jewel_right_l", 0) == 0) {
        drawSpecial(c, 'V', frame);
    } else if (base.find("moai") != std::string::npos) {
        // Tested before "obj_bubble_" because "obj_bubble_moai_" fits both, and it has to be a
        // fading moai, not a ring.
        drawMoai(c, base, w, h, frame);
    } else if (base.rfind("obj_bubble_", 0) == 0) {
        drawBreaking(c, base, frame);
    } else if (base.rfind("obj_clear_panel", 0) == 0 || base == "obj_rock_nobg") {
        // drawTile compares names with their extension. A panel name other than the two it knows
        // leaves the surface transparent.
        drawTile(c, base + ".png", w, h);
    } else if (name == "HouseAds/none.png") {
        c.rect(0, 0, w, h, {0, 0, 0, 160});
    } else if (base.rfind("bg_", 0) == 0 || base == "splash") {
        // Backgrounds: a calm gradient with the name in a corner.
        for (int y = 0; y < h; ++y)
            c.rect(0, y, w, 1,
                   {static_cast<Uint8>(30 + 40 * y / std::max(1, h)), 40,
                    static_cast<Uint8>(90 - 40 * y / std::max(1, h)), 255});
        // Thin strips stay unlabelled: a bar 80 high gets its name, one 44 high does not.
        if (h > 60)
            c.text(base, {200, 200, 220, 255}, 20);
    } else if (const std::string label = buttonLabel(name); !label.empty()) {
        // Tells the two states of a button apart by colour, yellow for "_on" and orange otherwise.
        const bool pressed = name.find("_on") != std::string::npos;
        c.rect(0, 0, w, h, pressed ? Rgba{255, 200, 80, 255} : Rgba{250, 160, 40, 255});
        c.frame(0, 0, w, h, 3, {120, 60, 10, 255});
        c.text(label, {40, 20, 0, 255}, 26);
    } else {
        // An unrecognised name still gives a visible picture, a framed panel that says which image
        // it stands for.
        c.rect(0, 0, w, h, {70, 70, 110, 200});
        c.frame(0, 0, w, h, 2, {200, 200, 240, 255});
        c.text(base, {240, 240, 255, 255}, 22);
    }
    return s;
}

// One row of equal cells, cell k holding the character startChar + k. With '0' and cells 18 wide,
// '7' starts at x = 126. The caller owns the surface.
SDL_Surface* PlaceholderArt::createAtlasSurface(const std::string& /*name*/, int cellWidth,
                                                int cellHeight, char startChar,
                                                int cellCount) const {
    SDL_Surface* s = newSurface(cellWidth * cellCount, cellHeight);
    if (!s)
        return nullptr;
    TTF_Font* font = TTF_OpenFont(fontPath().c_str(), std::max(6, cellHeight));
    // Without a font the strip is returned blank but at its full size, so cell positions still
    // fall inside it.
    if (!font)
        return s;
    for (int k = 0; k < cellCount; ++k) {
        // A one-byte string is valid UTF-8 only up to 127, so the range has to stay within ASCII.
        const char glyph[2] = {static_cast<char>(startChar + k), 0};
        SDL_Surface* g = TTF_RenderUTF8_Blended(font, glyph, SDL_Color{255, 255, 255, 255});
        // A character that cannot be rendered leaves its cell transparent, and the later ones keep
        // their places.
        if (!g)
            continue;
        SDL_SetSurfaceBlendMode(g, SDL_BLENDMODE_BLEND);
        // Scale each digit into its cell.
        SDL_Rect dst{k * cellWidth, 0, cellWidth, cellHeight};
        // The glyph is stretched to the cell on both axes, so its own proportions are not kept.
        SDL_BlitScaled(g, nullptr, s, &dst);
        SDL_FreeSurface(g);
    }
    TTF_CloseFont(font);
    return s;
}
