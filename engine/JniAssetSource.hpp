#pragma once

#include <jni.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/AssetSource.hpp"

namespace engine {

class JniHostAccess;

// Resources from the host's package, as a phone's asset manager reads them:
// the host's object answers `boolean has(String name)` and `byte[]
// read(String name)` (null when it has no such asset), so that an asset
// costs one call into the host. Package contents do not change while the
// game runs, so each name is asked about once. Works from any thread: the
// object and its methods are looked up when the source is made and held as
// a global reference for the life of the process, as the host holds the
// package.
class JniAssetSource : public AssetSource {
public:
    // Null, with a log line, when `assets` is null or lacks either method.
    static std::unique_ptr<JniAssetSource> create(JNIEnv* env, jobject assets,
                                                  const JniHostAccess& access);

    [[nodiscard]] std::string find(const std::string& name) const override;
    [[nodiscard]] std::optional<std::vector<unsigned char>>
    read(const std::string& found) const override;

    JniAssetSource(const JniHostAccess& access, jobject assets, jmethodID has, jmethodID read)
        : m_access(access), m_assets(assets), m_has(has), m_read(read) {}

private:
    [[nodiscard]] bool askHas(const std::string& name) const;

    const JniHostAccess& m_access;
    jobject m_assets; // a global reference
    jmethodID m_has;
    jmethodID m_read;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, bool> m_known;
};

} // namespace engine
