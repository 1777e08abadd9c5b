// The test's probe of threads the game starts itself: host calls through the
// game's own bridge (engine::HostAccess in the loaded game library, which
// this library is linked to) on a fresh native thread, or on the calling
// Java thread; and a bare FindClass on a fresh native thread.

#include <jni.h>

#include <string>
#include <thread>

#include "engine/HostAccess.hpp"

namespace {

constexpr const char* kHostClass = "com/korvanite/gameengine/CommonFunction";

std::string readAscii(JNIEnv* env, jstring text) {
    const char* chars = env->GetStringUTFChars(text, nullptr);
    std::string copy = chars != nullptr ? chars : "";
    env->ReleaseStringUTFChars(text, chars);
    return copy;
}

std::string describe(const engine::HostResult& result) {
    if (!result.found)
        return "not found";
    switch (result.kind) {
    case engine::HostResult::Kind::String:
        return "found:" + result.text;
    case engine::HostResult::Kind::Bool:
        return std::string("found:") + (result.boolean ? "true" : "false");
    case engine::HostResult::Kind::Int:
    case engine::HostResult::Kind::Long:
        return "found:" + std::to_string(result.integer);
    case engine::HostResult::Kind::Void:
        break;
    }
    return "found:";
}

std::string call(const std::string& method, const std::string& signature) {
    return describe(engine::HostAccess::call(kHostClass, method.c_str(), signature.c_str(), {}));
}

} // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_com_korvanite_tellumbo_check_ThreadProbe_callOnNativeThread(
    JNIEnv* env, jclass, jstring method, jstring signature) {
    const std::string name = readAscii(env, method);
    const std::string types = readAscii(env, signature);
    std::string answer;
    // The bridge attaches the thread for the call and detaches it when the
    // thread ends.
    std::thread([&] { answer = call(name, types); }).join();
    return env->NewStringUTF(answer.c_str());
}

JNIEXPORT jstring JNICALL Java_com_korvanite_tellumbo_check_ThreadProbe_callHere(
    JNIEnv* env, jclass, jstring method, jstring signature) {
    const std::string answer = call(readAscii(env, method), readAscii(env, signature));
    return env->NewStringUTF(answer.c_str());
}

JNIEXPORT jboolean JNICALL Java_com_korvanite_tellumbo_check_ThreadProbe_findClassOnNativeThread(
    JNIEnv* env, jclass, jstring cls) {
    JavaVM* vm = nullptr;
    if (env->GetJavaVM(&vm) != JNI_OK)
        return JNI_FALSE;
    const std::string name = readAscii(env, cls);
    bool found = false;
    std::thread([&] {
        JNIEnv* own = nullptr;
        if (vm->AttachCurrentThread(reinterpret_cast<void**>(&own), nullptr) != JNI_OK)
            return;
        jclass type = own->FindClass(name.c_str());
        if (own->ExceptionCheck())
            own->ExceptionClear();
        found = type != nullptr;
        if (type != nullptr)
            own->DeleteLocalRef(type);
        vm->DetachCurrentThread();
    }).join();
    return found ? JNI_TRUE : JNI_FALSE;
}

} // extern "C"
