/*
 * Forwards each call from the screens and the login to the object that runs that kind of ad, and
 * keeps almost no state of its own. Settings go straight through the setters; the work itself
 * happens in tick(), which runs the kinds in a fixed order and records what it saw, so that a
 * repeated call in the same frame can return early. The network setters differ only in slot, key
 * names and prefix, and all but SmartMad's meet in configureBanner().
 */
#include "online/AdvertisementManager.hpp"

#include "engine/Director.hpp"
#include "online/MyAdsListener.hpp"

namespace {

// Building a std::string from a null pointer is undefined, so null becomes an empty text here; the
// ad kinds can't tell the two apart.
std::string safeText(const char* text) {
    return text != nullptr ? text : "";
}

} // namespace

// Members are built in the header's order, not this list's: the listener must exist before
// m_banners takes its raw pointer, and m_houseAd comes after the two members it is given.
AdvertisementManager::AdvertisementManager()
    : adsListener(std::make_unique<MyAdsListener>()), m_banners(adsListener.get()),
      m_houseAd(m_banners, m_webViewIcons) {}

// Defaulted here rather than in the header, where MyAdsListener is only declared: unique_ptr needs
// the complete type to delete it.
AdvertisementManager::~AdvertisementManager() = default;

// tick() only compares this sum for equality. The web-view icons have no term in it, as tick()
// does not run them.
std::uint64_t AdvertisementManager::changes() const {
    return m_houseAd.changes() + m_iconAds.changes() + m_dialogAd.changes() + m_banners.changes();
}

// Several screens tick the one manager in a frame (a game scene and its
// pause menu, both scenes of a fade). A later tick of the frame would find
// what the first found: the timers have run down, the house ad and the
// dialog have had their chance. So it runs again only when a switch or the
// configuration changed since, or when the first had no layer to show on.
void AdvertisementManager::tick(float dt, engine::Layer* layer) {
    const std::uint64_t frame = engine::Director::getInstance()->getTotalFrames();
    // Example: in frame 100 a call without a layer runs, a following one with a layer runs too,
    // and a third returns here unless the sum has changed.
    if (m_lastTick && m_lastTick->frame == frame && m_lastTick->changes == changes() &&
        (m_lastTick->withLayer || layer == nullptr)) {
        return;
    }
    m_houseAd.tick(layer);
    m_iconAds.tick(dt, layer);
    m_dialogAd.tick();
    // Last, so that the banners learn whether the house ad is up after this tick, not after the
    // one before.
    m_banners.tick(dt, m_houseAd.isOnScreen());
    // The sum is taken again after the work, so changes made by the ticks themselves do not make
    // the next call of the frame run again.
    m_lastTick = LastTick{frame, changes(), layer != nullptr};
}

void AdvertisementManager::setCanShowHouseAds(bool flag) {
    m_houseAd.setEnabled(flag);
}

void AdvertisementManager::setcanShowDialogAds(bool flag) {
    m_dialogAd.setEnabled(flag);
}

void AdvertisementManager::setcanShowIconAds(bool flag) {
    m_iconAds.setEnabled(flag);
}

void AdvertisementManager::setCanShowWebViewIconAds(bool flag) {
    m_webViewIcons.setEnabled(flag);
}

void AdvertisementManager::setWebViewIconsGravity(int gravity) {
    m_webViewIcons.setGravity(gravity);
}

void AdvertisementManager::setIconPos(const engine::Vec2& pos) {
    m_iconAds.setPosition(pos);
}

void AdvertisementManager::setHouseAds(const char* imageUrl, const char* linkUrl, int frequency) {
    m_houseAd.configure(safeText(imageUrl), safeText(linkUrl), frequency);
}

void AdvertisementManager::setIconAds(int index, const char* imageUrl, const char* linkUrl) {
    m_iconAds.configure(index, safeText(imageUrl), safeText(linkUrl));
}

void AdvertisementManager::setIconAdsCount(int count) {
    m_iconAds.setCount(count);
}

void AdvertisementManager::setTextSource(TextSource source) {
    m_dialogAd.setTextSource(std::move(source));
}

void AdvertisementManager::setDialogAds(const char* linkUrl, const char* text, int frequency) {
    m_dialogAd.configure(safeText(linkUrl), safeText(text), frequency);
}

// setSmartMad() passes no slot, so BannerRotation uses its own constant; this stops the build if
// the two numbers part.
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
    // Same keys and prefix as setNend(); the slot alone keeps the two configurations apart.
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
    // Goes through the Admob keys and prefix, with the key in the publisher's place, but has its
    // own slot and ratio.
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
    m_banners.configureSmartMad(safeText(appId), safeText(slotId), flag, ratio);
}

void AdvertisementManager::setCanShowBannerAds(bool flag) {
    m_banners.setEnabled(flag);
}

void AdvertisementManager::setBannerGravity(int position) {
    m_banners.setGravity(position);
}
