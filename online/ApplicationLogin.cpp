#include "online/ApplicationLogin.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Application.hpp"
#include "engine/HttpClient.hpp"
#include "engine/HttpResponse.hpp"
#include "engine/JsonReader.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Log.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/AppSettings.hpp"
#include "online/CommonFunction.hpp"

namespace {

using nlohmann::json;

// Written by applyReply and read by login; both must use the same key or the id is never sent
// back.
constexpr const char* kDeviceIdKey = "device_id";
// Icon members are numbered from 1, so IMG1_URL to IMG10_URL are read and higher numbers are
// ignored.
constexpr int kIconAdsMembers = 10;

// Standard Base64 with padding, used for the Basic authorization header. Three bytes form a 24-bit
// number that is cut into four 6-bit alphabet indices: "a:b" is 61 3A 62 in hex, giving 24, 19,
// 41, 34 and so "YTpi". Empty input gives empty text.
std::string base64(const std::string& bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Without the unsigned char casts a byte above 7F would be sign-extended and its high bits
        // would spoil the neighbouring ones.
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    // One byte left over gives two characters and two pads: "a" becomes "YQ==". Two bytes give
    // three and one: "a:" becomes "YTo=". When the length is a multiple of three, neither branch
    // runs.
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// Letters, digits and "-._~" stay; every other byte becomes %XX.
std::string percentEncoded(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The unsigned value is needed by isalnum, which is undefined for negative arguments, and
        // by the shift below, which would otherwise index hex out of range. A space (20 in hex)
        // becomes "%20".
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

// The service address the settings give, or nullopt (logged) when there is
// none or it is not one the login may use. The address is not logged: a
// mistaken one may hold a user part.
//
// The address is a base: a path in it is kept, and the service's paths go
// under it. A query or a fragment would end up before the service's path,
// so such an address is refused rather than guessed at.
std::optional<std::string> serviceAddress() {
    std::string base = AppSettings::instance().get(AppSettings::kServiceBaseUrl);
    if (base.empty()) {
        engine::Log::print("TRIVO login: no service address set; nothing sent");
        return std::nullopt;
    }
    const auto schemeEnd = base.find("://");
    const std::string scheme = schemeEnd == std::string::npos ? "" : base.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https") {
        engine::Log::print("TRIVO login: service address is not http or https; nothing sent");
        return std::nullopt;
    }
    if (base.find('?') != std::string::npos) {
        engine::Log::print("TRIVO login: service address carries a query; nothing sent");
        return std::nullopt;
    }
    if (base.find('#') != std::string::npos) {
        engine::Log::print("TRIVO login: service address carries a fragment; nothing sent");
        return std::nullopt;
    }
    const std::size_t hostStart = schemeEnd + 3;
    const std::size_t hostEnd = base.find('/', hostStart);
    // Only the part before the first slash is searched for '@', so one inside the path does not
    // cause a refusal.
    const std::string authority = base.substr(
        hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    if (authority.find('@') != std::string::npos) {
        // The credential travels in the header only, never in an address.
        engine::Log::print("TRIVO login: service address carries a user part; nothing sent");
        return std::nullopt;
    }
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + ApplicationLogin::kPath;
}

// Saturates instead of wrapping: 3000000000 becomes INT_MAX, where a plain cast would give a
// different number.
int clampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// A JSON number gives its whole part; a text gives its leading decimal
// number as atoi reads it (0 without one, saturating instead of overflowing).
std::optional<int> numberMember(const json& entry, const char* name) {
    const auto found = entry.find(name);
    if (found == entry.end()) {
        return std::nullopt;
    }
    // This test must come before is_number_integer, which is also true for unsigned values: read
    // as long long, 9223372036854775808 would turn negative. Here it is cut to LLONG_MAX and then
    // to INT_MAX.
    if (found->is_number_unsigned()) {
        return clampToInt(static_cast<long long>(
            std::min<std::uint64_t>(found->get<std::uint64_t>(), LLONG_MAX)));
    }
    if (found->is_number_integer()) {
        return clampToInt(found->get<long long>());
    }
    if (found->is_number_float()) {
        // Fractions are dropped towards zero, so 2.9 gives 2 and -2.9 gives -2. The limits are
        // compared before the cast because converting an out-of-range double to int is undefined.
        const double value = std::trunc(found->get<double>());
        return value >= INT_MAX ? INT_MAX : value <= INT_MIN ? INT_MIN : static_cast<int>(value);
    }
    // "30" gives 30, "12abc" gives 12 and "abc" gives 0, so a text member always counts as
    // present. Booleans, null, lists and objects fall through to nullopt, which callers treat as
    // missing.
    if (found->is_string()) {
        const std::string& text = found->get_ref<const std::string&>();
        return clampToInt(std::strtoll(text.c_str(), nullptr, 10));
    }
    return std::nullopt;
}

// A text the ads take (a link, an address, a dialog's words) is short; one
// longer than this is no ad's, and copying, storing and logging it would
// cost the frame that takes the reply. It counts as of the wrong type.
constexpr std::size_t kMaxTextBytes = 64 * 1024;

std::optional<std::string> textMember(const json& entry, const char* name) {
    const auto found = entry.find(name);
    if (found != entry.end() && found->is_string() &&
        found->get_ref<const std::string&>().size() > kMaxTextBytes) {
        engine::Log::print("TRIVO: \"%s\" of %zu bytes is longer than any ad's %zu; ignored", name,
                           found->get_ref<const std::string&>().size(), kMaxTextBytes);
        return std::nullopt;
    }
    return engine::JsonReader::getString(entry, name);
}

void logSkipped(const char* entryName, const char* member) {
    engine::Log::print("TRIVO: %s skipped: \"%s\" missing or of the wrong type", entryName, member);
}

// A present member that is not an object is skipped with a log line.
const json* entryObject(const json& reply, const char* name) {
    const json* entry = engine::JsonReader::getObject(reply, name);
    if (entry == nullptr && engine::JsonReader::hasMember(reply, name)) {
        engine::Log::print("TRIVO: %s is not an object; skipped", name);
    }
    return entry;
}

// The banner networks of "AD", in the order they are applied.
struct BannerNetwork {
    const char* name;
    std::vector<const char*> texts;
    void (*apply)(AdvertisementManager& manager, const std::vector<std::string>& texts, int ratio);
};

// The array size is part of the type, so adding a network means raising the 7 here and on the
// static below.
const std::array<BannerNetwork, 7>& bannerNetworks() {
    static const std::array<BannerNetwork, 7> networks = {{
        {"ADMEDIATION",
         {"KEY"},
         [](AdvertisementManager& m, const std::vector<std::string>& t, int r) {
             m.setAdmediation(t[0].c_str(), r);
         }},
        {"ADMOB",
         {"PUBLISHERID"},
         [](AdvertisementManager& m, const std::vector<std::string>& t, int r) {
             m.setAdmob(t[0].c_str(), r);
         }},
        {"APPBANK",
         {"APIKEY", "SPOTID"},
         [](AdvertisementManager& m, const std::vector<std::string>& t, int r) {
             m.setAppBank(t[0].c_str(), t[1].c_str(), r);
         }},
        {"NEND",
         {"APIKEY", "SPOTID"},
         [](AdvertisementManager& m, const std::vector<std::string>& t, int r) {
             m.setNend(t[0].c_str(), t[1].c_str(), r);
         }},
        {"IMOBILE",
         {"PUBLISHERID", "MEDIAID", "SPOTID"},
         [](AdvertisementManager& m, const std::vector<std::string>& t, int r) {
             m.setImobile(t[0].c_str(), t[1].c_str(), t[2].c_str(), r);
         }},
        {"WINGIT",
         {"ID"},
         [](AdvertisementManager& m, const std::vector<std::string>& t, int r) {
             m.setWingit(t[0].c_str(), r);
         }},
        {"AMOAD",
         {"SID"},
         [](AdvertisementManager& m, const std::vector<std::string>& t, int r) {
             m.setAmoad(t[0].c_str(), r);
         }},
    }};
    return networks;
}

// Refused silently when the scheme is absent or its application installed,
// as the service intends; a malformed entry is refused with a log line.
bool candidateAllowed(const json& entry, const char* kind) {
    if (!engine::JsonReader::hasMember(entry, "URL_SCHEME")) {
        return false;
    }
    const std::optional<std::string> scheme = textMember(entry, "URL_SCHEME");
    if (!scheme) {
        logSkipped(kind, "URL_SCHEME");
        return false;
    }
    return !CommonFunction::getInstance()->isAppInstalled(scheme->c_str());
}

} // namespace

// m_alive owns a small cell holding this object's address. Request callbacks keep only a weak
// reference to it, so once the object and its cell are gone, a late reply finds nothing to lock
// and is dropped.
ApplicationLogin::ApplicationLogin() : m_alive(std::make_shared<ApplicationLogin*>(this)) {}

ApplicationLogin::~ApplicationLogin() = default;

// The manager is kept as a plain pointer and not deleted here, so it must outlive any reply that
// may still be applied. With null, the ad sections are skipped but the device id is still stored.
// Clearing replyProcessed lets the next good reply configure again.
void ApplicationLogin::init(AdvertisementManager* manager) {
    adManager = manager;
    requestInFlight = false;
    replyProcessed = false;
}

// Each text is encoded separately, so an '&' or '=' inside a model name cannot split the form. The
// id is added only when positive: 42 appends "&id=42", while 0, the value login reads when nothing
// is stored, leaves the member out.
std::string ApplicationLogin::formBody(const std::string& packageName,
                                       const std::string& packageVersion,
                                       const std::string& osVersion, const std::string& lang,
                                       const std::string& model, int deviceId) {
    std::string body = "pn=" + percentEncoded(packageName) +
                       "&pv=" + percentEncoded(packageVersion) +
                       "&ov=" + percentEncoded(osVersion) + "&lang=" + percentEncoded(lang) +
                       "&model=" + percentEncoded(model) + "&json=1";
    if (deviceId > 0) {
        body += "&id=" + std::to_string(deviceId);
    }
    return body;
}

void ApplicationLogin::login() {
    if (requestInFlight) {
        return;
    }
    std::optional<std::string> address = serviceAddress();
    if (!address) {
        return;
    }
    requestInFlight = true;

    engine::HttpRequest request;
    request.type = engine::HttpRequest::Type::Post;
    request.url = std::move(*address);
    request.tag = kTag;
    request.expectsJson = true;
    request.headers = {"Authorization: Basic " +
                       base64(AppSettings::instance().get(AppSettings::kServiceCredential))};
    request.callback = [alive = std::weak_ptr(m_alive)](const engine::HttpResponse& response) {
        if (const auto self = alive.lock()) {
            (*self)->onHttpRequestCompleted(response);
        }
    };

    const int deviceId = engine::KeyValueStore::getInstance()->getIntegerForKey(kDeviceIdKey, 0);
    auto* host = CommonFunction::getInstance();
    const std::string packageName = host->getPackageName();
    const std::string packageVersion = host->getPackageVersion();
    const std::string osVersion = host->getOSVersion();
    const std::string model = host->getModelName();
    const std::string lang = engine::Application::isJapanese() ? "ja" : "en";
    request.body = formBody(packageName, packageVersion, osVersion, lang, model, deviceId);
    engine::Log::line(request.body);

    engine::HttpClient::getInstance()->send(std::move(request));
}

void ApplicationLogin::onHttpRequestCompleted(const engine::HttpResponse& response) {
    requestInFlight = false;
    engine::Log::print("TRIVO login success!");
    if (replyProcessed) {
        return;
    }
    engine::Log::print("response code: %d", static_cast<int>(response.status));
    if (!response.succeeded || response.status != 200) {
        engine::Log::print("response failed");
        engine::Log::print("error buffer: %s", response.errorText.c_str());
        return;
    }
    logBody(response.body);
    // Parsed on the HTTP worker; a response made elsewhere is parsed here.
    const engine::JsonReader::Reading parsedHere =
        response.json ? engine::JsonReader::Reading() : engine::JsonReader::read(response.body);
    const engine::JsonReader::Reading& reading = response.json ? *response.json : parsedHere;
    if (!reading.failure.empty()) {
        engine::Log::line(reading.failure);
    }
    if (!reading.value || !reading.value->is_object()) {
        // Left unprocessed, so the next login's reply can still configure.
        engine::Log::print("TRIVO reply is not a JSON object; ignored");
        return;
    }
    applyReply(*reading.value);
    engine::KeyValueStore::getInstance()->flush();
    replyProcessed = true;
}

// The body as text stops at its first zero byte, as a C string would. A long
// one is cut, masked before the cut so that no part of a secret shows there,
// and its whole length named: logging it all would cost frames.
void ApplicationLogin::logBody(const std::string& body) {
    const std::size_t textLength = std::min(body.find('\0'), body.size());
    if (textLength <= kLoggedBodyBytes) {
        engine::Log::print("TRIVO json: %s", body.c_str());
        return;
    }
    const std::string shown = engine::Log::maskedPrefix(body, kLoggedBodyBytes);
    engine::Log::print("TRIVO json: %s (%zu bytes, first %zu shown)", shown.c_str(), body.size(),
                       shown.size());
}

void ApplicationLogin::applyReply(const json& reply) {
    if (engine::JsonReader::hasMember(reply, "USERID")) {
        const json& userId = reply["USERID"];
        int deviceId = 0;
        // A text such as "42" is refused here although numberMember could read it; 0 is saved and
        // the next login then sends no id. A reply without USERID leaves the stored id as it was.
        if (userId.is_number()) {
            deviceId = numberMember(reply, "USERID").value_or(0);
        } else {
            engine::Log::print("TRIVO: USERID is not a number; 0 saved");
        }
        engine::KeyValueStore::getInstance()->setIntegerForKey(kDeviceIdKey, deviceId);
    }
    applyHouseAds(reply);
    applyIconAds(reply);
    applyDialogAds(reply);
    engine::Log::print("getApplicationLanguage:%s",
                       CommonFunction::getInstance()->getApplicationLanguage().c_str());
    applyBannerNetworks(reply);
}

// The three names are tried in order and the first entry accepted ends the search, so HOUSEAD2
// matters only when HOUSEAD is absent or refused. If all are refused, setHouseAds is not called.
void ApplicationLogin::applyHouseAds(const json& reply) {
    for (const char* name : {"HOUSEAD", "HOUSEAD2", "HOUSEAD3"}) {
        const json* entry = entryObject(reply, name);
        if (entry != nullptr && getHouseAds(*entry)) {
            return;
        }
    }
}

// Same fallback order as applyHouseAds, but independent of it: a reply can supply one house ad and
// one dialog ad.
void ApplicationLogin::applyDialogAds(const json& reply) {
    for (const char* name : {"DIALOGAD", "DIALOGAD2", "DIALOGAD3"}) {
        const json* entry = entryObject(reply, name);
        if (entry != nullptr && getDialogAds(*entry)) {
            return;
        }
    }
}

// Returns true only once the manager has been given the ad; false tells applyHouseAds to try the
// next candidate.
bool ApplicationLogin::getHouseAds(const json& entry) {
    if (adManager == nullptr || !entry.is_object() || !candidateAllowed(entry, "house ad")) {
        return false;
    }
    const std::optional<std::string> link = textMember(entry, "LINK_URL");
    const std::optional<std::string> image = textMember(entry, "IMG_URL");
    const std::optional<int> frequency = numberMember(entry, "FREQUENCY");
    if (!link || !image || !frequency) {
        // Names the first member that failed, in the order link, image, frequency, even when
        // several are bad.
        logSkipped("house ad", !link ? "LINK_URL" : !image ? "IMG_URL" : "FREQUENCY");
        return false;
    }
    adManager->setHouseAds(image->c_str(), link->c_str(), *frequency);
    return true;
}

// Follows getHouseAds with TEXT in place of the image. The argument order differs: the link comes
// first here, while setHouseAds takes the image first.
bool ApplicationLogin::getDialogAds(const json& entry) {
    if (adManager == nullptr || !entry.is_object() || !candidateAllowed(entry, "dialog ad")) {
        return false;
    }
    const std::optional<std::string> link = textMember(entry, "LINK_URL");
    const std::optional<std::string> text = textMember(entry, "TEXT");
    const std::optional<int> frequency = numberMember(entry, "FREQUENCY");
    if (!link || !text || !frequency) {
        logSkipped("dialog ad", !link ? "LINK_URL" : !text ? "TEXT" : "FREQUENCY");
        return false;
    }
    adManager->setDialogAds(link->c_str(), text->c_str(), *frequency);
    return true;
}

// Icons are packed into slots 0, 1, … in the order of their numbers; a
// skipped number leaves no gap.
void ApplicationLogin::applyIconAds(const json& reply) {
    const json* icons = entryObject(reply, "ICONAD");
    if (icons == nullptr || adManager == nullptr) {
        return;
    }
    // Next free slot and, after the loop, the total. If numbers 1 and 3 are accepted and 2 belongs
    // to an installed application, they land in slots 0 and 1 and the count is 2.
    int count = 0;
    for (int n = 1; n <= kIconAdsMembers; ++n) {
        const std::string imageName = "IMG" + std::to_string(n) + "_URL";
        const std::string schemeName = "URL_SCHEME" + std::to_string(n);
        const std::string linkName = "LINK" + std::to_string(n) + "_URL";
        const std::optional<std::string> image = textMember(*icons, imageName.c_str());
        if (!image) {
            // An absent image is normal, as a reply may fill fewer than ten numbers; only one
            // present with the wrong type is logged. An empty text below also means no icon and is
            // skipped silently.
            if (engine::JsonReader::hasMember(*icons, imageName)) {
                logSkipped("icon ad", imageName.c_str());
            }
            continue;
        }
        if (image->empty()) {
            continue;
        }
        const bool hasScheme = engine::JsonReader::hasMember(*icons, schemeName);
        const std::optional<std::string> scheme =
            hasScheme ? textMember(*icons, schemeName.c_str()) : std::string();
        const bool hasLink = engine::JsonReader::hasMember(*icons, linkName);
        const std::optional<std::string> link =
            hasLink ? textMember(*icons, linkName.c_str()) : std::string();
        if (!scheme || !link) {
            logSkipped("icon ad", !scheme ? schemeName.c_str() : linkName.c_str());
            continue;
        }
        if (CommonFunction::getInstance()->isAppInstalled(scheme->c_str())) {
            continue;
        }
        adManager->setIconAds(count, image->c_str(), link->c_str());
        ++count;
    }
    // Reached even when no icon was accepted, so an ICONAD object without usable icons sets the
    // count to 0. A reply with no ICONAD object returns earlier and leaves the count untouched.
    adManager->setIconAdsCount(count);
}

// Every listed network is tried, unlike the house and dialog ads where the first success ends the
// search. A bad entry skips only its own network.
void ApplicationLogin::applyBannerNetworks(const json& reply) {
    const json* networks = entryObject(reply, "AD");
    if (networks == nullptr || adManager == nullptr) {
        return;
    }
    for (const BannerNetwork& network : bannerNetworks()) {
        const json* entry = entryObject(*networks, network.name);
        if (entry == nullptr) {
            continue;
        }
        std::vector<std::string> texts;
        const char* missing = nullptr;
        for (const char* member : network.texts) {
            std::optional<std::string> text = textMember(*entry, member);
            if (!text) {
                // Stopping at the first bad member leaves texts incomplete; the check on missing
                // below keeps such a list from reaching apply, whose lambdas index it without a
                // bounds check.
                missing = member;
                break;
            }
            texts.push_back(std::move(*text));
        }
        // RATIO follows numberMember's rules, so both 50 and "50" are accepted. It is reported as
        // missing only when all the texts were found.
        const std::optional<int> ratio = numberMember(*entry, "RATIO");
        if (missing != nullptr || !ratio) {
            logSkipped(network.name, missing != nullptr ? missing : "RATIO");
            continue;
        }
        network.apply(*adManager, texts, *ratio);
    }
}
