#pragma once

#include <string>
#include <vector>

#include "engine/AudioBackend.hpp"

namespace engine {

// Plays nothing and remembers the operations, in order ("playBGM <file>
// loop", "stopBGM", …), for tests. It is also what plays in every headless
// run, where nobody reads them: the level lab's worker plays thousands of
// attempts in one process, so only the latest kKept (at least) are kept.
class SilentAudioBackend : public AudioBackend {
public:
    static constexpr std::size_t kKept = 4096;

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
    void record(std::string op);

    std::vector<std::string> m_ops;
    unsigned m_nextEffect = 1;
};

} // namespace engine
