/*
 * Opens libcurl at run time and fills a table of function pointers from it. loadFirst tries names
 * in order through load, which opens the library, binds its functions with bindAll and runs the
 * global initialisation; only a table that got through all three is handed out. Outcomes, failures
 * included, stay in a map by name behind one mutex, so each name is attempted once.
 */
#include "engine/CurlLibrary.hpp"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace engine {

namespace {

// The pointer type is deduced from the table member passed in, so the cast follows the header's
// declaration; dlsym itself checks no types.
template <class Function> bool bind(void* library, const char* symbol, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, symbol));
    return function != nullptr;
}

bool bindAll(void* library, CurlLibrary& curl, std::string& missing) {
    // Keeps the first missing name only, while the rest are still looked up. `missing` must arrive
    // empty, since empty at the end means success.
    const auto need = [&](const char* symbol, auto& function) {
        if (!bind(library, symbol, function) && missing.empty())
            missing = symbol;
    };
    need("curl_global_init", curl.globalInit);
    need("curl_easy_init", curl.easyInit);
    need("curl_easy_cleanup", curl.easyCleanup);
    need("curl_easy_setopt", curl.easySetopt);
    need("curl_easy_getinfo", curl.easyGetinfo);
    need("curl_easy_strerror", curl.easyStrerror);
    need("curl_slist_append", curl.slistAppend);
    need("curl_slist_free_all", curl.slistFreeAll);
    need("curl_multi_init", curl.multiInit);
    need("curl_multi_cleanup", curl.multiCleanup);
    need("curl_multi_add_handle", curl.multiAddHandle);
    need("curl_multi_remove_handle", curl.multiRemoveHandle);
    need("curl_multi_perform", curl.multiPerform);
    need("curl_multi_poll", curl.multiPoll);
    need("curl_multi_wakeup", curl.multiWakeup);
    need("curl_multi_info_read", curl.multiInfoRead);
    return missing.empty();
}

struct Loaded {
    std::unique_ptr<CurlLibrary> library; // null: it failed
    std::string error;
};

} // namespace

const CurlLibrary* CurlLibrary::load(const std::string& name, std::string& error) {
    static std::mutex mutex;
    static std::map<std::string, Loaded> loaded;
    // Held through opening and initialisation, so a second thread waits and then finds a finished
    // entry.
    const std::lock_guard lock(mutex);
    if (const auto found = loaded.find(name); found != loaded.end()) {
        // A name that failed before gives its first reason again, without another attempt.
        error = found->second.error;
        return found->second.library.get();
    }
    // Entered before the attempt, so that each early return below leaves a null library and its
    // reason behind.
    Loaded& entry = loaded[name];
    // Never closed: libcurl keeps process-wide state once initialised.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        entry.error = why != nullptr ? why : "cannot be loaded";
        error = entry.error;
        return nullptr;
    }
    auto curl = std::make_unique<CurlLibrary>();
    std::string missing;
    if (!bindAll(handle, *curl, missing)) {
        entry.error = name + " has no " + missing;
        error = entry.error;
        return nullptr;
    }
    // Must succeed before the table is stored, as callers go straight on to the other functions.
    if (const CURLcode code = curl->globalInit(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        entry.error = name + ": curl_global_init failed (" + std::to_string(code) + ")";
        error = entry.error;
        return nullptr;
    }
    entry.library = std::move(curl);
    return entry.library.get();
}

const CurlLibrary* CurlLibrary::loadFirst(const std::vector<std::string>& names,
                                          std::string& error) {
    std::string reasons;
    for (const std::string& name : names) {
        std::string why;
        if (const CurlLibrary* library = load(name, why)) {
            return library;
        }
        // Two names failing with "x" and "y" give "x; y".
        reasons += (reasons.empty() ? "" : "; ") + why;
    }
    error = reasons.empty() ? "no library name" : reasons;
    return nullptr;
}

} // namespace engine
