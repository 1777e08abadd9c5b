#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// One argument of a host call: a text, an integer, a boolean or a float, in
// the order of the method's signature.
class HostArg {
public:
    enum class Kind { String, Int, Bool, Float };

    // A null text passes as an empty one.
    HostArg(const char* text) : m_kind(Kind::String), m_text(text ? text : "") {}
    HostArg(std::string text) : m_kind(Kind::String), m_text(std::move(text)) {}
    HostArg(int value) : m_kind(Kind::Int), m_int(value) {}
    HostArg(bool value) : m_kind(Kind::Bool), m_bool(value) {}
    HostArg(float value) : m_kind(Kind::Float), m_float(value) {}

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const std::string& text() const { return m_text; }
    [[nodiscard]] int integer() const { return m_int; }
    [[nodiscard]] bool boolean() const { return m_bool; }
    [[nodiscard]] float real() const { return m_float; }

private:
    Kind m_kind;
    std::string m_text;
    int m_int = 0;
    bool m_bool = false;
    float m_float = 0.0f;
};

// What a host call gave back. Without `found` every value is neutral (false,
// 0, empty text).
struct HostResult {
    enum class Kind { Void, Bool, Int, Long, String };

    Kind kind = Kind::Void;
    bool found = false;
    bool boolean = false;
    std::int64_t integer = 0; // Int and Long results
    std::string text;         // String results; a null host string reads as ""
};

// The engine's access to the host application: calls one static method of a
// host class, named by its JNI class path, method name and signature
// ("(ILjava/lang/String;)V"). The backend is the JVM on a device and an
// in-process stand-in on the desktop; one is current for the process.
// Every call, through any backend or none, writes a `host` trace event.
class HostAccess {
public:
    HostAccess() = default;
    virtual ~HostAccess();
    HostAccess(const HostAccess&) = delete;
    HostAccess& operator=(const HostAccess&) = delete;

    // Calls through the backend and traces the call.
    HostResult callStatic(const char* cls, const char* method, const char* signature,
                          const std::vector<HostArg>& args);

    // The current backend (not owned); null uninstalls. A backend being
    // destroyed uninstalls itself.
    static void install(HostAccess* backend);
    [[nodiscard]] static HostAccess* current();
    // Through the current backend; without one the call is not found (logged).
    static HostResult call(const char* cls, const char* method, const char* signature,
                           const std::vector<HostArg>& args);

    // The result kind named by a signature's return type, or false for one
    // the bridge does not read (arrays, other objects, floats).
    static bool resultKind(const char* signature, HostResult::Kind& kind);
    // The argument kinds of a signature, or false when it has a parameter
    // type the bridge does not pass.
    static bool argumentKinds(const char* signature, std::vector<HostArg::Kind>& kinds);
    // Whether args fit the signature's parameters.
    static bool argumentsMatch(const char* signature, const std::vector<HostArg>& args);

protected:
    // The backend's call. Must give the neutral result with found = false
    // when the class or method cannot be found, and never throw.
    virtual HostResult invokeStatic(const char* cls, const char* method, const char* signature,
                                    const std::vector<HostArg>& args) = 0;
};

} // namespace engine
