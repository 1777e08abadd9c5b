#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "engine/HostAccess.hpp"

namespace engine {

// Host calls into a Java virtual machine through JNI. Every call looks up the
// class and the static method afresh, makes its host strings from UTF-16 (so
// any UTF-8 text, 4-byte characters included, arrives unchanged), and
// releases every local reference it made before it returns, so any number of
// calls in a row leaves nothing behind. A thread that is not yet attached is
// attached for the call and detached again when it ends.
//
// A missing class or method, or a wrong signature, gives the neutral result
// (found = false) and one log line; a host method that throws gives the
// neutral result, the exception is logged and cleared.
class JniHostAccess : public HostAccess {
public:
    explicit JniHostAccess(JavaVM* vm = nullptr) : m_vm(vm) {}

    void setJavaVM(JavaVM* vm) { m_vm = vm; }
    [[nodiscard]] JavaVM* getJavaVM() const { return m_vm; }

    // The calling thread's environment, attaching the thread when needed;
    // null without a VM or when attaching fails (logged).
    [[nodiscard]] JNIEnv* environment() const;

    // UTF-8 ⇄ UTF-16; malformed input becomes U+FFFD.
    static std::u16string toUtf16(const std::string& utf8);
    static std::string toUtf8(const std::u16string& utf16);

protected:
    HostResult invokeStatic(const char* cls, const char* method, const char* signature,
                            const std::vector<HostArg>& args) override;

private:
    JavaVM* m_vm;
};

} // namespace engine
