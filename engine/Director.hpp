#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"
#include "engine/Touch.hpp"

namespace engine {

class ActionManager;
class Scheduler;
class TouchDispatcher;
class View;

// The frame loop and the running scene. One per process.
//
// A frame (mainLoop): deliver finished HTTP requests; unless paused, run the
// scheduler (actions first, then per-frame updates and timed calls, in the
// order they were scheduled); then apply a pending scene change; last,
// commit what the shared key-value store was given without a flush, so that
// no write waits past the frame that made it. A scene change asked for
// during a frame therefore takes effect at the end of that same frame. A
// replaced scene is exited and released once it is gone.
class Director {
public:
    static Director* getInstance();
    // Drops every scene, scheduled call and action and returns to the state
    // of a fresh process (tests and the runner's shutdown use it).
    static void reset();

    void runWithScene(const RefPtr<Scene>& scene);
    // Immediate replacement (at the end of the current frame). For the 0.3 s
    // fade pass TransitionFade::create(0.3f, scene).
    void replaceScene(const RefPtr<Scene>& scene);
    // The scene being shown; during a fade, the transition itself.
    [[nodiscard]] Scene* getRunningScene() const { return m_runningScene.get(); }

    // Pausing stops per-frame updates, timed calls and actions; input and
    // HTTP completions are still delivered.
    void pause();
    void resume();
    [[nodiscard]] bool isPaused() const { return m_paused; }

    void setAnimationInterval(double seconds) { m_animationInterval = seconds; }
    [[nodiscard]] double getAnimationInterval() const { return m_animationInterval; }
    void setDisplayStats(bool on) { m_displayStats = on; }
    [[nodiscard]] bool isDisplayStats() const { return m_displayStats; }

    // One frame of dt seconds.
    void mainLoop(float dt);
    // Frames run so far and game time elapsed (sum of dt, in double).
    [[nodiscard]] std::uint64_t getTotalFrames() const { return m_totalFrames; }
    [[nodiscard]] double getElapsedTime() const { return m_elapsed; }

    [[nodiscard]] View* getView() const { return m_view.get(); }
    [[nodiscard]] Size getVisibleSize() const;
    [[nodiscard]] Vec2 getVisibleOrigin() const;

    [[nodiscard]] Scheduler* getScheduler() const { return m_scheduler.get(); }
    [[nodiscard]] ActionManager* getActionManager() const { return m_actionManager.get(); }
    [[nodiscard]] TouchDispatcher* getTouchDispatcher() const { return m_touchDispatcher.get(); }

    // Input entry points, in design units. Ignored while a transition runs.
    void dispatchTouches(TouchPhase phase, const std::vector<std::pair<int, Vec2>>& points);
    void dispatchBackKey();

    // Called by TransitionFade when it has finished.
    void finishTransition(const RefPtr<Scene>& inScene);

    ~Director();

private:
    Director();
    void applyNextScene();
    void completeTransition();
    void switchTo(const RefPtr<Scene>& scene);
    [[nodiscard]] bool isInTransition() const;

    RefPtr<Scene> m_transitionInScene; // set by finishTransition, applied at frame end

    std::unique_ptr<View> m_view;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<ActionManager> m_actionManager;
    std::unique_ptr<TouchDispatcher> m_touchDispatcher;
    RefPtr<Scene> m_runningScene;
    RefPtr<Scene> m_nextScene;
    double m_animationInterval = 1.0 / 60.0;
    double m_elapsed = 0.0;
    std::uint64_t m_totalFrames = 0;
    bool m_paused = false;
    bool m_displayStats = false;
};

} // namespace engine
