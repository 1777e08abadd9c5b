#pragma once

#include <functional>

#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"

// How one screen hands over to the next. A screen names where to go; the
// application registers at launch how each screen is built, so that no
// screen links against the screens above it. Every change builds a fresh
// scene and fades to it through black.
class ScreenNavigator {
public:
    enum class Screen { Title, Help, StageMap, Game };
    using Factory = std::function<engine::RefPtr<engine::Scene>()>;

    static constexpr float kFadeSeconds = 0.3f;

    static void setFactory(Screen screen, Factory factory);
    // Forgets every factory: an application that goes must not leave its
    // screens to the next one.
    static void clearFactories();

    // Builds the screen and fades to it. Nothing changes (and false comes
    // back) when no factory is registered for it or the factory gives no
    // scene.
    static bool show(Screen screen);
};
