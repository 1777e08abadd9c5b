#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace engine {
class HttpResponse;
}
class AdvertisementManager;

// Reports the device to the maker's service and applies the advertising
// arrangement of the first reply. Public surface used by the shell.
//
// One request at a time: a login while one is in flight does nothing. Only
// the first reply that arrives whole and reads as a JSON object configures
// anything; later ones are only logged. The service's address and the Basic
// credential are settings (AppSettings); the credential goes into the
// Authorization header only, never into the address, the log or the trace.
//
// Lifetime: owned by Game. A request may complete after this object is
// gone; its completion then does nothing.
class ApplicationLogin {
public:
    static constexpr const char* kPath = "/trivo/post/post_android.php";
    static constexpr const char* kTag = "TRIVO";
    // A reply body longer than this is logged cut to it.
    static constexpr std::size_t kLoggedBodyBytes = 4096;

    ApplicationLogin();
    virtual ~ApplicationLogin();
    ApplicationLogin(const ApplicationLogin&) = delete;
    ApplicationLogin& operator=(const ApplicationLogin&) = delete;

    void init(AdvertisementManager* manager);
    // Sends a login request unless one is in flight.
    void login();

    // Completion of the login request (main thread).
    void onHttpRequestCompleted(const engine::HttpResponse& response);
    // Apply one candidate entry; true when accepted.
    bool getHouseAds(const nlohmann::json& entry);
    bool getDialogAds(const nlohmann::json& entry);

    [[nodiscard]] bool isRequestInFlight() const { return requestInFlight; }
    [[nodiscard]] bool isReplyProcessed() const { return replyProcessed; }

    // The form body for the given device texts; values are percent-encoded
    // so that no device text can add or change a parameter.
    [[nodiscard]] static std::string formBody(const std::string& packageName,
                                              const std::string& packageVersion,
                                              const std::string& osVersion, const std::string& lang,
                                              const std::string& model, int deviceId);

private:
    using AliveToken = std::shared_ptr<ApplicationLogin*>;

    static void logBody(const std::string& body);
    void applyReply(const nlohmann::json& reply);
    void applyHouseAds(const nlohmann::json& reply);
    void applyIconAds(const nlohmann::json& reply);
    void applyDialogAds(const nlohmann::json& reply);
    void applyBannerNetworks(const nlohmann::json& reply);

    AdvertisementManager* adManager = nullptr;
    bool requestInFlight = false;
    bool replyProcessed = false;

    AliveToken m_alive;
};
