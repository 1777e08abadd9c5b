#pragma once

#include <utility>
#include <vector>

#include "engine/Geometry.hpp"
#include "engine/Touch.hpp"

union SDL_Event;

// Turns window events into what a phone would deliver: the left mouse button
// is finger 0; holding Ctrl while it is down adds finger 1 mirrored through
// the window's centre (a pinch with one mouse: dragging away from the centre
// spreads the fingers). Each finger lands and lifts in an event of its own;
// a drag moves both in one event, as a phone reports them. Escape or Backspace is the
// Back key; losing focus or minimising sends the application to the
// background, and coming back brings it to the foreground. Closing the
// window or Ctrl+Q (from any screen) quits.
class InputMapper {
public:
    enum class Kind { Touches, Back, Background, Foreground, Quit };

    struct Action {
        Kind kind = Kind::Touches;
        engine::TouchPhase phase = engine::TouchPhase::Began;
        std::vector<std::pair<int, engine::Vec2>> points; // frame pixels
    };

    explicit InputMapper(engine::Size frameSize) : m_frameSize(frameSize) {}

    [[nodiscard]] std::vector<Action> onEvent(const SDL_Event& event);
    [[nodiscard]] engine::Vec2 mirror(const engine::Vec2& pixel) const {
        return {m_frameSize.width - pixel.x, m_frameSize.height - pixel.y};
    }

private:
    void pointer(std::vector<Action>& out, engine::TouchPhase phase, const engine::Vec2& p,
                 bool ctrl);
    void mouse(std::vector<Action>& out, const SDL_Event& e);
    void window(std::vector<Action>& out, int windowEvent);

    engine::Size m_frameSize;
    bool m_down = false;
    bool m_second = false;
    bool m_background = false;
    engine::Vec2 m_last;
};
