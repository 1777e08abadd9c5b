#pragma once

#include <optional>

#include "engine/Geometry.hpp"

// Screen metrics and layer z-orders shared by every screen. The points are
// (0, 0) until init() runs at launch.
class Util {
public:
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
    static void setSeedOverride(std::optional<long> seed);
};
