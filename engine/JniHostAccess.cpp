/*
 * Calls static Java methods from native code and converts text between UTF-8 and Java's UTF-16.
 * invokeStatic() gets the thread's environment, finds the class and method in the cache or by a
 * fresh lookup, turns the arguments into jvalues, makes the call and frees the local references it
 * made. cacheMethods() fills two maps ahead of time, misses included, and clearCache() empties
 * them; one mutex guards both. Exceptions are cleared here because JNI allows hardly any call
 * while one is pending. instanceMethod(), newString() and takePendingException() lend the same
 * handling to code that calls a Java object itself.
 */
#include "engine/JniHostAccess.hpp"

#include "engine/Application.hpp"
#include "engine/Log.hpp"

namespace engine {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Detaches, when its thread ends, a thread that a host call attached: a
// short-lived worker must not stay attached to the VM after it is gone.
struct ThreadAttachment {
    JavaVM* vm = nullptr;
    ~ThreadAttachment() {
        if (vm != nullptr)
            vm->DetachCurrentThread();
    }
};

thread_local ThreadAttachment t_attachment;

std::string readString(JNIEnv* env, jstring text) {
    const jsize length = env->GetStringLength(text);
    // The characters need not end in a zero, hence the separate length, and the buffer must be
    // given back to the VM, so the text is copied first.
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (chars == nullptr || env->ExceptionCheck()) {
        env->ExceptionClear();
        return {};
    }
    std::u16string utf16(reinterpret_cast<const char16_t*>(chars),
                         static_cast<std::size_t>(length));
    env->ReleaseStringChars(text, chars);
    return JniHostAccess::toUtf8(utf16);
}

// The text of a pending exception (its toString()), cleared with everything
// made while reading it. Leaves nothing pending.
std::string takeException(JNIEnv* env) {
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before GetObjectClass and the calls after it, which may not run while it is pending;
    // the local reference in thrown keeps the exception object alive.
    env->ExceptionClear();
    if (thrown == nullptr)
        return "an unknown exception";
    std::string text = "an exception";
    jclass type = env->GetObjectClass(thrown);
    jmethodID toString = env->GetMethodID(type, "toString", "()Ljava/lang/String;");
    if (env->ExceptionCheck() || toString == nullptr) {
        env->ExceptionClear();
    } else {
        auto description = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
        if (env->ExceptionCheck())
            env->ExceptionClear();
        else if (description != nullptr)
            text = readString(env, description);
        if (description != nullptr)
            env->DeleteLocalRef(description);
    }
    env->DeleteLocalRef(type);
    env->DeleteLocalRef(thrown);
    return text;
}

// A lookup that failed leaves NoClassDefFoundError / NoSuchMethodError
// pending; it only means the host lacks the method.
bool lookupFailed(JNIEnv* env, const void* found) {
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return true;
    }
    return found == nullptr;
}

void deleteAll(JNIEnv* env, std::vector<jobject>& refs) {
    for (jobject ref : refs)
        env->DeleteLocalRef(ref);
    refs.clear();
}

// The call proper; the class and method were found.
void callMethod(JNIEnv* env, jclass cls, jmethodID id, const jvalue* values, HostResult& result) {
    // The kind must match the return type in the signature, since JNI has one call function per
    // type. A throw is left pending for invokeStatic(), which clears it and discards whatever was
    // stored here.
    switch (result.kind) {
    case HostResult::Kind::Void:
        env->CallStaticVoidMethodA(cls, id, values);
        break;
    case HostResult::Kind::Bool:
        result.boolean = env->CallStaticBooleanMethodA(cls, id, values) != JNI_FALSE;
        break;
    case HostResult::Kind::Int:
        result.integer = env->CallStaticIntMethodA(cls, id, values);
        break;
    case HostResult::Kind::Long:
        result.integer = env->CallStaticLongMethodA(cls, id, values);
        break;
    case HostResult::Kind::String: {
        auto text = static_cast<jstring>(env->CallStaticObjectMethodA(cls, id, values));
        if (!env->ExceptionCheck() && text != nullptr)
            result.text = readString(env, text);
        if (text != nullptr)
            env->DeleteLocalRef(text);
        break;
    }
    }
}

// Past ASCII, the lead byte tells the sequence length and each following byte carries six bits:
// U+20AC gives 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, that is E2 82 AC. Surrogates are not checked
// here; toUtf8() replaces lone ones first.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
        return;
    }
    // Past U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, whose upper bits 0x3D give
    // 0xD83D and whose low ten bits 0x200 give 0xDE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

// Decodes one well-formed UTF-8 sequence at text[i]; 0 when there is none
// (stray continuation byte, truncated or overlong sequence, surrogate, or a
// value past U+10FFFF).
std::size_t decodeUtf8(const std::string& text, std::size_t i, char32_t& c) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        // min is the smallest value that needs this length, which exposes overlong forms once
        // decoded: C0 80 yields 0, below 0x80, and is refused.
        length = 2, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

jmethodID JniHostAccess::instanceMethod(JNIEnv* env, jclass type, const char* name,
                                        const char* signature) {
    jmethodID id = env->GetMethodID(type, name, signature);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return nullptr;
    }
    return id;
}

std::string JniHostAccess::takePendingException(JNIEnv* env) {
    return takeException(env);
}

// Goes through UTF-16 because NewStringUTF expects Java's modified UTF-8, which writes characters
// past U+FFFF differently. Gives a local reference for the caller to delete, or null with no
// exception pending.
jstring JniHostAccess::newString(JNIEnv* env, const std::string& utf8) {
    const std::u16string text = toUtf16(utf8);
    jstring made = env->NewString(reinterpret_cast<const jchar*>(text.data()),
                                  static_cast<jsize>(text.size()));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return nullptr;
    }
    return made;
}

std::u16string JniHostAccess::toUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const std::size_t length = decodeUtf8(utf8, i, c);
        if (length == 0) {
            // Skips one byte, not the length the lead byte promised, so that decoding resumes at
            // the next valid character: E2 41 becomes U+FFFD and then A.
            out += kReplacement;
            ++i;
            continue;
        }
        appendUtf16(out, c);
        i += length;
    }
    return out;
}

std::string JniHostAccess::toUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600, and the extra ++i passes the second unit. A surrogate without
        // its partner falls to the next branch and becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

JNIEnv* JniHostAccess::environment() const {
    if (m_vm == nullptr)
        return nullptr;
    JNIEnv* env = nullptr;
    const jint state = m_vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (state == JNI_OK)
        return env;
    if (state != JNI_EDETACHED) {
        Log::print("host: no JNI environment (%d)", static_cast<int>(state));
        return nullptr;
    }
    // The name the host's tools show for a thread of ours.
    std::string threadName = Application::getName() + "-native";
    JavaVMAttachArgs attach{JNI_VERSION_1_6, threadName.data(), nullptr};
    if (m_vm->AttachCurrentThread(reinterpret_cast<void**>(&env), &attach) != JNI_OK) {
        Log::print("host: cannot attach this thread to the Java VM");
        return nullptr;
    }
    // Set only for a thread attached here, as one that was attached already is not ours to detach.
    // Later calls on this thread get their environment from GetEnv.
    t_attachment.vm = m_vm;
    return env;
}

HostResult JniHostAccess::invokeStatic(const char* cls, const char* method, const char* signature,
                                       const std::vector<HostArg>& args) {
    HostResult result;
    resultKind(signature, result.kind);
    JNIEnv* env = environment();
    if (env == nullptr) {
        Log::print("host: no Java VM for %s", method);
        return result;
    }
    if (env->ExceptionCheck()) {
        // Nothing may be called with an exception pending; it is not ours.
        Log::print("host: dropped a pending exception before %s: %s", method,
                   takeException(env).c_str());
    }

    jclass type = nullptr;
    jclass localType = nullptr; // ours to release: an uncached lookup
    jmethodID id = nullptr;
    if (!findStatic(env, cls, method, signature, type, localType, id))
        return result;
    result.found = true;

    std::vector<jvalue> values(args.size());
    std::vector<jobject> strings;
    if (!makeValues(env, args, values, strings)) {
        deleteAll(env, strings);
        if (localType != nullptr)
            env->DeleteLocalRef(localType);
        Log::print("host: cannot make a host string for %s", method);
        return result;
    }

    callMethod(env, type, id, values.data(), result);
    if (env->ExceptionCheck()) {
        Log::print("host: %s threw %s", method, takeException(env).c_str());
        // The reset drops the value stored by the call that threw, which means nothing; kind and
        // found are put back because they still describe the method.
        const HostResult::Kind kind = result.kind;
        result = HostResult{};
        result.kind = kind;
        result.found = true;
    }
    // On a thread attached from native code no Java frame returns to free local references, so
    // they would pile up until the thread detaches.
    deleteAll(env, strings);
    if (localType != nullptr)
        env->DeleteLocalRef(localType);
    return result;
}

// On success type is the class to call, and localType is set only after a fresh lookup, when the
// caller must delete it. On failure there is nothing to delete. A miss held in the cache is
// refused without asking the VM again.
bool JniHostAccess::findStatic(JNIEnv* env, const char* cls, const char* method,
                               const char* signature, jclass& type, jclass& localType,
                               jmethodID& id) const {
    Cached known;
    if (cached(cls, method, signature, known)) {
        if (known.cls == nullptr) {
            Log::print("host: class %s not found, %s not called", cls, method);
            return false;
        }
        if (known.id == nullptr) {
            Log::print("host: static method %s%s not found in %s", method, signature, cls);
            return false;
        }
        type = known.cls;
        id = known.id;
        return true;
    }
    localType = env->FindClass(cls);
    if (lookupFailed(env, localType)) {
        Log::print("host: class %s not found, %s not called", cls, method);
        return false;
    }
    id = env->GetStaticMethodID(localType, method, signature);
    if (lookupFailed(env, id)) {
        env->DeleteLocalRef(localType);
        localType = nullptr;
        Log::print("host: static method %s%s not found in %s", method, signature, cls);
        return false;
    }
    type = localType;
    return true;
}

// Fills values[i] from args[i]; values must already be as long as args. The jvalue member follows
// the argument's own kind, not the signature, so the caller must pass kinds that match it. On
// false, strings holds those made so far, for the caller to delete.
bool JniHostAccess::makeValues(JNIEnv* env, const std::vector<HostArg>& args,
                               std::vector<jvalue>& values, std::vector<jobject>& strings) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const HostArg& arg = args[i];
        switch (arg.kind()) {
        case HostArg::Kind::String: {
            const std::u16string text = toUtf16(arg.text());
            jstring made = env->NewString(reinterpret_cast<const jchar*>(text.data()),
                                          static_cast<jsize>(text.size()));
            if (env->ExceptionCheck() || made == nullptr) {
                env->ExceptionClear();
                return false;
            }
            strings.push_back(made);
            values[i].l = made;
            break;
        }
        case HostArg::Kind::Int:
            values[i].i = arg.integer();
            break;
        case HostArg::Kind::Bool:
            values[i].z = arg.boolean() ? JNI_TRUE : JNI_FALSE;
            break;
        case HostArg::Kind::Float:
            values[i].f = arg.real();
            break;
        }
    }
    return true;
}

// The signature is part of the key because overloads share a name: class a/B, method run and
// signature ()V give a/B.run()V.
std::string JniHostAccess::keyOf(const char* cls, const char* method, const char* signature) {
    std::string key = cls;
    key += '.';
    key += method;
    key += signature;
    return key;
}

bool JniHostAccess::cached(const char* cls, const char* method, const char* signature,
                           Cached& found) const {
    const std::lock_guard lock(m_cacheMutex);
    if (m_methods.empty())
        return false;
    const auto hit = m_methods.find(keyOf(cls, method, signature));
    if (hit == m_methods.end())
        return false;
    found = hit->second;
    return true;
}

// Best called on a thread that came from Java: on one attached from native code, FindClass uses
// the system class loader, which on Android does not know the app's own classes. Once cached, the
// methods can be called from other threads as well.
void JniHostAccess::cacheMethods(JNIEnv* env, const std::vector<Method>& methods) {
    if (env->ExceptionCheck()) {
        Log::print("host: dropped a pending exception before the look-ups: %s",
                   takeException(env).c_str());
    }
    const std::lock_guard lock(m_cacheMutex);
    for (const Method& method : methods) {
        // One lookup serves all listed methods of a class. A failed one stays as null and is not
        // tried again until clearCache().
        auto [entry, isNew] = m_classes.try_emplace(method.cls, nullptr);
        if (isNew) {
            jclass local = env->FindClass(method.cls.c_str());
            if (lookupFailed(env, local)) {
                Log::print("host: class %s not found; its methods are not called",
                           method.cls.c_str());
            } else {
                // FindClass gives a local reference, bound to this thread and native call; the
                // global one serves other threads and keeps the method IDs valid.
                entry->second = static_cast<jclass>(env->NewGlobalRef(local));
                env->DeleteLocalRef(local);
            }
        }
        Cached cached{entry->second, nullptr};
        if (cached.cls != nullptr) {
            cached.id =
                env->GetStaticMethodID(cached.cls, method.name.c_str(), method.signature.c_str());
            if (lookupFailed(env, cached.id))
                cached.id = nullptr;
        }
        // Stored even when the class or the ID is null, so that findStatic() knows the miss; a
        // method listed again overwrites its entry.
        m_methods[keyOf(method.cls.c_str(), method.name.c_str(), method.signature.c_str())] =
            cached;
    }
}

// The method entries hold copies of the class references deleted here, so both maps are emptied
// under one lock. No invokeStatic() may be under way, as it uses its copy outside the lock.
void JniHostAccess::clearCache(JNIEnv* env) {
    const std::lock_guard lock(m_cacheMutex);
    for (auto& [name, cls] : m_classes) {
        if (cls != nullptr)
            env->DeleteGlobalRef(cls);
    }
    m_classes.clear();
    m_methods.clear();
}

std::size_t JniHostAccess::cachedMethodCount() const {
    const std::lock_guard lock(m_cacheMutex);
    return m_methods.size();
}

} // namespace engine
