/*
 * Translates SDL events into touch, back, quit, background and foreground actions. The left mouse
 * button is finger 0, and holding Ctrl adds finger 1 at the mirrored place. m_down, m_second and
 * m_last carry a gesture from one event to the next, so moves and releases count only after a
 * press. One event can give several actions, and their order in the list matters.
 */
#include "desktop/InputMapper.hpp"

#include <SDL.h>

namespace {

using Phase = engine::TouchPhase;

bool ctrlHeld() {
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}

} // namespace

void InputMapper::pointer(std::vector<Action>& out, Phase phase, const engine::Vec2& p, bool ctrl) {
    Action a;
    a.phase = phase;
    a.points.emplace_back(0, p);
    if (phase == Phase::Began) {
        m_second = ctrl;
    } else if (phase == Phase::Moved && ctrl != m_second) {
        // Ctrl pressed or let go in the middle of a drag: the mirrored finger
        // lands or lifts on its own.
        Action second;
        // A landing finger begins at the new position, a lifting one ends at the mirror of the
        // last position reported. This action goes out ahead of the move, whose points then match
        // the fingers that are down.
        second.phase = ctrl ? Phase::Began : Phase::Ended;
        second.points.emplace_back(1, mirror(ctrl ? p : m_last));
        out.push_back(second);
        m_second = ctrl;
    }
    if (m_second)
        a.points.emplace_back(1, mirror(p));
    // Cleared after the points are gathered, so that the closing action still lifts both fingers.
    if (phase == Phase::Ended || phase == Phase::Cancelled)
        m_second = false;
    out.push_back(a);
}

std::vector<InputMapper::Action> InputMapper::onEvent(const SDL_Event& e) {
    std::vector<Action> out;
    switch (e.type) {
    case SDL_QUIT:
        out.push_back({Kind::Quit, Phase::Began, {}});
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT && !m_down) {
            m_down = true;
            m_last = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            pointer(out, Phase::Began, m_last, ctrlHeld());
        }
        break;
    case SDL_MOUSEMOTION:
        if (m_down) {
            const engine::Vec2 p(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            pointer(out, Phase::Moved, p, ctrlHeld());
            // Stored after the call, because pointer needs the earlier position to lift the second
            // finger.
            m_last = p;
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && m_down) {
            m_down = false;
            // The false has no effect on an end: m_second decides whether finger 1 lifts too.
            pointer(out, Phase::Ended,
                    {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, false);
        }
        break;
    case SDL_KEYDOWN:
        if (!e.key.repeat &&
            (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE ||
             e.key.keysym.sym == SDLK_AC_BACK))
            out.push_back({Kind::Back, Phase::Began, {}});
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            // Minimising can also take the focus away; the flag lets one Background through for
            // both events.
            if (!m_background) {
                m_background = true;
                if (m_down) {
                    // The finger cannot stay down while the application is away.
                    m_down = false;
                    // The cancel is queued before Background, so the gesture is closed by the time
                    // the application is told it is away.
                    Action cancel{Kind::Touches, Phase::Cancelled, {{0, m_last}}};
                    if (m_second)
                        cancel.points.emplace_back(1, mirror(m_last));
                    m_second = false;
                    out.push_back(cancel);
                }
                out.push_back({Kind::Background, Phase::Began, {}});
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED:
            if (m_background) {
                m_background = false;
                out.push_back({Kind::Foreground, Phase::Began, {}});
            }
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return out;
}
