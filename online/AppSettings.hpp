#pragma once

#include <map>
#include <string>

// The application's settings: the maker's service (base address and Basic
// credential) and the identifiers of the outside services. Built-in defaults
// are harmless stand-ins (no service, no real credential); a settings file
// (a JSON object of text values, --settings) and then the environment
// (TELLUMBO_<KEY in upper case>, e.g. TELLUMBO_SERVICE_CREDENTIAL) override
// them. The credential is never logged or traced: the log masks it.
class AppSettings {
public:
    // Keys.
    // "http://host:port", perhaps with a path that the service's paths go
    // under; empty: no service.
    static constexpr const char* kServiceBaseUrl = "service_base_url";
    static constexpr const char* kServiceCredential = "service_credential"; // "user:password"
    static constexpr const char* kGameFeatSiteId = "gamefeat_site_id";
    static constexpr const char* kLeaderboardId = "leaderboard_id";
    static constexpr const char* kLeaderboardKey = "leaderboard_key";
    static constexpr const char* kPlayHavenPlacement1 = "playhaven_placement_1";
    static constexpr const char* kPlayHavenPlacement2 = "playhaven_placement_2";
    static constexpr const char* kShareLink = "share_link";
    static constexpr const char* kAidMediaCode = "aid_media_code";
    static constexpr const char* kAppExTradeNumber = "appextrade_number";
    static constexpr const char* kAppExTradeKey = "appextrade_key";
    static constexpr const char* kAppExTradeShowParam = "appextrade_show_param";
    static constexpr const char* kAdstirMediaId = "adstir_media_id";
    static constexpr const char* kAdstirFrameNo = "adstir_frame_no";
    static constexpr const char* kSmartMadAppId = "smartmad_app_id";
    static constexpr const char* kSmartMadSlotId = "smartmad_slot_id";
    static constexpr const char* kAdlantisPublisherId = "adlantis_publisher_id";
    static constexpr const char* kAdfurikunAppId1 = "adfurikun_app_id_1";
    static constexpr const char* kAdfurikunAppId2 = "adfurikun_app_id_2";
    // The certificates https is verified against: a PEM file or a folder of
    // hashed ones; empty: libcurl's own store (a phone's shell gives its
    // system's folder).
    static constexpr const char* kCertificateAuthorities = "ca_certificates";

    // Not a setting but the game's name as the engine knows it
    // (engine::Application::setName): the data directory and the store file
    // are named after it. Whoever launches the game gives it to the engine
    // before anything computes a path.
    static constexpr const char* kApplicationName = "tellumbo";

    static AppSettings& instance();
    // Whether `key` is one of the keys above.
    [[nodiscard]] static bool isKey(const std::string& key);

    // Reads a JSON object of text (or number) values; false (logged, nothing
    // changed) for a missing or malformed file.
    bool loadFile(const std::string& path);
    // Applies TELLUMBO_<KEY> variables for every known key.
    void loadEnvironment();
    // The value, or the built-in default.
    [[nodiscard]] const std::string& get(const std::string& key) const;
    [[nodiscard]] int getInt(const std::string& key) const;
    void set(const std::string& key, const std::string& value);
    // Back to the built-in defaults (tests).
    void resetToDefaults();

private:
    AppSettings();
    void publishCredential() const;
    void publish() const;
    std::map<std::string, std::string> m_values;
};
