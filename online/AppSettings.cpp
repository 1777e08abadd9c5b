#include "online/AppSettings.hpp"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/HttpClient.hpp"
#include "engine/Log.hpp"

namespace {

// The name the password alone is masked under in the log.
constexpr const char* kServicePasswordSecret = "service_credential.password";

// Stand-ins of the shapes the outside services expect (lengths and digit
// forms), so that code passing them on behaves as with real ones. No service
// address (login disabled) and no credential.
const std::map<std::string, std::string>& builtInDefaults() {
    static const std::map<std::string, std::string> defaults = {
        {AppSettings::kServiceBaseUrl, ""},
        {AppSettings::kServiceCredential, ""},
        {AppSettings::kGameFeatSiteId, "0000"},
        {AppSettings::kLeaderboardId, "CgkI00000000000000"},
        {AppSettings::kLeaderboardKey, std::string(40, '0')},
        {AppSettings::kPlayHavenPlacement1, std::string(32, '0')},
        {AppSettings::kPlayHavenPlacement2, std::string(32, '0')},
        {AppSettings::kShareLink, "http://example.invalid/tellumbo"},
        {AppSettings::kAidMediaCode, "tellumbo.media"},
        {AppSettings::kAppExTradeNumber, "0"},
        {AppSettings::kAppExTradeKey, std::string(32, '0')},
        {AppSettings::kAppExTradeShowParam, "0"},
        {AppSettings::kAdstirMediaId, "MEDIA-00000000"},
        {AppSettings::kAdstirFrameNo, "0"},
        {AppSettings::kSmartMadAppId, std::string(16, '0')},
        {AppSettings::kSmartMadSlotId, "00000000"},
        {AppSettings::kAdlantisPublisherId, "MDAwMDAwMD%3D"},
        {AppSettings::kAdfurikunAppId1, std::string(24, '0')},
        {AppSettings::kAdfurikunAppId2, std::string(24, '0')},
        {AppSettings::kCertificateAuthorities, ""},
    };
    return defaults;
}

// "share_link" becomes "TELLUMBO_SHARE_LINK". The inner cast matters because toupper is undefined
// for a negative char.
std::string environmentName(const std::string& key) {
    std::string name = "TELLUMBO_";
    for (const char c : key) {
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

// 12 becomes "12"; 1.5, true, null, lists and nested objects give nullopt, on which loadFile
// rejects the file.
std::optional<std::string> textOfValue(const nlohmann::json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_integer()) {
        return value.dump();
    }
    return std::nullopt;
}

} // namespace

AppSettings::AppSettings() {
    resetToDefaults();
}

// The log masks the credential wherever it turns up, e.g. in a reply that
// echoes the request's Authorization header; and its password on its own,
// which a service may echo without the user name.
void AppSettings::publishCredential() const {
    const std::string credential = get(kServiceCredential);
    const std::size_t colon = credential.find(':');
    engine::Log::setSecret(kServiceCredential, credential);
    engine::Log::setSecret(kServicePasswordSecret,
                           colon == std::string::npos ? "" : credential.substr(colon + 1));
}

// What the engine keeps of the settings for itself.
void AppSettings::publish() const {
    publishCredential();
    engine::HttpClient::setCertificateAuthorities(get(kCertificateAuthorities));
}

bool AppSettings::isKey(const std::string& key) {
    return builtInDefaults().count(key) > 0;
}

AppSettings& AppSettings::instance() {
    static AppSettings settings;
    return settings;
}

void AppSettings::resetToDefaults() {
    m_values = builtInDefaults();
    publish();
}

bool AppSettings::loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        engine::Log::print("settings: cannot read %s", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json root = nlohmann::json::parse(text.str(), nullptr, false);
    if (!root.is_object()) {
        engine::Log::print("settings: %s is not a JSON object", path.c_str());
        return false;
    }
    // Checked whole before anything is applied, so a bad file changes nothing.
    std::map<std::string, std::string> read;
    for (const auto& [key, value] : root.items()) {
        const std::optional<std::string> textValue = textOfValue(value);
        if (!textValue) {
            engine::Log::print("settings: %s: \"%s\" is neither a text nor a whole number",
                               path.c_str(), key.c_str());
            return false;
        }
        if (builtInDefaults().count(key) == 0) {
            engine::Log::print("settings: %s: unknown key \"%s\" ignored", path.c_str(),
                               key.c_str());
            continue;
        }
        read[key] = *textValue;
    }
    for (auto& [key, value] : read) {
        m_values[key] = std::move(value);
    }
    publish();
    return true;
}

void AppSettings::loadEnvironment() {
    for (const auto& entry : builtInDefaults()) {
        if (const char* value = std::getenv(environmentName(entry.first).c_str())) {
            m_values[entry.first] = value;
        }
    }
    publish();
}

// The reference points into the map, so a later change to the same key shows through it; copy the
// text to keep it. An unknown key gives empty text.
const std::string& AppSettings::get(const std::string& key) const {
    static const std::string empty;
    const auto found = m_values.find(key);
    if (found != m_values.end()) {
        return found->second;
    }
    const auto fallback = builtInDefaults().find(key);
    return fallback != builtInDefaults().end() ? fallback->second : empty;
}

int AppSettings::getInt(const std::string& key) const {
    const std::string& text = get(key);
    // strtol sets errno on overflow but does not clear it, so a leftover ERANGE would reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // "12abc" gives 12. Where long has 64 bits, 3000000000 gets through strtol and only the
    // INT_MAX test stops it.
    if (end == text.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        engine::Log::print("settings: \"%s\" is not a whole number; 0 used", key.c_str());
        return 0;
    }
    return static_cast<int>(value);
}

void AppSettings::set(const std::string& key, const std::string& value) {
    m_values[key] = value;
    publish();
}
