// The size tables of the stand-in artwork.
#include "desktop/window/PlaceholderSizes.hpp"

#include <algorithm>
#include <cctype>
#include <regex>
#include <string_view>
#include <vector>

namespace {

struct SizeRule {
    const char* pattern; // regular expression over the whole name
    float w, h;
};

// Sheet frames. Board pieces keep inside the 80 × 81 pitch of the board (a
// gem leaves a rim of its panel showing); stage markers hold a two-digit
// number of 40 × 48 cells; the title strip buttons keep a pitch of w + 20
// between the arrows. More specific patterns come first.
const SizeRule kFrameRules[] = {
    {R"(jewel_.*)", 66, 66},
    {R"(obj_bubble_timeber_.*)", 150, 56},
    {R"(obj_bubble_moai_.*|obj_make_moai_.*|obj_moai\.png|obj_before_moai\.png)", 80, 81},
    {R"(obj_clear_panel(_half)?\.png|obj_rock_nobg\.png)", 80, 81},
    {R"(obj_bubble_.*)", 96, 96},
    {R"(boss_.*)", 120, 110},
    {R"(obj_attack_pants_.*)", 160, 160},
    {R"(stage_(clear|dark|now)\.png)", 86, 86},
    {R"(stage_star_.*)", 96, 32},
    {R"(obj_pin_.*)", 50, 70},
    {R"(obj_serif_.*)", 150, 70},
    {R"(btn_start_.*)", 300, 110},
    {R"(btn_sns_\d+(_en)?\.png)", 80, 80},
    {R"(btn_.*)", 110, 110},
    {R"(icon_(left|right)\.png)", 50, 80},
    {R"(obj_logo_spore_.*)", 540, 240},
    {R"(obj_logo_.*)", 500, 200},
    {R"(obj_(nosuke|rassie)_.*)", 160, 200},
    {R"(obj_bestscore_.*)", 110, 50},
};

// Image files. The map's four quarters make a 2400 × 1800 map, enough for the
// farthest marker with its pin; result panels hold their rows 30 apart and
// their buttons 140 apart; the captions of the score bar leave room for the
// numbers that start 25 units right of their centre.
const SizeRule kImageRules[] = {
    {R"(3\.game/bg_game\.png|1\.home/bg_home\.png|5_help/bg_help\.png)", 640, 1138},
    {R"(3\.game/bg_zoom\.png|splash\.png)", 640, 960},
    {R"(3\.game/bg_score\.png)", 640, 80},
    {R"(3\.game/bg_timebar\.png)", 480, 36},
    {R"(3\.game/timebar\.png)", 460, 22},
    {R"(3\.game/number_head_.*|2\.select/number_stage_.*)", 180, 22},
    {R"(3\.game/text_head_.*|3\.game/text_highsocre.*)", 50, 22},
    {R"(3\.game/text_time\.png)", 52, 20},
    {R"(3\.game/btn_(help|stop)_.*)", 80, 64},
    {R"(3\.game/btn_(gamestart|resume)_.*)", 260, 90},
    {R"(3\.game/obj_nomoremoves\.png)", 460, 120},
    {R"(3\.game/obj_text_clear.*)", 460, 140},
    {R"(3\.game/pause_frame.*)", 540, 500},
    {R"(3\.game/bg_game_help_s\.png)", 520, 220},
    {R"(5_help/obj_help\.png)", 560, 600},
    {R"(5_help/btn_back_.*)", 220, 80},
    {R"(2\.select/bg_select_.*)", 1200, 900},
    {R"(1\.home/bg_btn\.png)", 640, 160},
    {R"(4\.clear/(clear|gameover)_frame.*)", 560, 600},
    {R"(4\.clear/score_frame\.png)", 440, 120},
    {R"(4\.clear/btn_next_.*)", 240, 90},
    {R"(4\.clear/btn_ad_.*)", 240, 80},
    {R"(4\.clear/btn_.*)", 120, 100},
    {R"(4\.clear/bg_clear_star\.png)", 400, 120},
    {R"(4\.clear/obj_star_.*)", 100, 100},
    {R"(4\.clear/ttl_clear.*)", 400, 100},
    {R"(4\.clear/clear_rainbow\.png)", 520, 160},
    {R"(4\.clear/obj_deco_.*)", 60, 60},
    {R"(HouseAds/none\.png)", 1, 1},
    {R"(HouseAds/btn_close_.*)", 60, 60},
};

// The text that every name matching one alternative of a pattern starts
// with: its characters up to the first special one (an escaped character
// counts as itself, a class such as \d does not), leaving out a character
// that the quantifier after it makes optional. `consumed`: how much of the
// pattern those characters spell.
std::string literalPrefix(std::string_view alternative, std::size_t* consumed = nullptr) {
    std::string prefix;
    std::size_t k = 0;
    while (k < alternative.size()) {
        char literal = alternative[k];
        std::size_t next = k + 1;
        if (literal == '\\') {
            if (next >= alternative.size() ||
                std::isalnum(static_cast<unsigned char>(alternative[next])))
                break;
            literal = alternative[next++];
        } else if (std::string_view(".[]()*+?{}|^$").find(literal) != std::string_view::npos) {
            break;
        }
        const char after = next < alternative.size() ? alternative[next] : '\0';
        if (after == '*' || after == '?' || after == '{')
            break;
        prefix += literal;
        if (after == '+')
            break;
        k = next;
    }
    if (consumed)
        *consumed = k;
    return prefix;
}

// The prefixes of the alternatives at the top level of `pattern`: a name
// that matches starts with one of them. Empty when any may be empty, or when
// in doubt.
std::vector<std::string> requiredPrefixes(std::string_view pattern) {
    if (pattern.find('[') != std::string_view::npos)
        return {};
    std::vector<std::string> prefixes;
    int depth = 0;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= pattern.size(); ++k) {
        const char c = k < pattern.size() ? pattern[k] : '|';
        if (c == '\\') {
            ++k;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '|' && depth == 0) {
            prefixes.push_back(literalPrefix(pattern.substr(from, k - from)));
            if (prefixes.back().empty())
                return {};
            from = k + 1;
        }
    }
    return prefixes;
}

// A rule whose expression is compiled when a name first gets that far: most
// names are told apart by the prefixes alone, and compiling every expression
// at start would cost more than all the rest of setting up a game. The
// plainest patterns, a literal name or a literal followed by ".*", need no
// expression at all.
struct LazyRule {
    enum class Shape { Expression, Literal, LiteralThenAny };

    const SizeRule* rule;
    std::vector<std::string> prefixes; // none: every name is tried
    Shape shape = Shape::Expression;
    std::string literal;
    std::optional<std::regex> compiled;

    static LazyRule of(const SizeRule& rule) {
        LazyRule lazy{&rule, requiredPrefixes(rule.pattern), Shape::Expression, {}, std::nullopt};
        const std::string_view pattern = rule.pattern;
        if (pattern.find('|') != std::string_view::npos)
            return lazy;
        std::size_t consumed = 0;
        std::string literal = literalPrefix(pattern, &consumed);
        if (consumed == pattern.size()) {
            lazy.shape = Shape::Literal;
        } else if (consumed + 2 == pattern.size() && pattern.substr(consumed) == ".*") {
            lazy.shape = Shape::LiteralThenAny;
        } else {
            return lazy;
        }
        lazy.literal = std::move(literal);
        return lazy;
    }

    [[nodiscard]] bool mayMatch(const std::string& name) const {
        if (prefixes.empty())
            return true;
        return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
            return name.compare(0, prefix.size(), prefix) == 0;
        });
    }

    [[nodiscard]] bool matches(const std::string& name) {
        if (shape == Shape::Literal)
            return name == literal;
        if (shape == Shape::LiteralThenAny) {
            // The expression's "." takes any character but a line break.
            return name.compare(0, literal.size(), literal) == 0 &&
                   name.find_first_of("\n\r", literal.size()) == std::string::npos;
        }
        if (!mayMatch(name))
            return false;
        if (!compiled)
            compiled.emplace(rule->pattern);
        return std::regex_match(name, *compiled);
    }
};

template <std::size_t N> std::vector<LazyRule> prepare(const SizeRule (&rules)[N]) {
    std::vector<LazyRule> out;
    for (const auto& rule : rules)
        out.push_back(LazyRule::of(rule));
    return out;
}

std::optional<engine::Size> lookUp(std::vector<LazyRule>& rules, const std::string& name) {
    for (LazyRule& rule : rules)
        if (rule.matches(name))
            return engine::Size(rule.rule->w, rule.rule->h);
    return std::nullopt;
}

// Each name is asked for once (the caches of the class keep the answer).
std::optional<engine::Size> frameRule(const std::string& name) {
    static auto rules = prepare(kFrameRules);
    return lookUp(rules, name);
}

std::optional<engine::Size> imageRule(const std::string& name) {
    static auto rules = prepare(kImageRules);
    return lookUp(rules, name);
}

} // namespace

std::optional<engine::Size> PlaceholderSizes::imageSize(const std::string& name) const {
    if (const auto known = m_imageSizes.find(name); known != m_imageSizes.end())
        return known->second;
    // An image named like a sheet frame ("3.game/jewel_h_01.png") sizes like it.
    const engine::Size size = imageRule(name).value_or(
        frameRule(baseName(name) + ".png").value_or(engine::Size(160, 80)));
    m_imageSizes.emplace(name, size);
    return size;
}

std::optional<engine::Size> PlaceholderSizes::frameSize(const std::string& frameName) const {
    if (const auto known = m_frameSizes.find(frameName); known != m_frameSizes.end())
        return known->second;
    const engine::Size size = frameRule(frameName).value_or(engine::Size(80, 80));
    m_frameSizes.emplace(frameName, size);
    return size;
}

std::string PlaceholderSizes::baseName(const std::string& name) {
    std::string base = name.substr(name.find_last_of('/') + 1);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0)
        base.erase(base.size() - 4);
    return base;
}
