/*
 * Turns the JNI calls of the Java shell into calls on one PhoneShell. Loading the library stores
 * the VM and caches the host's methods; after that the shell hands over its settings and objects,
 * then sends surface, frame, touch, key and pause events. Strings and arrays are copied into C++
 * containers first, so the event methods of PhoneShell deal with no Java references. hostAccess()
 * is shared by the asset source, sound backend and text renderer, and needs the VM from onLoad()
 * before it is used.
 */
#include "android/NativeEntry.hpp"

#include <vector>

#include "android/JniTextRenderer.hpp"
#include "android/PhoneShell.hpp"
#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/FileUtils.hpp"
#include "engine/Immortal.hpp"
#include "engine/JniAssetSource.hpp"
#include "engine/JniAudioBackend.hpp"
#include "engine/JniHostAccess.hpp"
#include "engine/Log.hpp"
#include "engine/SystemLogSink.hpp"
#include "online/AdNetworks.hpp"
#include "online/AppSettings.hpp"
#include "online/CommonFunction.hpp"

namespace {

// At most this many fingers in one event: more than any screen reports.
constexpr jsize kMaxFingers = 16;

// One object for the whole library. JniTextRenderer keeps a reference to it and HostAccess is
// given its address, so it must stay in place.
engine::JniHostAccess& hostAccess() {
    static engine::JniHostAccess access;
    return access;
}

// The list comes from CommonFunction::hostMethods(), so a method added there is looked up at load
// with no change here.
std::vector<engine::JniHostAccess::Method> bridgeMethods() {
    std::vector<engine::JniHostAccess::Method> methods;
    for (const CommonFunction::HostMethod& method : CommonFunction::hostMethods())
        methods.push_back({CommonFunction::kHostClass, method.name, method.signature});
    return methods;
}

// Reads UTF-16 and converts it, because JNI's own UTF-8 calls give a modified form that writes
// characters beyond U+FFFF as two surrogates. A null string and a failed read both come back
// empty, like an empty text.
std::string readString(JNIEnv* env, jstring text) {
    if (text == nullptr)
        return {};
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr) {
        env->ExceptionClear();
        return {};
    }
    // The length is passed because GetStringChars does not promise a closing zero. The copy must
    // be made before the release below.
    std::u16string utf16(reinterpret_cast<const char16_t*>(chars),
                         static_cast<std::size_t>(length));
    env->ReleaseStringChars(text, chars);
    return engine::JniHostAccess::toUtf8(utf16);
}

// Keys and values in turn; a key without a value, or a null key, is dropped.
std::map<std::string, std::string> settingsOf(JNIEnv* env, jobjectArray pairs) {
    std::map<std::string, std::string> settings;
    if (pairs == nullptr)
        return settings;
    const jsize count = env->GetArrayLength(pairs);
    if (count % 2 != 0)
        engine::Log::print("shell: a setting without a value; dropped");
    // With five entries, 0 and 1, then 2 and 3, are read as pairs and entry 4 is left out.
    for (jsize i = 0; i + 1 < count; i += 2) {
        auto key = static_cast<jstring>(env->GetObjectArrayElement(pairs, i));
        auto value = static_cast<jstring>(env->GetObjectArrayElement(pairs, i + 1));
        // A null value is kept as an empty string. When a key comes twice, the later value wins.
        if (key != nullptr)
            settings[readString(env, key)] = readString(env, value);
        // Released on each turn, since local references would otherwise pile up with the length of
        // the array until the native call returns.
        env->DeleteLocalRef(key);
        env->DeleteLocalRef(value);
    }
    return settings;
}

// The fingers of one moved or cancelled event; empty (logged) when the
// arrays do not describe any.
std::vector<PhoneShell::Finger> fingersOf(JNIEnv* env, jintArray ids, jfloatArray xs,
                                          jfloatArray ys) {
    if (ids == nullptr || xs == nullptr || ys == nullptr) {
        engine::Log::print("shell: a touch event without its fingers; dropped");
        return {};
    }
    // The lengths must agree before the copies below, because a region past the end of an array
    // throws in Java. 16 fingers pass and 17 are dropped whole. Three empty arrays give an empty
    // list without a log line, and PhoneShell::dispatch() ignores it.
    const jsize count = env->GetArrayLength(ids);
    if (env->GetArrayLength(xs) != count || env->GetArrayLength(ys) != count ||
        count > kMaxFingers) {
        engine::Log::print("shell: a touch event of %d fingers with %d and %d points; dropped",
                           static_cast<int>(count), static_cast<int>(env->GetArrayLength(xs)),
                           static_cast<int>(env->GetArrayLength(ys)));
        return {};
    }
    std::vector<jint> id(static_cast<std::size_t>(count));
    std::vector<jfloat> x(id.size());
    std::vector<jfloat> y(id.size());
    env->GetIntArrayRegion(ids, 0, count, id.data());
    env->GetFloatArrayRegion(xs, 0, count, x.data());
    env->GetFloatArrayRegion(ys, 0, count, y.data());
    std::vector<PhoneShell::Finger> fingers;
    for (std::size_t i = 0; i < id.size(); ++i)
        fingers.push_back({id[i], x[i], y[i]});
    return fingers;
}

} // namespace

jint NativeEntry::onLoad(JavaVM* vm) {
    engine::Application::setName(AppSettings::kApplicationName);
    engine::SystemLogSink::install(AppSettings::kApplicationName);
    // The host brings no ad plug-ins of its own yet.
    AdNetworks::registerStandIns();
    // Must come before environment() is asked for below, which depends on the VM.
    hostAccess().setJavaVM(vm);
    engine::HostAccess::install(&hostAccess());
    // Here FindClass sees the classes of the loader that loaded the library;
    // a thread the game starts later would see only the system's.
    if (JNIEnv* env = hostAccess().environment())
        hostAccess().cacheMethods(env, bridgeMethods());
    // The VM refuses to load a library that asks for a version it does not support. Without an
    // environment the caching is skipped, but the library still loads.
    return JNI_VERSION_1_4;
}

// Has to come before the first surface: PhoneShell::launch() configures itself with empty settings
// if none have arrived by then.
void NativeEntry::setUp(JNIEnv* env, const std::map<std::string, std::string>& settings,
                        jobject assets, jobject player) {
    shell().configure(settings);
    // When no source can be made, FileUtils keeps the one it has.
    if (auto source = engine::JniAssetSource::create(env, assets, hostAccess()))
        engine::FileUtils::getInstance()->setAssetSource(std::move(source));
    auto sound = engine::JniAudioBackend::create(env, player, hostAccess());
    if (!sound && player == nullptr)
        engine::Log::print("sound: the host has no player; the game is silent");
    // Handed over even when null, so a second set-up without a player also takes away the earlier
    // backend.
    engine::AudioEngine::getInstance()->setBackend(std::move(sound));
}

// A null renderer is passed on too and replaces the one before it, whose destructor then gives
// back its global reference.
void NativeEntry::setTextRenderer(JNIEnv* env, jobject text) {
    shell().setTextRenderer(JniTextRenderer::create(env, text, hostAccess()));
}

// Built at the first call, which also registers the shell's placeholder sizes with the texture
// cache. PhoneShell takes no lock, so its callers must not run at the same time.
PhoneShell& NativeEntry::shell() {
    // Never destroyed: a phone kills the process, and at exit the engine it
    // would take down may already be gone.
    static engine::Immortal<PhoneShell> shell;
    return shell.get();
}

// Stays 0 until a surface with positive sides arrives. A surface recreated later finds the
// application present and does not raise it.
int NativeEntry::launchCount() {
    return shell().launchCount();
}

extern "C" {

// The VM finds this and the functions below by their exact names, which spell out package, class
// and method. Renaming either side alone makes the Java call fail with UnsatisfiedLinkError.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    return NativeEntry::onLoad(vm);
}

// The jclass parameter means a static method in Java, so no renderer object is needed yet; the
// event methods take a jobject.
JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeSetUp(
    JNIEnv* env, jclass, jobjectArray settings, jobject assets, jobject player) {
    NativeEntry::setUp(env, settingsOf(env, settings), assets, player);
}

JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeSetTextRenderer(
    JNIEnv* env, jclass, jobject text) {
    NativeEntry::setTextRenderer(env, text);
}

// The first call with a usable size launches the game. Later calls mean a new GL context: the
// renderer forgets its GL objects and the game goes on.
JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeInit(JNIEnv*, jobject,
                                                                               jint width,
                                                                               jint height) {
    NativeEntry::shell().surfaceCreated(width, height);
}

JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeSurfaceChanged(
    JNIEnv*, jobject, jint width, jint height) {
    NativeEntry::shell().surfaceChanged(width, height);
}

// The time is what passed since the previous frame, not a timestamp. The shell holds it between 0
// and one second and adds it to its own clock.
JNIEXPORT void JNICALL
Java_com_korvanite_tellumbo_TellumboRenderer_nativeRender(JNIEnv*, jobject, jlong elapsedNanos) {
    NativeEntry::shell().frame(elapsedNanos);
}

// Coordinates are pixels of the surface; the shell maps them to design points and drops touches
// that come before the launch.
JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeTouchesBegin(
    JNIEnv*, jobject, jint id, jfloat x, jfloat y) {
    NativeEntry::shell().touchBegan({id, x, y});
}

JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeTouchesEnd(
    JNIEnv*, jobject, jint id, jfloat x, jfloat y) {
    NativeEntry::shell().touchEnded({id, x, y});
}

// The fingers travel as one event: a single coordinate that is not finite makes the shell drop
// them all.
JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeTouchesMove(
    JNIEnv* env, jobject, jintArray ids, jfloatArray xs, jfloatArray ys) {
    NativeEntry::shell().touchesMoved(fingersOf(env, ids, xs, ys));
}

JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeTouchesCancel(
    JNIEnv* env, jobject, jintArray ids, jfloatArray xs, jfloatArray ys) {
    NativeEntry::shell().touchesCancelled(fingersOf(env, ids, xs, ys));
}

JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeKeyBack(JNIEnv*,
                                                                                  jobject) {
    NativeEntry::shell().backKey();
}

// A second pause in a row does nothing, and neither does a resume without a pause before it.
JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeOnPause(JNIEnv*,
                                                                                  jobject) {
    NativeEntry::shell().pause();
}

// The shell also drops its pacer here, and the next frame starts a new one at the current clock,
// so the time away brings no burst of steps.
JNIEXPORT void JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeOnResume(JNIEnv*,
                                                                                   jobject) {
    NativeEntry::shell().resume();
}

JNIEXPORT jint JNICALL Java_com_korvanite_tellumbo_TellumboRenderer_nativeLaunchCount(JNIEnv*,
                                                                                      jclass) {
    return NativeEntry::launchCount();
}

// The host may call this from its own thread; there is nothing to do for it.
JNIEXPORT void JNICALL Java_com_korvanite_gameengine_CommonFunction_backToHome(JNIEnv*, jobject) {}

} // extern "C"
