/*
 * Plays music and effects through SDL_mixer, loading each file on first use and caching it by
 * path. A file that fails to load is cached as null, so it is tried and logged once and afterwards
 * simply stays silent. open() starts the audio subsystem and the mixer, and the destructor undoes
 * that work, so objects should come from open() alone.
 */
#include "desktop/SdlAudioBackend.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

#include "engine/Log.hpp"

std::unique_ptr<SdlAudioBackend> SdlAudioBackend::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    // On failure the steps already taken are undone in reverse order, as no object exists yet
    // whose destructor would do it.
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        error = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(16);
    return std::make_unique<SdlAudioBackend>();
}

// Playback stops first, then the loaded data is freed while the mixer is still open, and the
// device and subsystem go last.
SdlAudioBackend::~SdlAudioBackend() {
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    for (auto& [path, m] : m_music)
        if (m)
            Mix_FreeMusic(m);
    for (auto& [path, c] : m_chunks)
        if (c)
            Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Returns a pointer the cache owns; it is valid until stopBackgroundMusic(true) or destruction.
// Null means an empty path or a failed load.
Mix_Music* SdlAudioBackend::music(const std::string& path) {
    if (path.empty())
        return nullptr;
    auto it = m_music.find(path);
    if (it == m_music.end()) {
        Mix_Music* m = Mix_LoadMUS(path.c_str());
        if (!m) {
            engine::Log::print("cannot play music %s: %s", path.c_str(), Mix_GetError());
            m_failed.insert(path);
        }
        it = m_music.emplace(path, m).first;
    }
    return it->second;
}

Mix_Chunk* SdlAudioBackend::chunk(const std::string& path) {
    if (path.empty())
        return nullptr;
    auto it = m_chunks.find(path);
    if (it == m_chunks.end()) {
        Mix_Chunk* c = Mix_LoadWAV(path.c_str());
        if (!c)
            engine::Log::print("cannot play effect %s: %s", path.c_str(), Mix_GetError());
        it = m_chunks.emplace(path, c).first;
    }
    return it->second;
}

void SdlAudioBackend::playBackgroundMusic(const std::string& path, bool loop) {
    // A missing piece stops the old one: the new music is "playing", silently.
    Mix_HaltMusic();
    // The count means plays in total here, so 1 is once; for effects below it means extra repeats,
    // so 0 is once.
    if (Mix_Music* m = music(path))
        Mix_PlayMusic(m, loop ? -1 : 1);
}

void SdlAudioBackend::stopBackgroundMusic(bool releaseData) {
    Mix_HaltMusic();
    if (!releaseData)
        return;
    // Files that failed stay remembered, so they are not reported again.
    for (auto& [path, m] : m_music)
        if (m) {
            Mix_FreeMusic(m);
            m = nullptr;
        }
    // Drops the pieces just freed, so a later request loads them again, and keeps the null entries
    // of failed files.
    std::erase_if(m_music, [this](const auto& entry) {
        return entry.second == nullptr && !m_failed.contains(entry.first);
    });
}

void SdlAudioBackend::pauseBackgroundMusic() {
    Mix_PauseMusic();
}
void SdlAudioBackend::resumeBackgroundMusic() {
    Mix_ResumeMusic();
}
void SdlAudioBackend::preloadBackgroundMusic(const std::string& path) {
    music(path);
}

// Returns the mixer channel plus one, leaving 0 free to mean that nothing was played. The pitch is
// ignored.
unsigned SdlAudioBackend::playEffect(const std::string& path, bool loop, float /*pitch*/, float pan,
                                     float gain) {
    Mix_Chunk* c = chunk(path);
    if (!c)
        return 0;
    const int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0)
        return 0; // every channel busy: this effect is dropped, as on a phone
    // Per channel, so the same sound can play at two gains at once.
    Mix_Volume(channel, static_cast<int>(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    // Panning only lowers the far side: 0 gives 255 and 255, while 0.5 gives 127 on the left and
    // 255 on the right.
    const float p = std::clamp(pan, -1.0f, 1.0f);
    Mix_SetPanning(channel, static_cast<Uint8>(255 * std::min(1.0f, 1 - p)),
                   static_cast<Uint8>(255 * std::min(1.0f, 1 + p)));
    return static_cast<unsigned>(channel) + 1;
}

void SdlAudioBackend::pauseAllEffects() {
    Mix_Pause(-1);
}
void SdlAudioBackend::resumeAllEffects() {
    Mix_Resume(-1);
}
void SdlAudioBackend::stopAllEffects() {
    Mix_HaltChannel(-1);
}
