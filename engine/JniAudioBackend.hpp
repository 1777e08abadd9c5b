#pragma once

#include <jni.h>

#include <memory>
#include <string>

#include "engine/AudioBackend.hpp"

namespace engine {

class JniHostAccess;

// Sound through the host's player, as a phone plays it: each operation is
// one call of the player object's method of the same name (music:
// playBackgroundMusic(String, boolean), stopBackgroundMusic(boolean),
// pauseBackgroundMusic(), resumeBackgroundMusic(),
// preloadBackgroundMusic(String); effects: int playEffect(String, boolean,
// float, float, float), pauseAllEffects(), resumeAllEffects(),
// stopAllEffects()). Paths are what the asset source reads a sound by; a
// sound that is missing (an empty path) is not played or loaded. The player
// and its methods are looked up when the backend is made and held for the
// life of the process; a method that throws is logged and cleared.
class JniAudioBackend : public AudioBackend {
public:
    // Null, with a log line, when `player` lacks one of the methods.
    static std::unique_ptr<JniAudioBackend> create(JNIEnv* env, jobject player,
                                                   const JniHostAccess& access);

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

    struct Methods {
        jmethodID playMusic = nullptr;
        jmethodID stopMusic = nullptr;
        jmethodID pauseMusic = nullptr;
        jmethodID resumeMusic = nullptr;
        jmethodID preloadMusic = nullptr;
        jmethodID playEffect = nullptr;
        jmethodID pauseEffects = nullptr;
        jmethodID resumeEffects = nullptr;
        jmethodID stopEffects = nullptr;
    };

    JniAudioBackend(const JniHostAccess& access, jobject player, const Methods& methods)
        : m_access(access), m_player(player), m_methods(methods) {}

private:
    // The calling thread's environment, or null (logged by the bridge).
    [[nodiscard]] JNIEnv* environment() const;
    // `what` names the call in a log line when the player throws.
    void callVoid(jmethodID id, const char* what);
    void callWithPath(jmethodID id, const char* what, const std::string& path);
    // Logs and clears what the player threw; false when it threw.
    bool succeeded(JNIEnv* env, const char* what) const;

    const JniHostAccess& m_access;
    jobject m_player; // a global reference
    Methods m_methods;
};

} // namespace engine
