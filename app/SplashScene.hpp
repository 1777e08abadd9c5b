#pragma once

#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"

// The first screen of a launch: one picture for three seconds, then the title.
// It cannot be skipped and takes no input.
class SplashScene : public engine::Layer {
public:
    static engine::RefPtr<engine::Scene> createScene();
    SplashScene();

    // Hands over to the title screen.
    virtual void gotoMain();

    // How long the picture stays before the hand-over starts.
    static constexpr float kShowSeconds = 3.0f;
};
