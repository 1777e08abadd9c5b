/*
 * Runs the game frame by frame and owns the scene on show along with the managers that serve it. A
 * scene change is stored first and carried out by applyNextScene() at the end of a frame, so a
 * scene is not torn down while its own update is still on the call stack. A fade counts as the
 * running scene while it lasts; finishTransition() then notes the scene it brings in, and
 * completeTransition() puts that scene in its place.
 */
#include "engine/Director.hpp"

#include <exception>

#include "engine/ActionManager.hpp"
#include "engine/HttpClient.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "engine/Scheduler.hpp"
#include "engine/TouchDispatcher.hpp"
#include "engine/Trace.hpp"
#include "engine/TransitionFade.hpp"
#include "engine/View.hpp"

namespace engine {

namespace {
void exitScene(Scene* scene) {
    if (!scene)
        return;
    // A scene that is not running, such as one a fade has not entered yet, skips onExit() but is
    // still cleaned up.
    if (scene->isRunning())
        scene->onExit();
    scene->cleanup();
}

void traceScene(const Scene& scene) {
    Trace::emit("scene", {{"name", scene.getScreenName()}});
}
} // namespace

Director* Director::getInstance() {
    // Never destroyed: nodes released during static destruction would reach
    // back into a half-destroyed director. reset() empties it instead.
    static Director* const instance = new Director();
    return instance;
}

Director::Director()
    : m_view(std::make_unique<View>()), m_scheduler(std::make_unique<Scheduler>()),
      m_actionManager(std::make_unique<ActionManager>()),
      m_touchDispatcher(std::make_unique<TouchDispatcher>()) {}

Director::~Director() = default;

void Director::reset() {
    Director& d = *getInstance();
    // Held until the managers are empty, then released in one go.
    const RefPtr<Scene> running = std::move(d.m_runningScene);
    const RefPtr<Scene> next = std::move(d.m_nextScene);
    const RefPtr<Scene> arriving = std::move(d.m_transitionInScene);
    // During a fade the two scenes it joins are exited first, then the fade itself.
    if (auto* fade = dynamic_cast<TransitionFade*>(running.get())) {
        exitScene(fade->getInScene());
        exitScene(fade->getOutScene());
    }
    exitScene(running.get());
    // Emptied after the exits, so that whatever an exit handler scheduled goes too.
    d.m_actionManager->removeAllActions();
    d.m_scheduler->unscheduleAll();
    d.m_touchDispatcher->clear();
    *d.m_view = View();
    // These values repeat the member initializers in the header; change both together.
    d.m_animationInterval = 1.0 / 60.0;
    d.m_elapsed = 0.0;
    d.m_totalFrames = 0;
    d.m_paused = false;
    d.m_displayStats = false;
}

bool Director::isInTransition() const {
    return dynamic_cast<const TransitionFade*>(m_runningScene.get()) != nullptr;
}

void Director::runWithScene(const RefPtr<Scene>& scene) {
    if (!scene)
        return;
    // Only a first scene is entered within this call; with one running or pending, this is an
    // ordinary replacement.
    if (m_runningScene || m_nextScene) {
        replaceScene(scene);
        return;
    }
    m_nextScene = scene;
    applyNextScene();
}

void Director::replaceScene(const RefPtr<Scene>& scene) {
    if (!scene)
        return;
    // finishTransition() ignores null, so a fade with no scene to bring in would have nothing to
    // end it with.
    if (const auto* fade = dynamic_cast<const TransitionFade*>(scene.get());
        fade && !fade->getInScene()) {
        Log::print("replaceScene: transition without a scene; ignored");
        return;
    }
    // The last request before the frame ends wins: after A and then B, only B is entered.
    m_nextScene = scene;
}

void Director::pause() {
    m_paused = true;
}

void Director::resume() {
    m_paused = false;
}

void Director::mainLoop(float dt) {
    // An exception here ends only this stage; the rest of the frame still runs.
    try {
        HttpClient::getInstance()->dispatchCompleted();
    } catch (const std::exception& e) {
        Log::print("http completion failed: %s", e.what());
    }
    if (!m_paused) {
        // Both get the count before it is raised below, so the first frame is number 0.
        m_actionManager->update(dt, m_totalFrames);
        m_scheduler->update(dt, m_totalFrames);
    }
    try {
        applyNextScene();
    } catch (const std::exception& e) {
        Log::print("scene change failed: %s", e.what());
    }
    // Time and frames advance while paused too, so an HTTP delivery delay counted in frames still
    // runs out.
    m_elapsed += dt;
    ++m_totalFrames;
    KeyValueStore::endFrame();
}

Size Director::getVisibleSize() const {
    return m_view->getVisibleSize();
}

Vec2 Director::getVisibleOrigin() const {
    return m_view->getVisibleOrigin();
}

void Director::dispatchTouches(TouchPhase phase, const std::vector<std::pair<int, Vec2>>& points) {
    if (isInTransition())
        return;
    try {
        m_touchDispatcher->dispatchTouches(phase, points, m_runningScene.get());
    } catch (const std::exception& e) {
        Log::print("touch handling failed: %s", e.what());
    }
}

void Director::dispatchBackKey() {
    if (isInTransition())
        return;
    try {
        m_touchDispatcher->dispatchBackKey();
    } catch (const std::exception& e) {
        Log::print("back key handling failed: %s", e.what());
    }
}

// Only notes the scene. Dropping the fade here could destroy it inside its own call, so the swap
// is left to applyNextScene().
void Director::finishTransition(const RefPtr<Scene>& inScene) {
    if (isInTransition() && inScene)
        m_transitionInScene = inScene;
}

// Needs m_transitionInScene to be set, which applyNextScene() checks.
void Director::completeTransition() {
    const RefPtr<Scene> in = std::move(m_transitionInScene);
    const RefPtr<Scene> transition = std::move(m_runningScene);
    if (auto* fade = dynamic_cast<TransitionFade*>(transition.get()))
        exitScene(fade->getOutScene());
    exitScene(transition.get());
    m_runningScene = in;
    // The fade may already have entered this scene; it must not be entered twice.
    if (!in->isRunning())
        in->onEnter();
    traceScene(*in);
}

void Director::switchTo(const RefPtr<Scene>& scene) {
    const RefPtr<Scene> old = std::move(m_runningScene);
    if (auto* fade = dynamic_cast<TransitionFade*>(scene.get())) {
        // The old scene keeps running under the fade until it ends.
        m_runningScene = scene;
        fade->start(old);
        fade->onEnter();
        // No scene trace yet: completeTransition() writes it when the new scene takes over.
        return;
    }
    exitScene(old.get());
    // Set before onEnter(), so that code there finds this scene through getRunningScene().
    m_runningScene = scene;
    scene->onEnter();
    traceScene(*scene);
}

void Director::applyNextScene() {
    // Done first, so a waiting change can follow at once: if a fade to B ends while C is pending,
    // B takes over and C replaces it in this same call.
    if (m_transitionInScene)
        completeTransition();
    // A change asked for during a fade waits until the fade is over.
    if (!m_nextScene || isInTransition())
        return;
    // Taken out before the switch, so a replaceScene() made from onExit() or onEnter() is kept for
    // the next call.
    const RefPtr<Scene> next = std::move(m_nextScene);
    // Without this check the scene on show would be exited, cleaned up and entered again.
    if (next == m_runningScene)
        return;
    switchTo(next);
}

} // namespace engine
