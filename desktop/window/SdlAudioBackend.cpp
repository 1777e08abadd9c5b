/*
 * Plays one piece of music at a time and overlapping effects through SDL's mixer, whose functions
 * are called through a table of pointers looked up at run time. open() fills that table, starts
 * the audio subsystem and the device, and passes the table to the new object. A sound file is
 * loaded on first use and kept in a map by path. A failed load is kept as a null entry, so the
 * file is neither tried nor logged again. The destructor stops all sound before it frees the files
 * and undoes open() in reverse order.
 */
#include "desktop/window/SdlAudioBackend.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>

#include "engine/Log.hpp"

// The mixer's functions, looked up in the loaded library.
struct SdlAudioBackend::Mixer {
    int (*init)(int flags) = nullptr;
    void (*quit)() = nullptr;
    int (*openAudio)(int frequency, Uint16 format, int channels, int chunkSize) = nullptr;
    void (*closeAudio)() = nullptr;
    int (*allocateChannels)(int count) = nullptr;
    Mix_Music* (*loadMusic)(const char* file) = nullptr;
    void (*freeMusic)(Mix_Music* music) = nullptr;
    int (*playMusic)(Mix_Music* music, int loops) = nullptr;
    int (*haltMusic)() = nullptr;
    void (*pauseMusic)() = nullptr;
    void (*resumeMusic)() = nullptr;
    Mix_Chunk* (*loadWav)(const char* file) = nullptr;
    void (*freeChunk)(Mix_Chunk* chunk) = nullptr;
    int (*playChannel)(int channel, Mix_Chunk* chunk, int loops) = nullptr;
    int (*haltChannel)(int channel) = nullptr;
    void (*pause)(int channel) = nullptr;
    void (*resume)(int channel) = nullptr;
    int (*volume)(int channel, int volume) = nullptr;
    int (*setPanning)(int channel, Uint8 left, Uint8 right) = nullptr;
};

namespace {

// The cast is unchecked, so each field of Mixer must match the C signature of its symbol exactly.
// Only the first missing symbol is recorded; later lookups still run but leave the name alone.
template <class Function>
void bind(void* library, const char* symbol, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(SDL_LoadFunction(library, symbol));
    if (!function && missing.empty())
        missing = symbol;
}

// Loaded once per name and kept: the mixer's decoders stay registered with
// SDL for the life of the process. Null, with the reason in `error`, when the
// library or one of its functions is missing.
const SdlAudioBackend::Mixer* loadMixer(const std::string& name, std::string& error) {
    static std::map<std::string, SdlAudioBackend::Mixer> loaded;
    // Only complete tables are stored, so a library that failed to load is tried again on the next
    // call.
    if (const auto found = loaded.find(name); found != loaded.end())
        return &found->second;
    void* library = SDL_LoadObject(name.c_str());
    if (!library) {
        error = SDL_GetError();
        return nullptr;
    }
    SdlAudioBackend::Mixer mix;
    std::string missing;
    bind(library, "Mix_Init", mix.init, missing);
    bind(library, "Mix_Quit", mix.quit, missing);
    bind(library, "Mix_OpenAudio", mix.openAudio, missing);
    bind(library, "Mix_CloseAudio", mix.closeAudio, missing);
    bind(library, "Mix_AllocateChannels", mix.allocateChannels, missing);
    bind(library, "Mix_LoadMUS", mix.loadMusic, missing);
    bind(library, "Mix_FreeMusic", mix.freeMusic, missing);
    bind(library, "Mix_PlayMusic", mix.playMusic, missing);
    bind(library, "Mix_HaltMusic", mix.haltMusic, missing);
    bind(library, "Mix_PauseMusic", mix.pauseMusic, missing);
    bind(library, "Mix_ResumeMusic", mix.resumeMusic, missing);
    bind(library, "Mix_LoadWAV", mix.loadWav, missing);
    bind(library, "Mix_FreeChunk", mix.freeChunk, missing);
    bind(library, "Mix_PlayChannel", mix.playChannel, missing);
    bind(library, "Mix_HaltChannel", mix.haltChannel, missing);
    bind(library, "Mix_Pause", mix.pause, missing);
    bind(library, "Mix_Resume", mix.resume, missing);
    bind(library, "Mix_Volume", mix.volume, missing);
    bind(library, "Mix_SetPanning", mix.setPanning, missing);
    if (!missing.empty()) {
        error = name + " has no " + missing;
        // Nothing from this library has been called yet, so it can still be unloaded here.
        SDL_UnloadObject(library);
        return nullptr;
    }
    // Map nodes do not move when others are added, so this pointer stays valid for backends that
    // hold a reference to the table.
    return &loaded.emplace(name, mix).first->second;
}

} // namespace

// Each failure undoes what was started before it, so a null result leaves no audio subsystem
// reference behind.
std::unique_ptr<SdlAudioBackend> SdlAudioBackend::open(std::string& error,
                                                       const std::string& mixerLibrary) {
    const Mixer* mix = loadMixer(mixerLibrary, error);
    if (!mix)
        return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    mix->init(MIX_INIT_MP3 | MIX_INIT_OGG);
    if (mix->openAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        // Mix_GetError is a macro for SDL_GetError, so it needs no entry in the table. The text is
        // copied before the clean-up calls can change it.
        error = Mix_GetError();
        mix->quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mix->allocateChannels(16);
    return std::make_unique<SdlAudioBackend>(*mix);
}

// Playback stops first because the mixer may still be reading the music and chunks freed next.
// Freeing needs the mixer, so the device closes after that, and the subsystem goes last.
SdlAudioBackend::~SdlAudioBackend() {
    m_mix.haltMusic();
    m_mix.haltChannel(-1);
    for (auto& [path, m] : m_music)
        if (m)
            m_mix.freeMusic(m);
    for (auto& [path, c] : m_chunks)
        if (c)
            m_mix.freeChunk(c);
    m_mix.closeAudio();
    m_mix.quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Answers the loaded music for a path, or null for an empty path or a file that does not load.
// Failed paths also go into m_failed, which lets stopBackgroundMusic tell them from music it has
// just released.
Mix_Music* SdlAudioBackend::music(const std::string& path) {
    if (path.empty())
        return nullptr;
    auto it = m_music.find(path);
    if (it == m_music.end()) {
        Mix_Music* m = m_mix.loadMusic(path.c_str());
        if (!m) {
            engine::Log::print("cannot play music %s: %s", path.c_str(), Mix_GetError());
            m_failed.insert(path);
        }
        it = m_music.emplace(path, m).first;
    }
    return it->second;
}

// Works like music(), but needs no set of failures: chunks are freed only in the destructor, so a
// null entry here can only mean a failed load.
Mix_Chunk* SdlAudioBackend::chunk(const std::string& path) {
    if (path.empty())
        return nullptr;
    auto it = m_chunks.find(path);
    if (it == m_chunks.end()) {
        Mix_Chunk* c = m_mix.loadWav(path.c_str());
        if (!c)
            engine::Log::print("cannot play effect %s: %s", path.c_str(), Mix_GetError());
        it = m_chunks.emplace(path, c).first;
    }
    return it->second;
}

void SdlAudioBackend::playBackgroundMusic(const std::string& path, bool loop) {
    // A missing piece stops the old one: the new music is "playing", silently.
    m_mix.haltMusic();
    // For music the count is the number of plays: 1 plays it once, -1 repeats it until it is
    // halted.
    if (Mix_Music* m = music(path))
        m_mix.playMusic(m, loop ? -1 : 1);
}

void SdlAudioBackend::stopBackgroundMusic(bool releaseData) {
    m_mix.haltMusic();
    if (!releaseData)
        return;
    // Files that failed stay remembered, so they are not reported again.
    for (auto& [path, m] : m_music)
        if (m) {
            m_mix.freeMusic(m);
            // Nulling the pointer marks the entry as released for the erase below, so the next
            // request for this path loads the file again.
            m = nullptr;
        }
    std::erase_if(m_music, [this](const auto& entry) {
        return entry.second == nullptr && !m_failed.contains(entry.first);
    });
}

void SdlAudioBackend::pauseBackgroundMusic() {
    m_mix.pauseMusic();
}
void SdlAudioBackend::resumeBackgroundMusic() {
    m_mix.resumeMusic();
}
void SdlAudioBackend::preloadBackgroundMusic(const std::string& path) {
    music(path);
}

// Answers the channel number plus one, because 0 means that nothing was played while the mixer's
// first channel is also 0.
unsigned SdlAudioBackend::playEffect(const std::string& path, bool loop, float /*pitch*/, float pan,
                                     float gain) {
    Mix_Chunk* c = chunk(path);
    if (!c)
        return 0;
    // The first -1 asks for any free channel. Here the count is of repeats after the first play,
    // so 0 plays once, unlike the count for music.
    const int channel = m_mix.playChannel(-1, c, loop ? -1 : 0);
    if (channel < 0)
        return 0; // every channel busy: this effect is dropped, as on a phone
    // Per channel, so the same sound can play at two gains at once.
    m_mix.volume(channel, static_cast<int>(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    // Panning only lowers the far side. A pan of 0.5 gives left 255 * 0.5, cut to 127, and right
    // 255; a pan of 0 leaves both at 255.
    const float p = std::clamp(pan, -1.0f, 1.0f);
    m_mix.setPanning(channel, static_cast<Uint8>(255 * std::min(1.0f, 1 - p)),
                     static_cast<Uint8>(255 * std::min(1.0f, 1 + p)));
    return static_cast<unsigned>(channel) + 1;
}

// Channel -1 addresses all channels at once. Music is not on a channel, so it plays on.
void SdlAudioBackend::pauseAllEffects() {
    m_mix.pause(-1);
}
void SdlAudioBackend::resumeAllEffects() {
    m_mix.resume(-1);
}
void SdlAudioBackend::stopAllEffects() {
    m_mix.haltChannel(-1);
}
