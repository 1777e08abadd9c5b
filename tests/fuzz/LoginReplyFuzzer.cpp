// The login reply as the service sends it, through the login's reading of it
// to the ad manager it configures. The credential is set, so every line the
// reply causes is masked; one that still carries the credential, in the log
// or the trace, is a fault.
//
// Ad images the reply names are requested from the HTTP client. No such
// request may leave the machine: every transfer goes to a proxy address on
// the loopback that nothing serves, and the client is shut down (cancelling
// what is left) after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/FileUtils.hpp"
#include "engine/HttpClient.hpp"
#include "engine/HttpResponse.hpp"
#include "engine/Log.hpp"
#include "engine/PluginManager.hpp"
#include "engine/Trace.hpp"
#include "online/AdNetworks.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/AppSettings.hpp"
#include "online/ApplicationLogin.hpp"
#include "tests/fuzz/FuzzSupport.hpp"

namespace {

constexpr const char* kCredential = "fuzz-user:fuzz-S3cret";
constexpr const char* kCredentialBase64 = "ZnV6ei11c2VyOmZ1enotUzNjcmV0";

void checkMasked(const std::string& line) {
    if (line.find(kCredential) != std::string::npos ||
        line.find(kCredentialBase64) != std::string::npos) {
        fuzzsupport::broken("the credential reached the log or the trace");
    }
}

void keepRequestsOnTheLoopback() {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        setenv(name, "http://127.0.0.1:9", 1);
    }
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The store is kept from input to input: the reply only sets values of
    // the game's own keys, so it stays small, and no download ever completes
    // to make one input's state matter to the next.
    static const bool ready = [] {
        keepRequestsOnTheLoopback();
        engine::Log::setSink(checkMasked);
        engine::Trace::setSink(checkMasked);
        AppSettings::instance().set(AppSettings::kServiceCredential, kCredential);
        engine::FileUtils::getInstance()->setWritablePath(fuzzsupport::ScratchDir::path() +
                                                          "/data");
        return true;
    }();
    (void)ready;
    // The reply configures banners through the plug-ins the runner has.
    AdNetworks::registerStandIns();
    {
        AdvertisementManager manager;
        ApplicationLogin login;
        login.init(&manager);
        engine::HttpResponse response;
        response.status = 200;
        response.succeeded = true;
        response.body = fuzzsupport::textOf(data, size);
        login.onHttpRequestCompleted(response);
    }
    engine::HttpClient::destroyInstance();
    engine::PluginManager::destroyInstance();
    return 0;
}
