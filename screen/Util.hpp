#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Geometry.hpp"

// Screen metrics, layer z-orders and the small rules every screen shares:
// the stages, the application language and how pictures are named. The
// points are (0, 0) until init() runs at launch.
class Util {
public:
    static constexpr int kFirstStage = 1;
    static constexpr int kStageCount = 80;

    static int SCREEN_BASE_WIDTH;
    static int SCREEN_BASE_HEIGHT;
    // Centre of the visible area: origin + half the visible size.
    static engine::Vec2 POINT_CENTER;
    // Top-right corner of the visible area: origin + visible size.
    static engine::Vec2 POINT_SCREEN;
    static int LAYER_BG;
    static int LAYER_OBJ;
    static int LAYER_UI;
    static int LAYER_PAUSE;

    // Reads the visible size and origin, sets the metrics and seeds the 48-bit
    // generator (srand48) with the current time, or with the seed given to
    // setSeedOverride.
    static void init();
    // The runner's --seed: used instead of the clock by init().
    static void setSeedOverride(std::optional<std::int64_t> seed);

    // The stage chosen last (KEY_SELECTED_STAGE), or the first one, with a
    // log line, when the stored number is no stage.
    [[nodiscard]] static int selectedStage();

    // Exactly "ja": the host reports display names too, which must not match.
    // Asks the host each time, as the language may change between screens.
    [[nodiscard]] static bool isApplicationJapanese();
    // "name.png" in Japanese, "name_en.png" in every other language.
    [[nodiscard]] static std::string localizedImage(std::string_view japaneseName, bool japanese);
    // "<prefix>0<n><suffix>" below 10, "<prefix><n><suffix>" from 10 on: how
    // the numbered pictures of an animation or a count are named.
    [[nodiscard]] static std::string numberedFrame(std::string_view prefix, int n,
                                                   std::string_view suffix = ".png");
};
