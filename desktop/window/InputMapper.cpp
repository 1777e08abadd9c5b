#include "desktop/window/InputMapper.hpp"

#include <SDL.h>

#include <optional>

namespace {

using Phase = engine::TouchPhase;

bool ctrlHeld() {
    return (SDL_GetModState() & KMOD_CTRL) != 0;
}

// Ctrl+Q quits; Escape, Backspace and the Back key go back. A held key's
// repeats do neither again.
std::optional<InputMapper::Kind> keyAction(const SDL_KeyboardEvent& key) {
    if (key.repeat)
        return std::nullopt;
    const SDL_Keycode sym = key.keysym.sym;
    if (sym == SDLK_q && (key.keysym.mod & KMOD_CTRL) != 0)
        return InputMapper::Kind::Quit;
    if (sym == SDLK_ESCAPE || sym == SDLK_BACKSPACE || sym == SDLK_AC_BACK)
        return InputMapper::Kind::Back;
    return std::nullopt;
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
        // Remembers whether finger 1 is down, so that later phases lift or cancel exactly the
        // fingers that have landed.
        m_second = ctrl;
        if (m_second)
            out.push_back(single(Phase::Began, 1, mirror(p)));
        return;
    case Phase::Moved: {
        // A landing uses the new position; a lifting uses the last reported one. In a frame 640
        // wide, letting Ctrl go after x = 100 lifts finger 1 at x = 540, wherever the mouse is
        // now.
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
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
        mouse(out, e);
        break;
    case SDL_KEYDOWN:
        if (const std::optional<Kind> kind = keyAction(e.key))
            out.push_back({*kind, Phase::Began, {}});
        break;
    case SDL_WINDOWEVENT:
        window(out, e.window.event);
        break;
    default:
        break;
    }
    return out;
}

void InputMapper::mouse(std::vector<Action>& out, const SDL_Event& e) {
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (e.button.button == SDL_BUTTON_LEFT && !m_down) {
            m_down = true;
            m_last = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            pointer(out, Phase::Began, m_last, ctrlHeld());
        }
    } else if (e.type == SDL_MOUSEMOTION) {
        if (m_down) {
            const engine::Vec2 p(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
            pointer(out, Phase::Moved, p, ctrlHeld());
            m_last = p;
        }
    } else if (e.button.button == SDL_BUTTON_LEFT && m_down) {
        m_down = false;
        pointer(out, Phase::Ended, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)},
                false);
    }
}

void InputMapper::window(std::vector<Action>& out, int windowEvent) {
    switch (windowEvent) {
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
}
