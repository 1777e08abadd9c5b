#pragma once

// The one ad controller of the application. It runs the house ad (one
// full-screen picture, downloaded once and kept as a file, shown at most once
// every N minutes), the icon ads (up to ten pictures, one shown at a time,
// changing every 31 seconds), the dialog ad (a host dialog), the host's
// web-view icons and the banner rotation of up to ten ad networks. The login
// reply configures it; the screens switch each kind and call tick() every
// frame with the layer to draw on.
//
// Lifetime: owned by Game for the life of the process. Downloads it started
// may finish after it is gone; their completions then do nothing. The banner
// plug-ins belong to the plug-in manager and are only used here.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/Geometry.hpp"
#include "engine/RefPtr.hpp"
#include "online/BannerRotation.hpp"
#include "online/DialogAd.hpp"
#include "online/WebViewIcons.hpp"

namespace engine {
class HttpResponse;
class Layer;
class Menu;
class MenuItem;
class MenuItemImage;
class ProtocolAds;
} // namespace engine

class MyAdsListener;

class AdvertisementManager {
public:
    static constexpr int kIconSlots = 10;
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
    [[nodiscard]] bool hasIconAds() const;
    [[nodiscard]] bool hasBannerAds() const;
    // The house-ad menu is visible on a screen layer.
    [[nodiscard]] bool isHouseAdsOnScreen() const;
    [[nodiscard]] engine::Menu* getHouseAdsMenu() const { return houseAdsMenu.get(); }
    [[nodiscard]] engine::MenuItemImage* getHouseAdsItem() const { return houseAdsItem.get(); }
    [[nodiscard]] const std::string& getHouseAdsLink() const { return houseAdsLink; }
    [[nodiscard]] int getHouseAdsFrequency() const { return houseAdsFrequency; }
    [[nodiscard]] bool isHouseAdsDownloading() const { return houseAdsDownloading; }
    [[nodiscard]] engine::Menu* getIconAdsMenu() const { return iconAdsMenu.get(); }
    [[nodiscard]] engine::MenuItemImage* getIconAdsItem(int index) const;
    [[nodiscard]] const std::string& getIconAdsLink(int index) const;
    [[nodiscard]] int getIconAdsCount() const { return iconAdsCount; }
    [[nodiscard]] int getCurrentIconAds() const { return currentIconAds; }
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
    // Completions check it, so a download outliving the manager does nothing.
    using AliveToken = std::shared_ptr<AdvertisementManager*>;

    // House ad.
    bool loadedHouseAds(const char* imageUrl, const char* linkUrl) const;
    // checkedSize: the size the download's check found, so that the file
    // just written is not decoded again on the main thread.
    void loadHouseAds(std::optional<engine::Size> checkedSize = std::nullopt);
    void onHttpRequestHouseAdsCompleted(const engine::HttpResponse& response);
    void processHouseAds(float dt, engine::Layer* layer);
    void houseAdsClicked(engine::MenuItem* sender);
    void houseAdsCloseClicked(engine::MenuItem* sender);
    void noneClicked(engine::MenuItem* sender);
    void stopBannerForHouseAds();
    // Icon ads.
    void loadIconAds(int index, std::optional<engine::Size> checkedSize = std::nullopt);
    void onHttpRequestIconAdsCompleted(int index, const engine::HttpResponse& response);
    void processIconAds(float dt, engine::Layer* layer);
    void iconAdsClicked(engine::MenuItem* sender);
    // Banners.
    void configureBanner(int slot, const AdsInfo& developerInfo, const char* showPrefix, int ratio);

    engine::RefPtr<engine::Menu> houseAdsMenu;
    engine::RefPtr<engine::MenuItemImage> houseAdsItem;
    std::string houseAdsLink;
    int houseAdsFrequency = 60;
    bool canShowHouseAds = false;
    bool houseAdsDownloading = false;
    engine::RefPtr<engine::Menu> iconAdsMenu;
    std::array<engine::RefPtr<engine::MenuItemImage>, kIconSlots> iconAdsItems;
    std::array<std::string, kIconSlots> iconAdsLinks;
    engine::Vec2 iconPos;
    int iconAdsCount = 0;
    int currentIconAds = -1;
    float iconAdsTimer = 0.0f;
    // The engine frame in which the timer last ran down; empty once it is set
    // afresh. Several screens tick the one manager in a frame (a game scene
    // and its pause menu, both scenes of a fade); the timers still keep the
    // frame rate.
    std::optional<std::uint64_t> m_iconAdsTimerFrame;
    bool canShowIconAds = false;
    DialogAd m_dialogAd;
    std::unique_ptr<MyAdsListener> adsListener;
    // After the listener, which its plug-ins are told to forget first.
    BannerRotation m_banners;
    WebViewIcons m_webViewIcons;

    // Counts the calls that change what a tick does (switches, configuration,
    // a banner hidden, a house ad closed), and what the last tick saw.
    std::uint64_t m_changes = 0;
    struct LastTick {
        std::uint64_t frame = 0;
        std::uint64_t changes = 0;
        bool withLayer = false;
    };
    std::optional<LastTick> m_lastTick;

    AliveToken m_alive;
};
