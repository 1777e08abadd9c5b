/*
 * Finds and reads assets by calling has and read on a Java object. create() resolves both methods
 * once and holds on to the object; after that find() turns a name into itself or an empty string,
 * and read() takes that name and copies the byte array out. Answers of has are kept in a map under
 * a mutex, while read() goes to the host on every call. A throw from the host is logged, cleared
 * and given back as a negative answer.
 */
#include "engine/JniAssetSource.hpp"

#include "engine/JniHostAccess.hpp"
#include "engine/Log.hpp"

namespace engine {

std::unique_ptr<JniAssetSource> JniAssetSource::create(JNIEnv* env, jobject assets,
                                                       const JniHostAccess& access) {
    if (assets == nullptr) {
        Log::print("assets: the host gave no asset reader");
        return nullptr;
    }
    jclass type = env->GetObjectClass(assets);
    jmethodID has = JniHostAccess::instanceMethod(env, type, "has", "(Ljava/lang/String;)Z");
    jmethodID read = JniHostAccess::instanceMethod(env, type, "read", "(Ljava/lang/String;)[B");
    env->DeleteLocalRef(type);
    if (has == nullptr || read == nullptr) {
        Log::print("assets: the host's reader lacks has(String) or read(String)");
        return nullptr;
    }
    // The reference passed in may last only for the current native call. The global one also keeps
    // the object's class loaded, which keeps the two method IDs valid.
    jobject held = env->NewGlobalRef(assets);
    return std::make_unique<JniAssetSource>(access, held, has, read);
}

bool JniAssetSource::askHas(const std::string& name) const {
    JNIEnv* env = m_access.environment();
    if (env == nullptr)
        return false;
    jstring text = JniHostAccess::newString(env, name);
    if (text == nullptr)
        return false;
    const bool has = env->CallBooleanMethod(m_assets, m_has, text) != JNI_FALSE;
    env->DeleteLocalRef(text);
    if (env->ExceptionCheck()) {
        Log::print("assets: has(%s) threw %s", name.c_str(),
                   JniHostAccess::takePendingException(env).c_str());
        return false;
    }
    return has;
}

std::string JniAssetSource::find(const std::string& name) const {
    {
        const std::lock_guard lock(m_mutex);
        if (const auto known = m_known.find(name); known != m_known.end())
            return known->second ? name : std::string();
    }
    // Asked outside the lock: the host may take its time, and may log.
    const bool has = askHas(name);
    const std::lock_guard lock(m_mutex);
    // When two threads asked about the same name at once, emplace keeps the answer stored first
    // and drops the second.
    m_known.emplace(name, has);
    return has ? name : std::string();
}

std::optional<std::vector<unsigned char>> JniAssetSource::read(const std::string& found) const {
    JNIEnv* env = m_access.environment();
    if (env == nullptr)
        return std::nullopt;
    jstring text = JniHostAccess::newString(env, found);
    if (text == nullptr)
        return std::nullopt;
    auto bytes = static_cast<jbyteArray>(env->CallObjectMethod(m_assets, m_read, text));
    env->DeleteLocalRef(text);
    if (env->ExceptionCheck()) {
        Log::print("assets: read(%s) threw %s", found.c_str(),
                   JniHostAccess::takePendingException(env).c_str());
        return std::nullopt;
    }
    if (bytes == nullptr)
        return std::nullopt;
    const jsize length = env->GetArrayLength(bytes);
    std::vector<unsigned char> data(static_cast<std::size_t>(length));
    // An empty asset skips the copy and returns an empty vector, which differs from the nullopt of
    // a missing one.
    if (length > 0)
        env->GetByteArrayRegion(bytes, 0, length, reinterpret_cast<jbyte*>(data.data()));
    env->DeleteLocalRef(bytes);
    return data;
}

} // namespace engine
