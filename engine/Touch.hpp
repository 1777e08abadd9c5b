/*
 * Keeps a finger's start, previous and current location, so a handler can read the last step or
 * compare with where the touch began.
 */
#pragma once

#include "engine/Geometry.hpp"

namespace engine {

// One finger. Locations are in design units, origin at the bottom left.
class Touch {
public:
    Touch(int id, const Vec2& location)
        : m_id(id), m_start(location), m_prev(location), m_loc(location) {}

    [[nodiscard]] int getId() const { return m_id; }
    [[nodiscard]] Vec2 getLocation() const { return m_loc; }
    [[nodiscard]] Vec2 getPreviousLocation() const { return m_prev; }
    [[nodiscard]] Vec2 getStartLocation() const { return m_start; }
    [[nodiscard]] Vec2 getDelta() const { return m_loc - m_prev; }

    // The old location must be saved first: moving from (10, 10) to (15, 12) gives a delta of (5,
    // 2).
    void moveTo(const Vec2& location) {
        m_prev = m_loc;
        m_loc = location;
    }

private:
    int m_id;
    Vec2 m_start;
    Vec2 m_prev;
    Vec2 m_loc;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

} // namespace engine
