#pragma once

#include <string>
#include <vector>

#include "engine/AudioBackend.hpp"

namespace engine {

// Plays nothing and remembers every operation, in order ("playBGM <file>
// loop", "stopBGM", …), for headless runs and tests.
class SilentAudioBackend : public AudioBackend {
public:
    void playBackgroundMusic(const std::string& path, bool loop) override;
    void stopBackgroundMusic(bool releaseData) override;
    void pauseBackgroundMusic() override;
    void resumeBackgroundMusic() override;
    void preloadBackgroundMusic(const std::string& path) override;
    unsigned playEffect(const std::string& path, bool loop, float pitch, float pan,
                        float gain) override;
    void pauseAllEffects() override;
    void resumeAllEffects() override;
    void stopAllEffects() override;

    [[nodiscard]] const std::vector<std::string>& operations() const { return m_ops; }
    void clear() { m_ops.clear(); }

private:
    std::vector<std::string> m_ops;
    unsigned m_nextEffect = 1;
};

} // namespace engine
