#pragma once

// The one ad controller of the application. It runs the house ad (one
// full-screen picture, downloaded once and kept as a file, shown at most once
// every N minutes), the icon ads (up to ten pictures, one shown at a time,
// changing every 31 seconds), the dialog ad (a host dialog), the host's
// web-view icons and the banner rotation of up to ten ad networks. The login
// reply configures it; the screens switch each kind and call tick() every
// frame with the layer to draw on.
//
// Each kind is a class of its own; this keeps the operations the screens,
// the login and the game call, and the tick that runs the kinds in turn.
//
// Lifetime: owned by Game for the life of the process. Downloads it started
// may finish after it is gone; their completions then do nothing. The banner
// plug-ins belong to the plug-in manager and are only used here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/Geometry.hpp"
#include "online/BannerRotation.hpp"
#include "online/DialogAd.hpp"
#include "online/HouseAd.hpp"
#include "online/IconAds.hpp"
#include "online/WebViewIcons.hpp"

namespace engine {
class Layer;
class Menu;
class MenuItemImage;
class ProtocolAds;
} // namespace engine

class MyAdsListener;

class AdvertisementManager {
public:
    static constexpr int kIconSlots = IconAds::kSlots;
    static constexpr int kBannerSlots = BannerRotation::kSlots;
    // Banner slots, one per network; slot 9 stays empty.
    enum BannerSlot {
        kSlotAdmob = 0,
        kSlotNend = 1,
        kSlotAppBank = 2,
        kSlotImobile = 3,
        kSlotWingit = 4,
        kSlotAmoad = 5,
        kSlotAdmediation = 6,
        kSlotSmartMad = 7,
        kSlotAdstir = 8,
    };

    AdvertisementManager();
    virtual ~AdvertisementManager();
    AdvertisementManager(const AdvertisementManager&) = delete;
    AdvertisementManager& operator=(const AdvertisementManager&) = delete;

    // Runs the ad timers; screens that show ads call it every frame. When
    // several screens call it in one engine frame, the first call does the
    // work; a later one only when a switch or the configuration changed
    // since.
    void tick(float dt, engine::Layer* layer);

    // --- switches, set by the screens ----------------------------------------
    void setCanShowHouseAds(bool flag);
    void setcanShowIconAds(bool flag);
    void setcanShowDialogAds(bool flag);

    // Where the dialog ad's own words (notice, cancel, install) come from:
    // the application's localized text. Without a source each key stands
    // for itself, as a missing text does.
    using TextSource = DialogAd::TextSource;
    void setTextSource(TextSource source);
    // Tells the host every time, also when the value does not change.
    void setCanShowWebViewIconAds(bool flag);
    void setCanShowBannerAds(bool flag);
    void setWebViewIconsGravity(int gravity);

    // --- configuration (Game::init and the login reply) ----------------------
    void setIconPos(const engine::Vec2& pos);
    void setHouseAds(const char* imageUrl, const char* linkUrl, int frequency);
    void setIconAds(int index, const char* imageUrl, const char* linkUrl);
    void setIconAdsCount(int count);
    void setDialogAds(const char* linkUrl, const char* text, int frequency);

    // Banner networks: the first configuration of a slot in a run stays.
    void setAdmob(const char* publisherId, int ratio);
    void setNend(const char* apiKey, const char* spotId, int ratio);
    void setAppBank(const char* apiKey, const char* spotId, int ratio);
    void setImobile(const char* publisherId, const char* mediaId, const char* spotId, int ratio);
    void setWingit(const char* id, int ratio);
    void setAmoad(const char* sid, int ratio);
    void setAdmediation(const char* key, int ratio);
    void setAdstir(const char* mediaId, const char* frameNo, int ratio);
    void setSmartMad(const char* appId, const char* slotId, bool flag, int ratio);
    void setBannerGravity(int position);

    // --- queries -----------------------------------------------------------
    [[nodiscard]] bool hasIconAds() const { return m_iconAds.any(); }
    [[nodiscard]] bool hasBannerAds() const;
    // The house-ad menu is visible on a screen layer.
    [[nodiscard]] bool isHouseAdsOnScreen() const { return m_houseAd.isOnScreen(); }
    [[nodiscard]] engine::Menu* getHouseAdsMenu() const { return m_houseAd.menu(); }
    [[nodiscard]] engine::MenuItemImage* getHouseAdsItem() const { return m_houseAd.item(); }
    [[nodiscard]] const std::string& getHouseAdsLink() const { return m_houseAd.link(); }
    [[nodiscard]] int getHouseAdsFrequency() const { return m_houseAd.frequency(); }
    [[nodiscard]] bool isHouseAdsDownloading() const { return m_houseAd.isDownloading(); }
    [[nodiscard]] engine::Menu* getIconAdsMenu() const { return m_iconAds.menu(); }
    [[nodiscard]] engine::MenuItemImage* getIconAdsItem(int index) const {
        return m_iconAds.item(index);
    }
    [[nodiscard]] const std::string& getIconAdsLink(int index) const {
        return m_iconAds.link(index);
    }
    [[nodiscard]] int getIconAdsCount() const { return m_iconAds.count(); }
    [[nodiscard]] int getCurrentIconAds() const { return m_iconAds.current(); }
    [[nodiscard]] const std::string& getDialogAdsLink() const { return m_dialogAd.link(); }
    [[nodiscard]] const std::string& getDialogAdsText() const { return m_dialogAd.text(); }
    [[nodiscard]] int getDialogAdsFrequency() const { return m_dialogAd.frequency(); }
    [[nodiscard]] engine::ProtocolAds* getBannerAds(int slot) const;
    [[nodiscard]] int getBannerAdsRatio(int slot) const;
    [[nodiscard]] int getCurrentBannerAds() const { return m_banners.current(); }
    [[nodiscard]] int getBannerGravity() const { return m_banners.gravity(); }
    [[nodiscard]] bool hasSmartMadBanner() const { return m_banners.hasSmartMad(); }
    [[nodiscard]] int getWebViewIconsGravity() const { return m_webViewIcons.gravity(); }

private:
    using AdsInfo = BannerRotation::AdsInfo;

    void configureBanner(int slot, const AdsInfo& developerInfo, const char* showPrefix, int ratio);
    // What a tick's work depends on has changed when any of the counts has.
    [[nodiscard]] std::uint64_t changes() const;

    DialogAd m_dialogAd;
    std::unique_ptr<MyAdsListener> adsListener;
    // After the listener, which its plug-ins are told to forget first.
    BannerRotation m_banners;
    WebViewIcons m_webViewIcons;
    IconAds m_iconAds;
    // After the banners and the web-view icons, which it holds back while it
    // is up; it leaves the screen before the icons do.
    HouseAd m_houseAd;

    // What the last tick saw of the ad kinds' change counts.
    struct LastTick {
        std::uint64_t frame = 0;
        std::uint64_t changes = 0;
        bool withLayer = false;
    };
    std::optional<LastTick> m_lastTick;
};
