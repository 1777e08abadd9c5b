#pragma once

#include "engine/Scene.hpp"
#include <cstdint>

namespace engine {

// Replaces the running scene through black: the old scene fades out during
// the first half, the new scene fades in during the second half. The new
// scene enters (onEnter) at the half; at the end the director makes it the
// running scene and the old scene is exited and released. Input is ignored
// while the fade runs.
class TransitionFade : public Scene {
public:
    static RefPtr<TransitionFade> create(float duration, const RefPtr<Scene>& scene);
    TransitionFade(float duration, const RefPtr<Scene>& scene);

    [[nodiscard]] Scene* getInScene() const { return m_inScene.get(); }
    [[nodiscard]] Scene* getOutScene() const { return m_outScene.get(); }
    [[nodiscard]] float getDuration() const { return m_duration; }
    // 0 … 255: how dark the black overlay is now.
    [[nodiscard]] std::uint8_t getFadeOpacity() const;
    // True once the in scene is the one shown (second half).
    [[nodiscard]] bool isShowingInScene() const;
    [[nodiscard]] std::string getScreenName() const override;

    // Called by the director when the transition starts running.
    void start(const RefPtr<Scene>& outScene);
    void update(float dt) override;

private:
    RefPtr<Scene> m_inScene;
    RefPtr<Scene> m_outScene;
    float m_duration;
    double m_elapsed = 0.0;
    bool m_switched = false;
    bool m_finished = false;
};

} // namespace engine
