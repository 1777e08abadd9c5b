#pragma once

#include "engine/Node.hpp"
#include "engine/Sprite.hpp"

namespace engine {

enum class ProgressTimerType { Radial, Bar };

// Shows part of a sprite by a percentage. Bar type: the shown part grows from
// the midpoint along the change rate ((1, 0): horizontal from midpoint.x).
// The percentage is clamped to 0 … 100. Content size is the sprite's.
class ProgressTimer : public Node {
public:
    static RefPtr<ProgressTimer> create(const RefPtr<Sprite>& sprite);
    explicit ProgressTimer(const RefPtr<Sprite>& sprite);

    void setType(ProgressTimerType type) { m_type = type; }
    [[nodiscard]] ProgressTimerType getType() const { return m_type; }
    void setMidpoint(const Vec2& midpoint) { m_midpoint = midpoint; }
    [[nodiscard]] const Vec2& getMidpoint() const { return m_midpoint; }
    void setBarChangeRate(const Vec2& rate) { m_barChangeRate = rate; }
    [[nodiscard]] const Vec2& getBarChangeRate() const { return m_barChangeRate; }
    void setPercentage(float percentage);
    [[nodiscard]] float getPercentage() const { return m_percentage; }
    [[nodiscard]] Sprite* getSprite() const { return m_sprite.get(); }

private:
    RefPtr<Sprite> m_sprite;
    ProgressTimerType m_type = ProgressTimerType::Radial;
    Vec2 m_midpoint{0.5f, 0.5f};
    Vec2 m_barChangeRate{1, 1};
    float m_percentage = 0.0f;
};

} // namespace engine
