/*
 * Runs a fade from one elapsed-time counter: start resets it and schedules update, which makes the
 * switch and the finish, while the overlay's darkness is computed from it on request.
 */
#include "engine/TransitionFade.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Director.hpp"

namespace engine {

namespace {
// Summed frame steps can fall a hair short of the mark; without this slack the switch or the end
// would come a frame late.
constexpr double kTolerance = 1e-6;
}

RefPtr<TransitionFade> TransitionFade::create(float duration, const RefPtr<Scene>& scene) {
    return makeRef<TransitionFade>(duration, scene);
}

TransitionFade::TransitionFade(float duration, const RefPtr<Scene>& scene)
    : m_inScene(scene), m_duration(std::max(0.0f, duration)) {}

void TransitionFade::start(const RefPtr<Scene>& outScene) {
    m_outScene = outScene;
    m_elapsed = 0.0;
    m_switched = false;
    m_finished = false;
    scheduleUpdate();
}

void TransitionFade::update(float dt) {
    if (m_finished)
        return;
    m_elapsed += dt;
    const double half = m_duration / 2.0;
    // Tested before the end, so one long step, or a duration of 0, still enters the new scene
    // before the director receives it.
    if (!m_switched && m_elapsed >= half - kTolerance) {
        m_switched = true;
        if (m_inScene && !m_inScene->isRunning())
            m_inScene->onEnter();
    }
    if (m_elapsed >= m_duration - kTolerance) {
        m_finished = true;
        unscheduleUpdate();
        Director::getInstance()->finishTransition(m_inScene);
    }
}

std::uint8_t TransitionFade::getFadeOpacity() const {
    const double half = m_duration / 2.0;
    if (m_finished || half <= 0.0)
        return 0;
    // With a duration of 1, both 0.25 and 0.75 seconds give a darkness of 0.5, hence opacity 128.
    const double darkness = m_elapsed < half ? m_elapsed / half : 1.0 - (m_elapsed - half) / half;
    return static_cast<std::uint8_t>(std::lround(255.0 * std::clamp(darkness, 0.0, 1.0)));
}

bool TransitionFade::isShowingInScene() const {
    return m_switched;
}

std::string TransitionFade::getScreenName() const {
    return m_inScene ? m_inScene->getScreenName() : Scene::getScreenName();
}

} // namespace engine
