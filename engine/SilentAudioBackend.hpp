#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AudioBackend.hpp"

namespace engine {

// Plays nothing and remembers the operations, in order ("playBGM <file>
// loop", "stopBGM", …), for tests. It is also what plays in every headless
// run, where nobody reads them: the level lab's worker plays thousands of
// attempts in one process, so only the latest kKept (at least) are kept.
// Every breaking gem plays an effect, so an operation is kept as its kind and
// the number of its file, and written out only when asked for.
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

    // Valid until the next operation or clear.
    [[nodiscard]] const std::vector<std::string>& operations() const;
    void clear();

private:
    enum class Kind : std::uint8_t {
        PlayBgm,
        StopBgm,
        PauseBgm,
        ResumeBgm,
        PreloadBgm,
        PlayEffect,
        PauseEffects,
        ResumeEffects,
        StopEffects,
    };
    static constexpr std::uint32_t kNoFile = UINT32_MAX;
    struct Op {
        Kind kind;
        bool flag; // loop, or release
        std::uint32_t file;
    };

    void record(Kind kind, bool flag, const std::string* path);
    [[nodiscard]] std::uint32_t fileNumber(const std::string& path);

    std::vector<Op> m_ops;
    std::vector<std::string> m_files;
    std::uint32_t m_lastFile = kNoFile;
    mutable std::vector<std::string> m_text;
    unsigned m_nextEffect = 1;
};

} // namespace engine
