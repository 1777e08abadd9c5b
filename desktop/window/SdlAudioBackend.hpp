#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/AudioBackend.hpp"

typedef struct _Mix_Music Mix_Music;
struct Mix_Chunk;

// Real sound through SDL2_mixer for window runs: one piece of music at a
// time and effects on free channels with gain and pan (pitch is not
// supported by the mixer and is ignored). A missing file arrives as an empty
// path (the audio engine has reported it) and stays silent; a file that does
// not decode stays silent with one log line per file. Owns the audio
// subsystem from open() to its destruction.
//
// The mixer library (and the decoders and sound servers it brings along) is
// loaded by open(), not with the program: runs without an audio device never
// map it. Once loaded it stays for the life of the process.
class SdlAudioBackend : public engine::AudioBackend {
public:
    static constexpr const char* defaultMixerLibrary = "libSDL2_mixer-2.0.so.0";
    struct Mixer;

    // Opens the audio device; null when no device opens or the mixer
    // library cannot be loaded, with the reason in `error`.
    static std::unique_ptr<SdlAudioBackend>
    open(std::string& error, const std::string& mixerLibrary = defaultMixerLibrary);
    explicit SdlAudioBackend(const Mixer& mixer) : m_mix(mixer) {} // use open()
    ~SdlAudioBackend() override;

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

private:
    Mix_Music* music(const std::string& path);
    Mix_Chunk* chunk(const std::string& path);

    const Mixer& m_mix;

    std::map<std::string, Mix_Music*> m_music;
    std::set<std::string> m_failed; // music files already reported
    std::map<std::string, Mix_Chunk*> m_chunks;
};
