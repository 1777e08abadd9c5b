#include "engine/SilentAudioBackend.hpp"

#include <cstddef>
#include <utility>

namespace engine {

void SilentAudioBackend::record(std::string op) {
    // Dropped by halves, so that a long run pays for the erase once in kKept
    // operations, not at every one.
    if (m_ops.size() >= 2 * kKept)
        m_ops.erase(m_ops.begin(), m_ops.begin() + static_cast<std::ptrdiff_t>(kKept));
    m_ops.push_back(std::move(op));
}

void SilentAudioBackend::playBackgroundMusic(const std::string& path, bool loop) {
    record("playBGM " + path + (loop ? " loop" : ""));
}

void SilentAudioBackend::stopBackgroundMusic(bool releaseData) {
    record(releaseData ? "stopBGM release" : "stopBGM");
}

void SilentAudioBackend::pauseBackgroundMusic() {
    record("pauseBGM");
}

void SilentAudioBackend::resumeBackgroundMusic() {
    record("resumeBGM");
}

void SilentAudioBackend::preloadBackgroundMusic(const std::string& path) {
    record("preloadBGM " + path);
}

unsigned SilentAudioBackend::playEffect(const std::string& path, bool loop, float /*pitch*/,
                                        float /*pan*/, float /*gain*/) {
    // Put together in one piece: every gem that breaks plays an effect.
    std::string op;
    op.reserve(sizeof "playEff " + path.size() + sizeof " loop");
    op.append("playEff ").append(path);
    if (loop)
        op.append(" loop");
    record(std::move(op));
    return m_nextEffect++;
}

void SilentAudioBackend::pauseAllEffects() {
    record("pauseEffects");
}

void SilentAudioBackend::resumeAllEffects() {
    record("resumeEffects");
}

void SilentAudioBackend::stopAllEffects() {
    record("stopEffects");
}

} // namespace engine
