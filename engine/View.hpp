#pragma once

#include "engine/Geometry.hpp"

namespace engine {

enum class ResolutionPolicy {
    FixedWidth,  // the design width spans the frame width; visible height follows
    FixedHeight, // the design height spans the frame height; visible width follows
};

// The surface and its mapping to design units.
//
// FixedWidth: scale = frame width ÷ design width; visible size = (design
// width, ceil(frame height ÷ scale)). FixedHeight: scale = frame height ÷
// design height; visible size = (ceil(frame width ÷ scale), design height).
// The visible origin is (0, 0) for both, and the window size reported to the
// game equals the visible size.
class View {
public:
    void setFrameSize(float width, float height);
    [[nodiscard]] Size getFrameSize() const { return m_frameSize; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    [[nodiscard]] Size getDesignResolutionSize() const { return m_designSize; }
    [[nodiscard]] ResolutionPolicy getResolutionPolicy() const { return m_policy; }
    [[nodiscard]] Size getVisibleSize() const { return m_visibleSize; }
    [[nodiscard]] Vec2 getVisibleOrigin() const { return {0, 0}; }
    [[nodiscard]] float getScaleX() const { return m_scaleX; }
    [[nodiscard]] float getScaleY() const { return m_scaleY; }
    void setContentScaleFactor(float f) { m_contentScale = f; }
    [[nodiscard]] float getContentScaleFactor() const { return m_contentScale; }

    // Frame pixels (origin top left, y down) to design units (origin bottom
    // left, y up), and back.
    [[nodiscard]] Vec2 frameToDesign(const Vec2& pixel) const;
    [[nodiscard]] Vec2 designToFrame(const Vec2& design) const;

private:
    void update();

    Size m_frameSize{640, 960};
    Size m_designSize{640, 960};
    Size m_visibleSize{640, 960};
    ResolutionPolicy m_policy = ResolutionPolicy::FixedWidth;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_contentScale = 1.0f;
};

} // namespace engine
