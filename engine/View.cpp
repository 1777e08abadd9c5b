/*
 * Derives the scale and visible size from the frame size, design size and policy. Both setters
 * recompute them at once, so the conversions use current values.
 */
#include "engine/View.hpp"

#include <cmath>

namespace engine {

namespace {
// frame × design ÷ frame can land a hair above a whole number in float; the
// visible size is computed in double and rounded up past that noise.
float ceilVisible(double value) {
    // 1136.00003 gives 1136, whereas 1136.4 gives 1137.
    return static_cast<float>(std::ceil(value - 1e-4));
}
} // namespace

void View::setFrameSize(float width, float height) {
    m_frameSize = {width, height};
    update();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    m_designSize = {width, height};
    m_policy = policy;
    update();
}

void View::update() {
    const double frameW = m_frameSize.width;
    const double frameH = m_frameSize.height;
    const double designW = m_designSize.width;
    const double designH = m_designSize.height;
    // An empty frame or design would divide by zero below; a scale of 1 also keeps frameToDesign's
    // division valid.
    if (frameW <= 0 || frameH <= 0 || designW <= 0 || designH <= 0) {
        m_visibleSize = m_designSize;
        m_scaleX = m_scaleY = 1.0f;
        return;
    }
    if (m_policy == ResolutionPolicy::FixedWidth) {
        const double scale = frameW / designW;
        m_scaleX = m_scaleY = static_cast<float>(scale);
        // A 1080 × 1920 frame with a design width of 640 has scale 1.6875 and a visible height of
        // 1137.78, rounded up to 1138.
        m_visibleSize = {m_designSize.width, ceilVisible(frameH * designW / frameW)};
    } else {
        const double scale = frameH / designH;
        m_scaleX = m_scaleY = static_cast<float>(scale);
        m_visibleSize = {ceilVisible(frameW * designH / frameH), m_designSize.height};
    }
}

Vec2 View::frameToDesign(const Vec2& pixel) const {
    // The y axis is flipped in pixels before scaling: at scale 2 in a frame 1920 high, pixel (100,
    // 1900) becomes (50, 10).
    return {pixel.x / m_scaleX, (m_frameSize.height - pixel.y) / m_scaleY};
}

Vec2 View::designToFrame(const Vec2& design) const {
    return {design.x * m_scaleX, m_frameSize.height - design.y * m_scaleY};
}

} // namespace engine
