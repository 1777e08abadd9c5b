#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/AudioBackend.hpp"

namespace engine {

// Music (one piece at a time, usually looping) and effects. Names are resource
// names ("sounds/S232-03.mp3"), resolved through FileUtils. Every operation is
// a `sound` trace event (op playBGM, stopBGM, pauseBGM, resumeBGM, preloadBGM,
// playEff, pauseEffects, resumeEffects, stopEffects; `file` where there is
// one) and then goes to the backend. A name is looked up once (a file system
// look per search path) and its path kept until FileUtils' revision changes.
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
    unsigned playEffect(std::string_view file, bool loop = false, float pitch = 1.0f,
                        float pan = 0.0f, float gain = 1.0f);
    void pauseAllEffects();
    void resumeAllEffects();
    void stopAllEffects();
    // How many sound names were asked for and not found (played as silence).
    [[nodiscard]] static std::size_t getMissingCount();

private:
    AudioEngine();
    // Every gem that breaks plays an effect, and looking its file up again
    // each time was most of a breaking frame's cost.
    const std::string& resolve(std::string_view file);
    // Looked up by the caller's text, so that a name passed as a literal is
    // not copied for the look-up.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const {
            return std::hash<std::string_view>{}(name);
        }
    };
    std::unique_ptr<AudioBackend> m_backend;
    std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> m_resolved;
    // The entry found last (entries stay where they are until the clear).
    const std::pair<const std::string, std::string>* m_last = nullptr;
    std::uint64_t m_resolvedAt = 0;
};

} // namespace engine
