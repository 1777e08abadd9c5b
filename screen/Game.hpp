#pragma once

#include <memory>

namespace engine {
class ProtocolAds;
}
class AdvertisementManager;
class ApplicationLogin;
class Leaderboard;
class AdlantisAdsListener;

// The service hub: creates and configures the online services once at launch
// (init, in a fixed order the host and the ad networks rely on) and owns them
// for the life of the process. The application object owns the one hub;
// screens reach it through getInstance(), which answers the hub made last
// while it lives.
class Game {
public:
    Game();
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    static Game* getInstance();

    void init();
    void deinit();
    // A full-screen ad, when the interstitial plug-in is there.
    void showAdlantisAds();

    std::unique_ptr<ApplicationLogin> login;
    std::unique_ptr<AdvertisementManager> adManager;
    std::unique_ptr<Leaderboard> leaderboard;
    // Installed on the interstitial plug-in; lives for the process.
    std::unique_ptr<AdlantisAdsListener> adlantisListener;
    engine::ProtocolAds* adlantisAds = nullptr; // owned by the plug-in manager
    // 1 when the application last went to the background while a play was on
    // screen: set by the application object, consumed by the pause menu,
    // cleared by the game scene's teardown.
    int myDidEnterBackground = 0;

private:
    void initHostServices();
    void configureNetworkAds();
    void initInterstitial();
    void initAdfurikun();
};
