#pragma once

#include <memory>
#include <string>

#include "engine/AudioBackend.hpp"

namespace engine {

// Music (one piece at a time, usually looping) and effects. Names are resource
// names ("sounds/S232-03.mp3"), resolved through FileUtils. Every operation is
// a `sound` trace event (op playBGM, stopBGM, pauseBGM, resumeBGM, preloadBGM,
// playEff, pauseEffects, resumeEffects, stopEffects; `file` where there is
// one) and then goes to the backend.
class AudioEngine {
public:
    static AudioEngine* getInstance();
    // Installs a backend (the default is a SilentAudioBackend); returns the old.
    std::unique_ptr<AudioBackend> setBackend(std::unique_ptr<AudioBackend> backend);
    [[nodiscard]] AudioBackend* getBackend() const { return m_backend.get(); }

    void playBackgroundMusic(const std::string& file, bool loop = false);
    // releaseData false keeps the loaded music.
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void preloadBackgroundMusic(const std::string& file);
    unsigned playEffect(const std::string& file, bool loop = false, float pitch = 1.0f,
                        float pan = 0.0f, float gain = 1.0f);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    // How many sound names were asked for and not found (played as silence).
    [[nodiscard]] static std::size_t getMissingCount();

private:
    AudioEngine();
    std::unique_ptr<AudioBackend> m_backend;
};

} // namespace engine
