#include "screen/Util.hpp"

#include <cstdint>
#include <cstdlib>

#include "engine/Clock.hpp"
#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "online/CommonFunction.hpp"
#include "store/UserEncryptionUtil.hpp"

int Util::SCREEN_BASE_WIDTH = 640;
int Util::SCREEN_BASE_HEIGHT = 960;
engine::Vec2 Util::POINT_CENTER;
engine::Vec2 Util::POINT_SCREEN;
int Util::LAYER_BG = 0;
int Util::LAYER_OBJ = 100;
int Util::LAYER_UI = 500;
int Util::LAYER_PAUSE = 1000;

namespace {

std::optional<std::int64_t> s_seedOverride;

// The 48-bit state that srand48 makes of a seed where long has 64 bits: the
// seed's low 32 bits above 0x330E. Built here from the whole seed, as a
// 32-bit long (armhf, i386) would cut the seed on the way in, so that every
// CPU draws the same numbers for the same seed.
void seedGenerator(std::int64_t seed) {
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seed));
    unsigned short state[3] = {0x330E, static_cast<unsigned short>(low & 0xFFFFu),
                               static_cast<unsigned short>(low >> 16)};
    seed48(state);
}

} // namespace

void Util::init() {
    const auto* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();

    SCREEN_BASE_WIDTH = 640;
    SCREEN_BASE_HEIGHT = 960;
    POINT_CENTER = {visible.width * 0.5f + origin.x, visible.height * 0.5f + origin.y};
    POINT_SCREEN = {origin.x + visible.width, origin.y + visible.height};
    LAYER_BG = 0;
    LAYER_OBJ = 100;
    LAYER_UI = 500;
    LAYER_PAUSE = 1000;

    // Every lrand48 draw of the game comes from this one seeding.
    seedGenerator(s_seedOverride ? *s_seedOverride
                                 : static_cast<std::int64_t>(engine::Clock::now()));
}

void Util::setSeedOverride(std::optional<std::int64_t> seed) {
    s_seedOverride = seed;
}

int Util::selectedStage() {
    const int stage = UserEncryptionUtil::get("KEY_SELECTED_STAGE", kFirstStage);
    if (stage < kFirstStage || stage > kStageCount) {
        engine::Log::print("selected stage %d out of range, using %d", stage, kFirstStage);
        return kFirstStage;
    }
    return stage;
}

bool Util::isApplicationJapanese() {
    return CommonFunction::getInstance()->getApplicationLanguage() == "ja";
}

std::string Util::localizedImage(std::string_view japaneseName, bool japanese) {
    std::string name(japaneseName);
    constexpr std::string_view kExtension = ".png";
    if (!japanese && name.ends_with(kExtension))
        name.insert(name.size() - kExtension.size(), "_en");
    return name;
}

std::string Util::numberedFrame(std::string_view prefix, int n, std::string_view suffix) {
    std::string name(prefix);
    if (n < 10)
        name += '0';
    name += std::to_string(n);
    name += suffix;
    return name;
}
