#pragma once

// Public surface used by other screens; the screen's own work completes it.
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"

class TitleScene : public engine::Layer {
public:
    static engine::RefPtr<engine::Scene> createScene();
    // The live screen, or null.
    static TitleScene* getInstance();
};
