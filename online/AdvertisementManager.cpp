// Sections:
//   [helpers]     image address rule, the clock, downloads to file
//   [lifecycle]   construction, destruction, tick
//   [switches]    the screens' switches
//   [house ad]    configuration, download, menu, showing, clicks
//   [icon ads]    configuration, downloads, rotation, clicks
//   [dialog ad]
//   [banners]     network slots, weighted draw, showing and hiding
#include "online/AdvertisementManager.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/Director.hpp"
#include "engine/FileSystem.hpp"
#include "engine/FileUtils.hpp"
#include "engine/HttpClient.hpp"
#include "engine/HttpResponse.hpp"
#include "engine/Image.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Layer.hpp"
#include "engine/Log.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/PluginManager.hpp"
#include "engine/ProtocolAds.hpp"
#include "online/AdClock.hpp"
#include "online/CommonFunction.hpp"
#include "online/MyAdsListener.hpp"

// [helpers] -------------------------------------------------------------------
namespace {

constexpr const char* kHouseAdsFile = "houseads.png";
constexpr const char* kHouseAdsLinkKey = "HOUSE_ADS_LINK";
constexpr const char* kHouseAdsImageLinkKey = "HOUSE_ADS_IMAGE_LINK";
constexpr const char* kHouseAdsFreqKey = "HOUSE_ADS_FREQ";
constexpr const char* kHouseAdsDownloadFlagKey = "HOUSE_ADS_DOWNLOAD_FLAG";
constexpr const char* kHouseAdsLastTimeKey = "HOUSE_ADS_LAST_TIME";

constexpr float kHouseAdsWidth = 520.0f;
constexpr float kIconAdsWidth = 100.0f;
constexpr float kIconAdsInterval = 31.0f;
constexpr float kIconAdsResumeDelay = 1.0f;
constexpr int kHouseAdsMenuZ = 10001;
constexpr int kIconAdsMenuZ = 10000;
constexpr int kCloseButtonZ = 10;

std::string safeText(const char* text) {
    return text != nullptr ? text : "";
}

// A value of the service's as it is kept in the store: one that carries the
// credential (a link that echoes it) is kept with the credential masked, as
// the log would show it, so the store never holds the secret.
std::string storedText(const char* text) {
    std::string stored = safeText(text);
    engine::Log::maskSecrets(stored);
    return stored;
}

// Ad images are named without their resolution suffix unless they say ".png".
std::string imageAddress(const std::string& imageUrl) {
    return imageUrl.find(".png") == std::string::npos ? imageUrl + "-hd.png" : imageUrl;
}

engine::Vec2 visibleCentre() {
    const engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size size = director->getVisibleSize();
    return {origin.x + size.width * 0.5f, origin.y + size.height * 0.5f};
}

void logFailedResponse(const engine::HttpResponse& response) {
    engine::Log::print("response failed");
    engine::Log::print("error buffer: %s", response.errorText.c_str());
}

// Writes a downloaded image next to its place and renames it there, so a cut
// transfer or a full disk never leaves a half file under the real name. The
// bytes are synced before the rename and the rename is made durable before
// this returns, since a flag saved afterwards says the picture is there.
// The body was checked on the HTTP worker thread; one that is no whole
// picture is never written. The picture's size, or nullopt (logged) when the
// body is refused or cannot be written.
std::optional<engine::Size> storeDownloadedImage(const engine::HttpResponse& response,
                                                 const std::string& path) {
    const engine::Image::Inspection refusedUnchecked{std::nullopt, "not checked"};
    const engine::Image::Inspection& check = response.image ? *response.image : refusedUnchecked;
    if (!check.isDecodable()) {
        engine::Log::print("ad image %s is not a decodable image (%zu bytes): %s; dropped",
                           response.tag.c_str(), response.body.size(), check.refusal.c_str());
        return std::nullopt;
    }
    if (engine::FileUtils::getInstance()->getWritablePath().empty()) {
        engine::Log::print("ad image %s not kept: no writable folder", response.tag.c_str());
        return std::nullopt;
    }
    engine::FileSystem& files = engine::FileSystem::get();
    const std::string partial = path + ".download";
    if (const std::error_code error = files.writeSynced(partial, response.body)) {
        engine::Log::print("cannot write ad image %s (%s); dropped", partial.c_str(),
                           error.message().c_str());
        (void)files.remove(partial);
        return std::nullopt;
    }
    if (const std::error_code error = files.rename(partial, path)) {
        engine::Log::print("cannot move ad image to %s (%s); dropped", path.c_str(),
                           error.message().c_str());
        (void)files.remove(partial);
        return std::nullopt;
    }
    if (const std::error_code error = files.syncDirectoryOf(path)) {
        engine::Log::print("cannot make ad image %s last (%s); dropped", path.c_str(),
                           error.message().c_str());
        return std::nullopt;
    }
    return check.size;
}

// Width of an image file as the sprite will show it; 0 when unreadable. A
// file just written from a checked body is not decoded again for it.
// Where the picture of icon slot `index` is kept between its download and
// its button.
std::string iconAdsPath(int index) {
    return engine::FileUtils::getInstance()->getWritablePath() + "iconads" + std::to_string(index) +
           ".png";
}

float imageWidthOf(const std::string& path, std::optional<engine::Size> checked) {
    if (!checked) {
        checked = engine::Image::sizeOfFile(path);
    }
    return checked ? checked->width : 0.0f;
}

void detachMenu(engine::Menu* menu) {
    if (menu == nullptr) {
        return;
    }
    menu->removeAllChildren(true);
    menu->removeFromParent(true);
}

} // namespace

// [lifecycle] -----------------------------------------------------------------
AdvertisementManager::AdvertisementManager()
    : adsListener(std::make_unique<MyAdsListener>()), m_banners(adsListener.get()),
      m_alive(std::make_shared<AdvertisementManager*>(this)) {}

AdvertisementManager::~AdvertisementManager() {
    detachMenu(houseAdsMenu.get());
    detachMenu(iconAdsMenu.get());
}

// Several screens tick the one manager in a frame (a game scene and its
// pause menu, both scenes of a fade). A later tick of the frame would find
// what the first found: the timers have run down, the house ad and the
// dialog have had their chance. So it runs again only when a switch or the
// configuration changed since, or when the first had no layer to show on.
void AdvertisementManager::tick(float dt, engine::Layer* layer) {
    const std::uint64_t frame = engine::Director::getInstance()->getTotalFrames();
    if (m_lastTick && m_lastTick->frame == frame && m_lastTick->changes == m_changes &&
        (m_lastTick->withLayer || layer == nullptr)) {
        return;
    }
    processHouseAds(dt, layer);
    processIconAds(dt, layer);
    m_dialogAd.tick();
    m_banners.tick(dt, isHouseAdsOnScreen());
    m_lastTick = LastTick{frame, m_changes, layer != nullptr};
}

// [switches] ------------------------------------------------------------------
void AdvertisementManager::setCanShowHouseAds(bool flag) {
    ++m_changes;
    canShowHouseAds = flag;
}

void AdvertisementManager::setcanShowDialogAds(bool flag) {
    ++m_changes;
    m_dialogAd.setEnabled(flag);
}

void AdvertisementManager::setcanShowIconAds(bool flag) {
    ++m_changes;
    canShowIconAds = flag;
    if (engine::MenuItemImage* item = getIconAdsItem(currentIconAds)) {
        item->setVisible(flag);
    }
    if (flag) {
        return;
    }
    if (iconAdsMenu && iconAdsMenu->getParent() != nullptr) {
        iconAdsMenu->removeFromParent(true);
    }
    iconAdsTimer = kIconAdsResumeDelay;
    m_iconAdsTimerFrame.reset();
}

void AdvertisementManager::setCanShowWebViewIconAds(bool flag) {
    m_webViewIcons.setEnabled(flag);
}

void AdvertisementManager::setWebViewIconsGravity(int gravity) {
    m_webViewIcons.setGravity(gravity);
}

void AdvertisementManager::setIconPos(const engine::Vec2& pos) {
    ++m_changes;
    iconPos = pos;
}

// [house ad] ------------------------------------------------------------------
void AdvertisementManager::setHouseAds(const char* imageUrl, const char* linkUrl, int frequency) {
    ++m_changes;
    const std::string image = safeText(imageUrl);
    const std::string link = safeText(linkUrl);
    houseAdsFrequency = frequency;
    houseAdsLink = link;
    if (loadedHouseAds(image.c_str(), link.c_str())) {
        if (!houseAdsItem) {
            loadHouseAds();
        }
        return;
    }
    if (!houseAdsDownloading) {
        engine::HttpRequest request;
        request.type = engine::HttpRequest::Type::Get;
        request.url = imageAddress(image);
        request.tag = "HOUSEADS";
        request.expectsImage = true;
        request.callback = [alive = std::weak_ptr(m_alive)](const engine::HttpResponse& response) {
            if (const auto self = alive.lock()) {
                (*self)->onHttpRequestHouseAdsCompleted(response);
            }
        };
        engine::HttpClient::getInstance()->send(std::move(request));
        houseAdsDownloading = true;
    }
    auto* store = engine::KeyValueStore::getInstance();
    store->setStringForKey(kHouseAdsLinkKey, storedText(link.c_str()));
    store->setStringForKey(kHouseAdsImageLinkKey, storedText(image.c_str()));
    store->setIntegerForKey(kHouseAdsFreqKey, frequency);
    store->setBoolForKey(kHouseAdsDownloadFlagKey, false);
    store->flush();
}

bool AdvertisementManager::loadedHouseAds(const char* imageUrl, const char* linkUrl) const {
    const auto* store = engine::KeyValueStore::getInstance();
    return store->getBoolForKey(kHouseAdsDownloadFlagKey, false) &&
           store->getStringForKey(kHouseAdsLinkKey, "") == storedText(linkUrl) &&
           store->getStringForKey(kHouseAdsImageLinkKey, "") == storedText(imageUrl);
}

void AdvertisementManager::onHttpRequestHouseAdsCompleted(const engine::HttpResponse& response) {
    if (!response.succeeded) {
        // houseAdsDownloading stays set: no second try in this run.
        logFailedResponse(response);
        return;
    }
    const std::string path = engine::FileUtils::getInstance()->getWritablePath() + kHouseAdsFile;
    const std::optional<engine::Size> size = storeDownloadedImage(response, path);
    if (!size) {
        return;
    }
    auto* store = engine::KeyValueStore::getInstance();
    store->setBoolForKey(kHouseAdsDownloadFlagKey, true);
    store->flush();
    houseAdsDownloading = false;
    loadHouseAds(size);
    engine::Log::print("write house ads file success");
}

void AdvertisementManager::loadHouseAds(std::optional<engine::Size> checkedSize) {
    ++m_changes;
    const engine::Vec2 c = visibleCentre();
    const std::string path = engine::FileUtils::getInstance()->getWritablePath() + kHouseAdsFile;
    if (!engine::FileUtils::getInstance()->isFileExist(path)) {
        engine::Log::print("file not exist,%s", path.c_str());
        return;
    }
    // A file left by an older run may be anything; it is never shown unless
    // it reads as an image with a width to scale by.
    if (imageWidthOf(path, checkedSize) <= 0.0f) {
        engine::Log::print("house ads file %s is not an image; not shown", path.c_str());
        return;
    }
    auto item = engine::MenuItemImage::create(path, path,
                                              [this](engine::MenuItem* s) { houseAdsClicked(s); });
    const engine::Size adSize = item->getContentSize();
    if (adSize.width <= 0.0f) {
        engine::Log::print("house ads image %s has no width; not shown", path.c_str());
        return;
    }
    if (!houseAdsMenu) {
        houseAdsMenu = engine::Menu::create();
        houseAdsMenu->setPosition(0, 0);
    }
    houseAdsMenu->removeAllChildren(true);

    auto backdrop = engine::MenuItemImage::create("HouseAds/none.png", "HouseAds/none.png",
                                                  [this](engine::MenuItem* s) { noneClicked(s); });
    backdrop->setPosition(c);
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    backdrop->setScale(visible.width * 2.0f, visible.height * 2.0f);
    backdrop->setEnabled(false);

    houseAdsItem = item;
    houseAdsItem->setPosition(c);
    const float scale = kHouseAdsWidth / adSize.width;
    houseAdsItem->setScale(scale);

    auto close =
        engine::MenuItemImage::create("HouseAds/btn_close_off.png", "HouseAds/btn_close_on.png",
                                      [this](engine::MenuItem* s) { houseAdsCloseClicked(s); });
    close->setPosition(adSize.width * scale * 0.5f + c.x + 5.0f,
                       adSize.height * scale * 0.5f + c.y + 5.0f);

    houseAdsMenu->addItem(backdrop);
    houseAdsMenu->addItem(houseAdsItem);
    houseAdsMenu->addItem(close, kCloseButtonZ);
    engine::Log::print("loading house ads:%s", path.c_str());
    houseAdsMenu->setVisible(false);
}

void AdvertisementManager::processHouseAds(float /*dt*/, engine::Layer* layer) {
    if (!canShowHouseAds || !houseAdsItem || !houseAdsMenu || isHouseAdsOnScreen() ||
        layer == nullptr) {
        return;
    }
    const std::int32_t now = AdClock::now();
    const std::int32_t last =
        engine::KeyValueStore::getInstance()->getIntegerForKey(kHouseAdsLastTimeKey, 0);
    if (!AdClock::intervalPassed(now, last, houseAdsFrequency)) {
        return;
    }
    if (houseAdsMenu->getParent() != nullptr) {
        houseAdsMenu->removeFromParent(true);
    }
    layer->addChild(houseAdsMenu, kHouseAdsMenuZ);
    houseAdsMenu->setVisible(true);
    stopBannerForHouseAds();
    CommonFunction::getInstance()->hideWebViewIcon();
    engine::KeyValueStore::getInstance()->setIntegerForKey(kHouseAdsLastTimeKey, now);
}

// A house ad whose screen went away while it was up (its layer died with
// the scene) is no longer on screen: it neither blocks its next showing nor
// holds the banners back for the rest of the run.
bool AdvertisementManager::isHouseAdsOnScreen() const {
    return houseAdsMenu && houseAdsMenu->isVisible() && houseAdsMenu->getParent() != nullptr;
}

// The house ad covers the screen; the banner comes back with a fresh draw
// at the first tick after it is closed.
void AdvertisementManager::stopBannerForHouseAds() {
    ++m_changes;
    m_banners.restart();
}

void AdvertisementManager::houseAdsClicked(engine::MenuItem* /*sender*/) {
    ++m_changes;
    CommonFunction::getInstance()->OpenURL(("http://" + houseAdsLink).c_str(), false);
    houseAdsMenu->setVisible(false);
    setCanShowWebViewIconAds(m_webViewIcons.enabled());
}

void AdvertisementManager::houseAdsCloseClicked(engine::MenuItem* /*sender*/) {
    ++m_changes;
    houseAdsMenu->setVisible(false);
    setCanShowWebViewIconAds(m_webViewIcons.enabled());
    engine::Log::print("house ads closed");
}

void AdvertisementManager::noneClicked(engine::MenuItem* /*sender*/) {}

// [icon ads] ------------------------------------------------------------------
engine::MenuItemImage* AdvertisementManager::getIconAdsItem(int index) const {
    return index >= 0 && index < kIconSlots ? iconAdsItems[index].get() : nullptr;
}

const std::string& AdvertisementManager::getIconAdsLink(int index) const {
    static const std::string none;
    return index >= 0 && index < kIconSlots ? iconAdsLinks[index] : none;
}

bool AdvertisementManager::hasIconAds() const {
    for (const auto& item : iconAdsItems) {
        if (item) {
            return true;
        }
    }
    return false;
}

void AdvertisementManager::setIconAds(int index, const char* imageUrl, const char* linkUrl) {
    if (index < 0 || index >= kIconSlots) {
        engine::Log::print("icon ad slot %d out of range; ignored", index);
        return;
    }
    if (iconAdsItems[index]) {
        return;
    }
    iconAdsLinks[index] = safeText(linkUrl);
    engine::HttpRequest request;
    request.type = engine::HttpRequest::Type::Get;
    request.url = imageAddress(safeText(imageUrl));
    request.tag = std::to_string(index);
    request.expectsImage = true;
    request.callback = [alive = std::weak_ptr(m_alive),
                        index](const engine::HttpResponse& response) {
        if (const auto self = alive.lock()) {
            (*self)->onHttpRequestIconAdsCompleted(index, response);
        }
    };
    engine::HttpClient::getInstance()->send(std::move(request));
}

void AdvertisementManager::setIconAdsCount(int count) {
    ++m_changes;
    iconAdsCount = count;
}

void AdvertisementManager::onHttpRequestIconAdsCompleted(int index,
                                                         const engine::HttpResponse& response) {
    if (!response.succeeded) {
        logFailedResponse(response);
        return;
    }
    const std::string path = iconAdsPath(index);
    const std::optional<engine::Size> size = storeDownloadedImage(response, path);
    if (!size) {
        return;
    }
    loadIconAds(index, size);
}

void AdvertisementManager::loadIconAds(int index, std::optional<engine::Size> checkedSize) {
    ++m_changes;
    if (!iconAdsMenu) {
        iconAdsMenu = engine::Menu::create();
        iconAdsMenu->setPosition(0, 0);
    }
    if (index < 0 || index >= kIconSlots || iconAdsItems[index]) {
        return;
    }
    const std::string path = iconAdsPath(index);
    if (imageWidthOf(path, checkedSize) <= 0.0f) {
        engine::Log::print("icon ads file %s is not an image; not shown", path.c_str());
        return;
    }
    auto item = engine::MenuItemImage::create(path, path,
                                              [this](engine::MenuItem* s) { iconAdsClicked(s); });
    const float width = item->getContentSize().width;
    if (width <= 0.0f) {
        engine::Log::print("icon ads image %s has no width; not shown", path.c_str());
        return;
    }
    item->setPosition(iconPos);
    item->setVisible(false);
    item->setScale(kIconAdsWidth / width);
    iconAdsItems[index] = item;
    iconAdsMenu->addItem(item);
}

void AdvertisementManager::processIconAds(float dt, engine::Layer* layer) {
    if (!canShowIconAds || !hasIconAds() || !iconAdsMenu) {
        return;
    }
    if (!AdClock::firstRunInFrame(m_iconAdsTimerFrame)) {
        return;
    }
    iconAdsTimer -= dt;
    if (iconAdsTimer > 0.0f) {
        return;
    }
    iconAdsTimer += kIconAdsInterval;
    if (iconAdsMenu->getParent() == nullptr && layer != nullptr) {
        layer->addChild(iconAdsMenu, kIconAdsMenuZ);
    }
    if (engine::MenuItemImage* shown = getIconAdsItem(currentIconAds)) {
        shown->setVisible(false);
    }
    for (int tries = 0; tries < kIconSlots; ++tries) {
        currentIconAds = currentIconAds + 1 > kIconSlots - 1 ? 0 : currentIconAds + 1;
        if (engine::MenuItemImage* next = getIconAdsItem(currentIconAds)) {
            next->setVisible(true);
            next->setPosition(iconPos);
            return;
        }
    }
}

void AdvertisementManager::iconAdsClicked(engine::MenuItem* sender) {
    for (int i = 0; i < kIconSlots; ++i) {
        if (iconAdsItems[i].get() == sender) {
            CommonFunction::getInstance()->OpenURL(("http://" + iconAdsLinks[i]).c_str(), false);
        }
    }
}

// [dialog ad] -----------------------------------------------------------------
void AdvertisementManager::setTextSource(TextSource source) {
    ++m_changes;
    m_dialogAd.setTextSource(std::move(source));
}

void AdvertisementManager::setDialogAds(const char* linkUrl, const char* text, int frequency) {
    ++m_changes;
    m_dialogAd.configure(linkUrl, text, frequency);
}

// [banners] -------------------------------------------------------------------
static_assert(AdvertisementManager::kSlotSmartMad == BannerRotation::kSmartMadSlot);

engine::ProtocolAds* AdvertisementManager::getBannerAds(int slot) const {
    return m_banners.plugin(slot);
}

int AdvertisementManager::getBannerAdsRatio(int slot) const {
    return m_banners.ratio(slot);
}

bool AdvertisementManager::hasBannerAds() const {
    return m_banners.any();
}

void AdvertisementManager::configureBanner(int slot, const AdsInfo& developerInfo,
                                           const char* showPrefix, int ratio) {
    ++m_changes;
    m_banners.configure(slot, developerInfo, showPrefix, ratio);
}

void AdvertisementManager::setAdmob(const char* publisherId, int ratio) {
    configureBanner(kSlotAdmob, {{"AdmobID", safeText(publisherId)}}, "Admob", ratio);
}

void AdvertisementManager::setNend(const char* apiKey, const char* spotId, int ratio) {
    configureBanner(kSlotNend, {{"NendKey", safeText(apiKey)}, {"NendID", safeText(spotId)}},
                    "Nend", ratio);
}

void AdvertisementManager::setAppBank(const char* apiKey, const char* spotId, int ratio) {
    configureBanner(kSlotAppBank, {{"NendKey", safeText(apiKey)}, {"NendID", safeText(spotId)}},
                    "Nend", ratio);
}

void AdvertisementManager::setImobile(const char* publisherId, const char* mediaId,
                                      const char* spotId, int ratio) {
    configureBanner(kSlotImobile,
                    {{"PublisherID", safeText(publisherId)},
                     {"MediaID", safeText(mediaId)},
                     {"SpotID", safeText(spotId)}},
                    "Imobile", ratio);
}

void AdvertisementManager::setWingit(const char* id, int ratio) {
    configureBanner(kSlotWingit, {{"WingitID", safeText(id)}}, "Wingit", ratio);
}

void AdvertisementManager::setAmoad(const char* sid, int ratio) {
    configureBanner(kSlotAmoad, {{"AmoadID", safeText(sid)}}, "Amoad", ratio);
}

void AdvertisementManager::setAdmediation(const char* key, int ratio) {
    configureBanner(kSlotAdmediation, {{"AdmobID", safeText(key)}}, "Admob", ratio);
}

void AdvertisementManager::setAdstir(const char* mediaId, const char* frameNo, int ratio) {
    configureBanner(kSlotAdstir,
                    {{"AdstirMediaID", safeText(mediaId)}, {"AdstirFrameNo", safeText(frameNo)}},
                    "Adstir", ratio);
}

// SmartMad's banner is drawn by the host.
void AdvertisementManager::setSmartMad(const char* appId, const char* slotId, bool flag,
                                       int ratio) {
    ++m_changes;
    m_banners.configureSmartMad(safeText(appId), safeText(slotId), flag, ratio);
}

void AdvertisementManager::setCanShowBannerAds(bool flag) {
    // The game scene switches banners on in every frame: only a change counts.
    if (m_banners.setEnabled(flag))
        ++m_changes;
}

void AdvertisementManager::setBannerGravity(int position) {
    ++m_changes;
    m_banners.setGravity(position);
}
