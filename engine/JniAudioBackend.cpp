/*
 * Plays sound by calling methods of a Java player object. create() resolves the nine methods up
 * front and gives no backend unless all are there, so the operations use the IDs without checking
 * them. An operation fetches the calling thread's environment, makes a Java string if it takes a
 * path, calls the player and ends in succeeded(), which clears a throw so that the thread can go
 * on using JNI. Without an environment or a string it does nothing, and playEffect() then returns
 * 0.
 */
#include "engine/JniAudioBackend.hpp"

#include "engine/JniHostAccess.hpp"
#include "engine/Log.hpp"

namespace engine {

namespace {

bool lookUp(JNIEnv* env, jclass type, const char* name, const char* signature, jmethodID& id) {
    id = JniHostAccess::instanceMethod(env, type, name, signature);
    if (id == nullptr)
        Log::print("sound: the host's player has no %s%s", name, signature);
    return id != nullptr;
}

} // namespace

std::unique_ptr<JniAudioBackend> JniAudioBackend::create(JNIEnv* env, jobject player,
                                                         const JniHostAccess& access) {
    if (player == nullptr)
        return nullptr;
    jclass type = env->GetObjectClass(player);
    Methods m;
    // The chain stops at the first missing method, so a failed create() logs one name; the IDs
    // after it stay null in m, which is then dropped.
    const bool all =
        lookUp(env, type, "playBackgroundMusic", "(Ljava/lang/String;Z)V", m.playMusic) &&
        lookUp(env, type, "stopBackgroundMusic", "(Z)V", m.stopMusic) &&
        lookUp(env, type, "pauseBackgroundMusic", "()V", m.pauseMusic) &&
        lookUp(env, type, "resumeBackgroundMusic", "()V", m.resumeMusic) &&
        lookUp(env, type, "preloadBackgroundMusic", "(Ljava/lang/String;)V", m.preloadMusic) &&
        lookUp(env, type, "playEffect", "(Ljava/lang/String;ZFFF)I", m.playEffect) &&
        lookUp(env, type, "pauseAllEffects", "()V", m.pauseEffects) &&
        lookUp(env, type, "resumeAllEffects", "()V", m.resumeEffects) &&
        lookUp(env, type, "stopAllEffects", "()V", m.stopEffects);
    env->DeleteLocalRef(type);
    if (!all)
        return nullptr;
    // The global reference outlives the native call that passed the player in, and keeps its class
    // loaded so that the method IDs stay valid.
    return std::make_unique<JniAudioBackend>(access, env->NewGlobalRef(player), m);
}

JNIEnv* JniAudioBackend::environment() const {
    return m_access.environment();
}

// Must follow each call into the player before other JNI work: while an exception is pending JNI
// allows only a few functions, DeleteLocalRef among them.
bool JniAudioBackend::succeeded(JNIEnv* env, const char* what) const {
    if (!env->ExceptionCheck())
        return true;
    Log::print("sound: the host's %s threw %s", what,
               JniHostAccess::takePendingException(env).c_str());
    return false;
}

void JniAudioBackend::callVoid(jmethodID id, const char* what) {
    if (JNIEnv* env = environment()) {
        env->CallVoidMethod(m_player, id);
        succeeded(env, what);
    }
}

void JniAudioBackend::callWithPath(jmethodID id, const char* what, const std::string& path) {
    JNIEnv* env = environment();
    if (env == nullptr)
        return;
    jstring text = JniHostAccess::newString(env, path);
    if (text == nullptr)
        return;
    env->CallVoidMethod(m_player, id, text);
    env->DeleteLocalRef(text);
    succeeded(env, what);
}

void JniAudioBackend::playBackgroundMusic(const std::string& path, bool loop) {
    // An empty path is dropped before environment() is asked, which could otherwise attach this
    // thread to the VM for nothing.
    JNIEnv* env = path.empty() ? nullptr : environment();
    if (env == nullptr)
        return;
    jstring text = JniHostAccess::newString(env, path);
    if (text == nullptr)
        return;
    env->CallVoidMethod(m_player, m_methods.playMusic, text, static_cast<jboolean>(loop));
    env->DeleteLocalRef(text);
    succeeded(env, "playBackgroundMusic");
}

void JniAudioBackend::stopBackgroundMusic(bool releaseData) {
    if (JNIEnv* env = environment()) {
        env->CallVoidMethod(m_player, m_methods.stopMusic, static_cast<jboolean>(releaseData));
        succeeded(env, "stopBackgroundMusic");
    }
}

void JniAudioBackend::pauseBackgroundMusic() {
    callVoid(m_methods.pauseMusic, "pauseBackgroundMusic");
}

void JniAudioBackend::resumeBackgroundMusic() {
    callVoid(m_methods.resumeMusic, "resumeBackgroundMusic");
}

void JniAudioBackend::preloadBackgroundMusic(const std::string& path) {
    if (!path.empty())
        callWithPath(m_methods.preloadMusic, "preloadBackgroundMusic", path);
}

unsigned JniAudioBackend::playEffect(const std::string& path, bool loop, float pitch, float pan,
                                     float gain) {
    JNIEnv* env = path.empty() ? nullptr : environment();
    if (env == nullptr)
        return 0;
    jstring text = JniHostAccess::newString(env, path);
    if (text == nullptr)
        return 0;
    // Floats pass through the variadic call as doubles, as JNI reads them.
    const jint id = env->CallIntMethod(m_player, m_methods.playEffect, text,
                                       static_cast<jboolean>(loop), static_cast<double>(pitch),
                                       static_cast<double>(pan), static_cast<double>(gain));
    env->DeleteLocalRef(text);
    // succeeded() comes first so that a throw is cleared whatever id holds. Zero and negative ids
    // become 0: -1 cast straight to unsigned would look like the effect id 4294967295.
    return succeeded(env, "playEffect") && id > 0 ? static_cast<unsigned>(id) : 0;
}

void JniAudioBackend::pauseAllEffects() {
    callVoid(m_methods.pauseEffects, "pauseAllEffects");
}

void JniAudioBackend::resumeAllEffects() {
    callVoid(m_methods.resumeEffects, "resumeAllEffects");
}

void JniAudioBackend::stopAllEffects() {
    callVoid(m_methods.stopEffects, "stopAllEffects");
}

} // namespace engine
