#pragma once

// Public surface used by the game scene; the result-screen work completes it.
#include "engine/Layer.hpp"
#include "engine/RefPtr.hpp"

class ClearScene : public engine::Layer {
public:
    static engine::RefPtr<ClearScene> create();
    void updateScene();
    void showClearScene();
    void hideClearScene();
};
