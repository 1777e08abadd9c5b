/*
 * Builds the ad manager, login and leaderboard, then sets up the host's services, network ads,
 * music preloading and the interstitial plug-in, all from init(). The constructor only registers
 * the hub for getInstance(), so the service pointers are null until init() runs and again after
 * deinit(). The plug-in belongs to its manager while the hub owns the listener installed on it,
 * which is why destruction has to unhook the two.
 */
#include "screen/Game.hpp"

#include "engine/Application.hpp"
#include "engine/Log.hpp"
#include "engine/PluginManager.hpp"
#include "engine/ProtocolAds.hpp"
#include "online/AdlantisAdsListener.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/AppSettings.hpp"
#include "online/ApplicationLogin.hpp"
#include "online/CommonFunction.hpp"
#include "online/Leaderboard.hpp"
#include "screen/AudioManager.hpp"
#include "screen/LocalizedString.hpp"
#include "screen/Util.hpp"

namespace {

constexpr const char* kInterstitialPlugin = "AdsAdlantisInterstitial";
constexpr const char* kSmartMadLanguage = "中文 (中国)";
constexpr int kAdRatio = 100;

constexpr const char* kPreloadedMusic[] = {
    "sounds/V708-08.mp3", "sounds/439-16.mp3", "sounds/MIX1-224.mp3",
    "sounds/426-06.mp3",  "sounds/348-17.mp3", "sounds/SC-7803.mp3",
};

const char* setting(const char* key) {
    return AppSettings::instance().get(key).c_str();
}

Game* s_instance = nullptr;

} // namespace

Game::Game() {
    s_instance = this;
}

Game* Game::getInstance() {
    return s_instance;
}

Game::~Game() {
    // With two hubs made, A then B, destroying A leaves B registered, while destroying B leaves
    // none even if A still lives.
    if (s_instance == this)
        s_instance = nullptr;
    deinit();
    // The plug-in outlives the hub; it must not keep calling a listener that
    // dies with it. Only a plug-in the manager still holds is touched.
    auto* plugins = engine::PluginManager::getInstance();
    // Done in the destructor body because the listener member is destroyed only after it. The
    // plug-in pointer is compared before it is dereferenced, and a listener installed by someone
    // else is left in place.
    if (adlantisAds != nullptr && plugins->getLoadedPlugin(kInterstitialPlugin) == adlantisAds &&
        adlantisAds->getAdsListener() == adlantisListener.get())
        adlantisAds->setAdsListener(nullptr);
}

void Game::init() {
    Util::init();

    // Made before the login, which is handed a raw pointer to it.
    adManager = std::make_unique<AdvertisementManager>();
    adManager->setTextSource([](const char* key) { return localizedString(key); });
    adManager->setIconPos(engine::Vec2(100, 300));

    login = std::make_unique<ApplicationLogin>();
    login->init(adManager.get());
    login->login();

    leaderboard = std::make_unique<Leaderboard>();

    initHostServices();
    configureNetworkAds();
    for (const char* music : kPreloadedMusic)
        AudioManager::preloadBGM(music);
    CommonFunction::getInstance()->initGameFeat(setting(AppSettings::kGameFeatSiteId));
    initInterstitial();
    CommonFunction::getInstance()->initFacebook(false);
    initAdfurikun();
}

void Game::initHostServices() {
    auto* host = CommonFunction::getInstance();
    host->initWebView();
    host->initGameShare();
    host->setGameShareInfo("Title", "Desc", setting(AppSettings::kShareLink), "Icon@2x.png");
    host->initAidSDK(setting(AppSettings::kAidMediaCode));
    host->initAppExTrade(AppSettings::instance().getInt(AppSettings::kAppExTradeNumber),
                         setting(AppSettings::kAppExTradeKey));
}

void Game::configureNetworkAds() {
    auto* host = CommonFunction::getInstance();
    if (engine::Application::isJapanese()) {
        // Asked once per call: a Japanese device that is offline at this moment gets no Adstir
        // setup from it.
        if (host->checkNetworkConnection()) {
            engine::Log::print("yes network");
            adManager->setAdstir(setting(AppSettings::kAdstirMediaId),
                                 setting(AppSettings::kAdstirFrameNo), kAdRatio);
        } else {
            engine::Log::print("no network");
        }
    }
    if (host->getApplicationLanguage() == kSmartMadLanguage)
        adManager->setSmartMad(setting(AppSettings::kSmartMadAppId),
                               setting(AppSettings::kSmartMadSlotId), true, kAdRatio);
}

void Game::initInterstitial() {
    engine::PluginProtocol* plugin =
        engine::PluginManager::getInstance()->loadPlugin(kInterstitialPlugin);
    // The cast gives null both when no plug-in was loaded and when the loaded one is not an ads
    // plug-in, so each use of adlantisAds checks for null first.
    adlantisAds = dynamic_cast<engine::ProtocolAds*>(plugin);
    if (adlantisAds != nullptr)
        adlantisAds->configDeveloperInfo(
            {{"AdlantisPublisherID",
              AppSettings::instance().get(AppSettings::kAdlantisPublisherId)}});

    adlantisListener = std::make_unique<AdlantisAdsListener>();
    if (adlantisAds != nullptr)
        adlantisAds->setAdsListener(adlantisListener.get());
}

void Game::initAdfurikun() {
    auto* host = CommonFunction::getInstance();
    host->initAdfurikun();
    // With a centre at (320, 480), for example, the two go to (120, 180) and (520, 180).
    const int y = static_cast<int>(Util::POINT_CENTER.y - 300);
    host->addAdfurikun(setting(AppSettings::kAdfurikunAppId1),
                       static_cast<int>(Util::POINT_CENTER.x - 200), y);
    host->addAdfurikun(setting(AppSettings::kAdfurikunAppId2),
                       static_cast<int>(Util::POINT_CENTER.x + 200), y);
    host->hideAdfurikun(1);
    host->hideAdfurikun(2);
}

// Can run twice, as the destructor calls it again and resetting an empty pointer does nothing. The
// listener and the plug-in pointer are kept, because the destructor still needs both to unhook
// them.
void Game::deinit() {
    adManager.reset();
    login.reset();
    leaderboard.reset();
}

void Game::showAdlantisAds() {
    if (adlantisAds != nullptr)
        adlantisAds->showAds({}, engine::ProtocolAds::kPosCenter);
}
