#pragma once

#include <jni.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/HostAccess.hpp"

namespace engine {

// Host calls into a Java virtual machine through JNI. The methods named to
// cacheMethods are looked up once and their classes held as global
// references, so that they can be called from any thread: on a phone a
// thread that native code attached itself finds only the system's classes,
// never the application's. Any other method is looked up afresh at every
// call, which works only on a thread the host made. Calls make their host
// strings from UTF-16 (so any UTF-8 text, 4-byte characters included,
// arrives unchanged) and release every local reference they made before
// they return, so any number of calls in a row leaves nothing behind. A
// thread that is not yet attached is attached for the call and detached
// again when it ends.
//
// A missing class or method, or a wrong signature, gives the neutral result
// (found = false) and one log line; a host method that throws gives the
// neutral result, the exception is logged and cleared.
class JniHostAccess : public HostAccess {
public:
    struct Method {
        std::string cls; // "com/korvanite/gameengine/CommonFunction"
        std::string name;
        std::string signature;
    };

    explicit JniHostAccess(JavaVM* vm = nullptr) : m_vm(vm) {}
    // Keeps the global references: the VM may be gone when a process ends,
    // and a device never unloads the library. clearCache drops them.
    ~JniHostAccess() override = default;

    void setJavaVM(JavaVM* vm) { m_vm = vm; }

    // The calling thread's environment, attaching the thread when needed;
    // null without a VM or when attaching fails (logged).
    [[nodiscard]] JNIEnv* environment() const;

    // Looks up each class and static method once and keeps them, a class as
    // a global reference; a class or method the host lacks is kept as
    // missing (not found at every call, without a lookup). To be called on a
    // thread whose class loader sees the host's classes: JNI_OnLoad, or a
    // native method of one of them.
    void cacheMethods(JNIEnv* env, const std::vector<Method>& methods);
    // Forgets the cache and releases its global references.
    void clearCache(JNIEnv* env);
    [[nodiscard]] std::size_t cachedMethodCount() const;

    // The text of the pending exception (its toString()), cleared; nothing
    // is left pending. For the other bridges to the host.
    static std::string takePendingException(JNIEnv* env);
    // The instance method of `type`, or null (nothing pending) when it has
    // none: how the bridges look up what a host object answers.
    static jmethodID instanceMethod(JNIEnv* env, jclass type, const char* name,
                                    const char* signature);
    // A new host string of UTF-8 text; null (nothing pending) when it cannot
    // be made.
    static jstring newString(JNIEnv* env, const std::string& utf8);

    // UTF-8 ⇄ UTF-16; malformed input becomes U+FFFD.
    static std::u16string toUtf16(const std::string& utf8);
    static std::string toUtf8(const std::u16string& utf16);

protected:
    HostResult invokeStatic(const char* cls, const char* method, const char* signature,
                            const std::vector<HostArg>& args) override;

private:
    struct Cached {
        jclass cls = nullptr; // a global reference, or null: no such class
        jmethodID id = nullptr;
    };

    [[nodiscard]] static std::string keyOf(const char* cls, const char* method,
                                           const char* signature);
    // The cached class and method, or nothing when the call is not cached.
    [[nodiscard]] bool cached(const char* cls, const char* method, const char* signature,
                              Cached& found) const;
    // The class and static method to call, false (said in the log) when
    // either is missing; `localType` is set when the class came from an
    // uncached lookup, which the caller releases.
    [[nodiscard]] bool findStatic(JNIEnv* env, const char* cls, const char* method,
                                  const char* signature, jclass& type, jclass& localType,
                                  jmethodID& id) const;
    // The call's arguments as JNI values. The strings made go to `strings`,
    // which the caller releases, also when one cannot be made (false).
    [[nodiscard]] static bool makeValues(JNIEnv* env, const std::vector<HostArg>& args,
                                         std::vector<jvalue>& values,
                                         std::vector<jobject>& strings);

    JavaVM* m_vm;
    mutable std::mutex m_cacheMutex;
    std::map<std::string, jclass> m_classes;
    std::map<std::string, Cached> m_methods;
};

} // namespace engine
