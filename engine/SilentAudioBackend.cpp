/*
 * Turns each call into one line of text appended to a shared list and never opens the named files.
 * Pitch, pan and gain leave no trace in it.
 */
#include "engine/SilentAudioBackend.hpp"

namespace engine {

void SilentAudioBackend::playBackgroundMusic(const std::string& path, bool loop) {
    // Looping a.ogg is recorded as "playBGM a.ogg loop".
    m_ops.push_back("playBGM " + path + (loop ? " loop" : ""));
}

void SilentAudioBackend::stopBackgroundMusic(bool releaseData) {
    // The flag changes only the recorded text.
    m_ops.emplace_back(releaseData ? "stopBGM release" : "stopBGM");
}

void SilentAudioBackend::pauseBackgroundMusic() {
    m_ops.emplace_back("pauseBGM");
}

void SilentAudioBackend::resumeBackgroundMusic() {
    m_ops.emplace_back("resumeBGM");
}

void SilentAudioBackend::preloadBackgroundMusic(const std::string& path) {
    m_ops.push_back("preloadBGM " + path);
}

unsigned SilentAudioBackend::playEffect(const std::string& path, bool loop, float /*pitch*/,
                                        float /*pan*/, float /*gain*/) {
    m_ops.push_back("playEff " + path + (loop ? " loop" : ""));
    // Ids start at 1 and rise with each call; clear empties the list but does not restart them.
    return m_nextEffect++;
}

void SilentAudioBackend::pauseAllEffects() {
    m_ops.emplace_back("pauseEffects");
}

void SilentAudioBackend::resumeAllEffects() {
    m_ops.emplace_back("resumeEffects");
}

void SilentAudioBackend::stopAllEffects() {
    m_ops.emplace_back("stopEffects");
}

} // namespace engine
