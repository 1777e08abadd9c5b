#pragma once

#include "engine/Geometry.hpp"

// Which neighbouring cell a finger's move on the board asks for, or that the
// move was a tap. Decided by exact comparisons on the move's single-precision
// components, with no libm call, so that every FPU (SSE, NEON, VFP, x87) and
// every C library turns the same two points the same way.
class SwipeDirection {
public:
    struct Step {
        int di = 0;
        int dj = 0;
        friend bool operator==(const Step&, const Step&) = default;
    };

    // A release this close to the press point (the edge included) is a tap.
    static constexpr float kTapRadius = 20.0f;

    [[nodiscard]] static bool isTap(const engine::Vec2& begin, const engine::Vec2& end);
    // 0° is straight up, 90° straight right: [-45°, 45°) is up, [45°, 135°)
    // right, [-135°, -45°) left and the rest, 180° included, down. A move with
    // a NaN in it is down too.
    [[nodiscard]] static Step of(const engine::Vec2& begin, const engine::Vec2& end);
};
