#pragma once

#include <string>
#include <vector>

#include <curl/curl.h>

namespace engine {

// libcurl, loaded when the first request needs it rather than with the
// program: a run that never reaches the network never maps it (nor the TLS,
// Kerberos and LDAP libraries it brings along). The functions the HTTP client
// calls are looked up once per library name and kept for the life of the
// process; curl_global_init runs right after the load, on whichever thread
// loads first.
class CurlLibrary {
public:
    // The desktop's name, then the one a phone's package gives it (libraries
    // bundled with an app carry no version).
    static std::vector<std::string> defaultNames() { return {"libcurl.so.4", "libcurl.so"}; }

    // The loaded library, or null when `name` cannot be loaded or lacks one
    // of the functions (the reason in `error`). Safe from any thread.
    static const CurlLibrary* load(const std::string& name, std::string& error);
    // The first of `names` that loads; null when none does, every reason in
    // `error`.
    static const CurlLibrary* loadFirst(const std::vector<std::string>& names, std::string& error);

    CURLcode (*globalInit)(long flags) = nullptr;
    CURL* (*easyInit)() = nullptr;
    void (*easyCleanup)(CURL* easy) = nullptr;
    CURLcode (*easySetopt)(CURL* easy, CURLoption option, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL* easy, CURLINFO info, ...) = nullptr;
    const char* (*easyStrerror)(CURLcode code) = nullptr;
    curl_slist* (*slistAppend)(curl_slist* list, const char* text) = nullptr;
    void (*slistFreeAll)(curl_slist* list) = nullptr;
    CURLM* (*multiInit)() = nullptr;
    CURLMcode (*multiCleanup)(CURLM* multi) = nullptr;
    CURLMcode (*multiAddHandle)(CURLM* multi, CURL* easy) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM* multi, CURL* easy) = nullptr;
    CURLMcode (*multiPerform)(CURLM* multi, int* running) = nullptr;
    CURLMcode (*multiPoll)(CURLM* multi, curl_waitfd extra[], unsigned count, int timeoutMs,
                           int* ready) = nullptr;
    CURLMcode (*multiWakeup)(CURLM* multi) = nullptr;
    CURLMsg* (*multiInfoRead)(CURLM* multi, int* left) = nullptr;
};

} // namespace engine
