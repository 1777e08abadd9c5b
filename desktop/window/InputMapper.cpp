#include "desktop/window/InputMapper.hpp"

#include <SDL.h>

namespace {

using Phase = engine::TouchPhase;

bool ctrlHeld() {
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}

} // namespace

// As a phone reports fingers: each landing and each lifting is an event of
// its own, while one moved event carries every finger that is down.
void InputMapper::pointer(std::vector<Action>& out, Phase phase, const engine::Vec2& p, bool ctrl) {
    const auto single = [](Phase ph, int id, const engine::Vec2& at) {
        return Action{Kind::Touches, ph, {{id, at}}};
    };
    switch (phase) {
    case Phase::Began:
        out.push_back(single(Phase::Began, 0, p));
        m_second = ctrl;
        if (m_second)
            out.push_back(single(Phase::Began, 1, mirror(p)));
        return;
    case Phase::Moved: {
        if (ctrl != m_second) {
            // Ctrl pressed or let go in the middle of a drag: the mirrored
            // finger lands or lifts on its own.
            out.push_back(single(ctrl ? Phase::Began : Phase::Ended, 1, mirror(ctrl ? p : m_last)));
            m_second = ctrl;
        }
        Action moved = single(Phase::Moved, 0, p);
        if (m_second)
            moved.points.emplace_back(1, mirror(p));
        out.push_back(moved);
        return;
    }
    case Phase::Ended:
        out.push_back(single(Phase::Ended, 0, p));
        if (m_second)
            out.push_back(single(Phase::Ended, 1, mirror(p)));
        m_second = false;
        return;
    case Phase::Cancelled: {
        // The system takes every finger away at once, in one event.
        Action cancelled = single(Phase::Cancelled, 0, p);
        if (m_second)
            cancelled.points.emplace_back(1, mirror(p));
        out.push_back(cancelled);
        m_second = false;
        return;
    }
    }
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
            m_last = p;
        }
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && m_down) {
            m_down = false;
            pointer(out, Phase::Ended,
                    {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, false);
        }
        break;
    case SDL_KEYDOWN:
        if (!e.key.repeat && e.key.keysym.sym == SDLK_q && (e.key.keysym.mod & KMOD_CTRL) != 0)
            out.push_back({Kind::Quit, Phase::Began, {}});
        else if (!e.key.repeat &&
                 (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE ||
                  e.key.keysym.sym == SDLK_AC_BACK))
            out.push_back({Kind::Back, Phase::Began, {}});
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!m_background) {
                m_background = true;
                if (m_down) {
                    // The finger cannot stay down while the application is away.
                    m_down = false;
                    pointer(out, Phase::Cancelled, m_last, false);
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
