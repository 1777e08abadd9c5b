/*
 * Passes calls to static host methods through whichever backend is installed. The static call
 * picks the backend, callStatic checks the JNI signature against the arguments, and only a call
 * that fits reaches the backend's invokeStatic. A call that is refused, or made with no backend,
 * is logged and comes back with found = false instead of throwing. The signature parsers are
 * static and keep no state, so a backend can use them too.
 */
#include "engine/HostAccess.hpp"

#include <atomic>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/Log.hpp"
#include "engine/Trace.hpp"

namespace engine {

namespace {

// Installed from the loading thread (JNI_OnLoad, the runner), read from the
// main thread.
std::atomic<HostAccess*> g_current{nullptr};

constexpr const char* kStringType = "Ljava/lang/String;";

// Values keep their own JSON types and the order of the call, so an Int is traced as a number and
// not as text.
nlohmann::ordered_json traceArgs(const std::vector<HostArg>& args) {
    auto list = nlohmann::ordered_json::array();
    for (const HostArg& arg : args) {
        switch (arg.kind()) {
        case HostArg::Kind::String:
            list.push_back(arg.text());
            break;
        case HostArg::Kind::Int:
            list.push_back(arg.integer());
            break;
        case HostArg::Kind::Bool:
            list.push_back(arg.boolean());
            break;
        case HostArg::Kind::Float:
            list.push_back(arg.real());
            break;
        }
    }
    return list;
}

void trace(const char* method, const std::vector<HostArg>& args, bool found) {
    // Leaves early so that no JSON is built when tracing is off.
    if (!Trace::isEnabled())
        return;
    nlohmann::ordered_json fields;
    fields["method"] = method;
    fields["args"] = traceArgs(args);
    fields["found"] = found;
    Trace::emit("host", fields);
}

} // namespace

HostAccess::~HostAccess() {
    HostAccess* self = this;
    // Clears the pointer only if it still names this backend, so one installed later stays. The
    // exchange writes to its first argument on a mismatch, hence the local copy of this.
    g_current.compare_exchange_strong(self, nullptr);
}

HostResult HostAccess::callStatic(const char* cls, const char* method, const char* signature,
                                  const std::vector<HostArg>& args) {
    HostResult result;
    // Checked before the backend is reached, since JNI does not check arguments against the
    // signature itself. The result kind is filled in first, so a call refused for its arguments
    // still carries it.
    if (!resultKind(signature, result.kind) || !argumentsMatch(signature, args)) {
        Log::print("host: %s%s cannot be called with these arguments", method, signature);
        trace(method, args, false);
        return result;
    }
    result = invokeStatic(cls, method, signature, args);
    trace(method, args, result.found);
    return result;
}

void HostAccess::install(HostAccess* backend) {
    g_current.store(backend);
}

HostAccess* HostAccess::current() {
    return g_current.load();
}

HostResult HostAccess::call(const char* cls, const char* method, const char* signature,
                            const std::vector<HostArg>& args) {
    if (HostAccess* backend = current())
        return backend->callStatic(cls, method, signature, args);
    HostResult result;
    // Gives the neutral result the kind the caller expects; an unreadable return type leaves it
    // Void.
    resultKind(signature, result.kind);
    Log::print("host: no host application for %s", method);
    trace(method, args, false);
    return result;
}

// Reads what follows the closing parenthesis: "(I)Z" leaves "Z", which is Bool. On false, kind is
// left untouched.
bool HostAccess::resultKind(const char* signature, HostResult::Kind& kind) {
    const char* close = std::strchr(signature, ')');
    if (close == nullptr)
        return false;
    const char* type = close + 1;
    if (std::strcmp(type, kStringType) == 0) {
        kind = HostResult::Kind::String;
        return true;
    }
    // Besides String, only one-letter types are read, which rules out arrays such as "[I" and
    // other classes.
    if (std::strlen(type) != 1)
        return false;
    switch (type[0]) {
    case 'V':
        kind = HostResult::Kind::Void;
        return true;
    case 'Z':
        kind = HostResult::Kind::Bool;
        return true;
    case 'I':
        kind = HostResult::Kind::Int;
        return true;
    case 'J':
        kind = HostResult::Kind::Long;
        return true;
    default:
        return false;
    }
}

// On false, kinds may hold the parameters read before the one that failed.
bool HostAccess::argumentKinds(const char* signature, std::vector<HostArg::Kind>& kinds) {
    kinds.clear();
    if (signature[0] != '(')
        return false;
    const std::size_t stringLength = std::strlen(kStringType);
    for (const char* p = signature + 1; *p != ')'; ++p) {
        switch (*p) {
        case 'I':
            kinds.push_back(HostArg::Kind::Int);
            break;
        case 'Z':
            kinds.push_back(HostArg::Kind::Bool);
            break;
        case 'F':
            kinds.push_back(HostArg::Kind::Float);
            break;
        case 'L':
            if (std::strncmp(p, kStringType, stringLength) != 0)
                return false;
            kinds.push_back(HostArg::Kind::String);
            // Stops on the closing ';' and leaves the last step to the loop. In
            // "(ILjava/lang/String;)V" the type has 18 characters, so p moves 17 and the loop's
            // ++p reaches ')'.
            p += stringLength - 1;
            break;
        default: // also the end of an unterminated list
            return false;
        }
    }
    return true;
}

bool HostAccess::argumentsMatch(const char* signature, const std::vector<HostArg>& args) {
    std::vector<HostArg::Kind> kinds;
    // Equal counts keep kinds[i] in range below.
    if (!argumentKinds(signature, kinds) || kinds.size() != args.size())
        return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Kinds must be equal, with no conversion: an Int does not fit a 'Z' or 'F' parameter.
        if (args[i].kind() != kinds[i])
            return false;
    }
    return true;
}

} // namespace engine
