/*
 * Launches the application through the shell fixture and checks what the launch leaves behind:
 * view and screen metrics, the first scene, preloaded music, and the calls made to the host and
 * the ad plugins. The fixture records host calls, sounds and log lines, and the tests query that
 * record afterwards. Settings, language, network state and plugin factories have to be in place
 * before launch(), because the game reads them while it starts. Tests that take the game down
 * reset the director first, and then the application or its services.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "app/AppMain.hpp"
#include "app/TitleScene.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/Layer.hpp"
#include "engine/PluginManager.hpp"
#include "engine/ProtocolAds.hpp"
#include "engine/StandInAds.hpp"
#include "engine/View.hpp"
#include "online/AdNetworks.hpp"
#include "online/AdlantisAdsListener.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/AppSettings.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Game.hpp"
#include "screen/LocalizedString.hpp"
#include "screen/Util.hpp"

namespace {

using engine::ResolutionPolicy;

// One frame size with the view and centre it must lead to; visible and center are in design units,
// not pixels.
struct LaunchCase {
    const char* reason;
    float frameWidth, frameHeight;
    ResolutionPolicy policy;
    engine::Size visible;
    engine::Vec2 center;
};
// GoogleTest finds this overload by the type's namespace and shows the reason for a failed case
// instead of the struct's raw bytes.
void PrintTo(const LaunchCase& c, std::ostream* os) {
    *os << c.reason;
}

// The fixture is already a test class, so only the parameter interface is added; TestWithParam
// would bring in a second testing::Test base.
class AppMainLaunchTest : public shelltest::ShellFixture,
                          public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(AppMainLaunchTest, SetsUpTheViewAndTheMetrics) {
    const LaunchCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    launch(c.frameWidth, c.frameHeight);

    const auto* director = engine::Director::getInstance();
    const engine::View* view = director->getView();
    EXPECT_EQ(view->getResolutionPolicy(), c.policy);
    // The design size stays as asked in all the cases; only the visible size follows the frame.
    EXPECT_EQ(view->getDesignResolutionSize(), engine::Size(640, 960));
    EXPECT_EQ(view->getVisibleSize(), c.visible);
    EXPECT_EQ(view->getContentScaleFactor(), 1.0f);
    // The launch fills in these static values, and the layout of the screens depends on them, so
    // they must match the view's visible size.
    EXPECT_EQ(Util::POINT_CENTER, c.center);
    EXPECT_EQ(Util::POINT_SCREEN, engine::Vec2(c.visible.width, c.visible.height));
    EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths(), std::vector<std::string>{"hd"});
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getAnimationInterval(), 0.016666666666666666);
}

// 960/640 is exactly 1.5 and counts as tall. At 720x1280 the width stays 640 and the height is
// 1280*640/720 = 1137.8, taken up to 1138, with its middle at 569. At 768x1024 the height stays
// 960 and the width is 768*960/1024 = 720, with its middle at 360.
INSTANTIATE_TEST_SUITE_P(
    Frames, AppMainLaunchTest,
    ::testing::Values(LaunchCase{"aspect exactly 1.5 takes the fixed-width branch",
                                 640,
                                 960,
                                 ResolutionPolicy::FixedWidth,
                                 {640, 960},
                                 {320, 480}},
                      LaunchCase{"a taller frame keeps the width",
                                 720,
                                 1280,
                                 ResolutionPolicy::FixedWidth,
                                 {640, 1138},
                                 {320, 569}},
                      LaunchCase{"a wider frame keeps the height",
                                 768,
                                 1024,
                                 ResolutionPolicy::FixedHeight,
                                 {720, 960},
                                 {360, 480}}));

// Launched as the runner launches the game: with its ad networks' stand-ins.
class AppMainTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // Registered before any launch, because the game loads its ad plugin while it starts and
        // would find no factory later.
        AdNetworks::registerStandIns();
    }
};

TEST_F(AppMainTest, RegistersItselfAndRunsTheSplashFirst) {
    launch();
    EXPECT_EQ(AppMain::getInstance(), app.get());
    ASSERT_NE(app->game, nullptr);
    EXPECT_EQ(app->game->myDidEnterBackground, 0);
    // The launch only hands the scene to the director; it takes a frame before it is the running
    // one.
    frames(1);
    EXPECT_EQ(runningScreen(), "SplashScene");

    // Destroying the application must also clear the instance pointer, or getInstance would return
    // a dead object.
    app.reset();
    EXPECT_EQ(AppMain::getInstance(), nullptr);
}

TEST_F(AppMainTest, StartSceneOverrideServesOneLaunchOnly) {
    launch(640, 960, [] { return TitleScene::createScene(); });
    frames(1);
    EXPECT_EQ(runningScreen(), "TitleScene");

    // The director lets go of the title scene before the application it belongs to is destroyed.
    engine::Director::reset();
    app.reset();
    // No factory is given this time. The splash shows that the first one was used up and not kept
    // for later launches.
    launch();
    frames(1);
    EXPECT_EQ(runningScreen(), "SplashScene");
}

TEST_F(AppMainTest, StartSceneFactoryWithoutASceneFallsBackToTheSplash) {
    // The factory is there but returns a null scene, which must not reach the director.
    launch(640, 960, [] { return engine::RefPtr<engine::Scene>(); });
    frames(1);
    EXPECT_EQ(runningScreen(), "SplashScene");
}

// The host calls Game::init makes itself, in the order the host expects them
// (initGameFeat among them, although the bridge never passes it on).
std::vector<std::string> initCalls(const std::vector<std::string>& methods) {
    // The filter drops host calls made by other parts of the launch. Order and repeats survive, so
    // two calls of addAdfurikun stay two entries.
    static const std::set<std::string> own = {
        "initWebView",    "initGameShare",          "setGameShareInfo", "initAidSDK",
        "initAppExTrade", "checkNetworkConnection", "initGameFeat",     "initFacebook",
        "initAdfurikun",  "addAdfurikun",           "hideAdfurikun"};
    std::vector<std::string> calls;
    std::copy_if(methods.begin(), methods.end(), std::back_inserter(calls),
                 [](const std::string& m) { return own.count(m) != 0; });
    return calls;
}

TEST_F(AppMainTest, GameInitCallsTheHostInOrderWithTheSettings) {
    auto& settings = AppSettings::instance();
    settings.set(AppSettings::kShareLink, "example.com/tellumbo");
    settings.set(AppSettings::kAidMediaCode, "aid-code");
    settings.set(AppSettings::kAppExTradeNumber, "77");
    settings.set(AppSettings::kAppExTradeKey, "0123456789abcdef0123456789abcdef");
    settings.set(AppSettings::kAdfurikunAppId1, "first-spot");
    settings.set(AppSettings::kAdfurikunAppId2, "second-spot");
    launch();

    // initGameFeat passes the filter but is missing from this list, so the test would fail if the
    // bridge began to pass it on. Both spots are added before either is hidden.
    EXPECT_EQ(initCalls(hostMethods()),
              (std::vector<std::string>{"initWebView", "initGameShare", "setGameShareInfo",
                                        "initAidSDK", "initAppExTrade", "checkNetworkConnection",
                                        "initFacebook", "initAdfurikun", "addAdfurikun",
                                        "addAdfurikun", "hideAdfurikun", "hideAdfurikun"}));
    using nlohmann::json;
    EXPECT_EQ(hostCalls("setGameShareInfo").at(0)["args"],
              json({"Title", "Desc", "example.com/tellumbo", "Icon@2x.png"}));
    EXPECT_EQ(hostCalls("initAidSDK").at(0)["args"], json({"aid-code"}));
    // The trade number is stored as the text "77" and must reach the host as a number, while the
    // key stays text.
    EXPECT_EQ(hostCalls("initAppExTrade").at(0)["args"],
              json({77, "0123456789abcdef0123456789abcdef"}));
    EXPECT_EQ(hostCalls("initFacebook").at(0)["args"], json({false}));
    const auto adfurikun = hostCalls("addAdfurikun");
    // The size is asserted before the entries are read by index, so a missing call ends the test
    // here.
    ASSERT_EQ(adfurikun.size(), 2u);
    // The spots lie 200 units to either side of the screen centre: 320-200 = 120 and 320+200 =
    // 520.
    EXPECT_EQ(adfurikun[0]["args"], json({"first-spot", 120, 180}));
    EXPECT_EQ(adfurikun[1]["args"], json({"second-spot", 520, 180}));
    const auto hidden = hostCalls("hideAdfurikun");
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[0]["args"], json({1}));
    EXPECT_EQ(hidden[1]["args"], json({2}));
}

TEST_F(AppMainTest, AdfurikunSpotsFollowTheScreenCentre) {
    // This frame is 720 units wide with its centre at 360, so the spots move to 160 and 560. The
    // centre's height is 480 as in a 640x960 frame, which leaves y at 180.
    launch(768, 1024);
    const auto adfurikun = hostCalls("addAdfurikun");
    ASSERT_EQ(adfurikun.size(), 2u);
    EXPECT_EQ(adfurikun[0]["args"][1], 160);
    EXPECT_EQ(adfurikun[0]["args"][2], 180);
    EXPECT_EQ(adfurikun[1]["args"][1], 560);
}

TEST_F(AppMainTest, PreloadsTheSixPiecesOfMusicInOrder) {
    launch();
    // The full list is compared, so a sound operation of any other kind during the launch would
    // fail too.
    EXPECT_EQ(soundOps(), (std::vector<std::string>{
                              "preloadBGM sounds/V708-08.mp3", "preloadBGM sounds/439-16.mp3",
                              "preloadBGM sounds/MIX1-224.mp3", "preloadBGM sounds/426-06.mp3",
                              "preloadBGM sounds/348-17.mp3", "preloadBGM sounds/SC-7803.mp3"}));
}

TEST_F(AppMainTest, PreloadsMusicEvenWithSoundOff) {
    // Saved before the launch, so the game starts with sound already off. All six pieces are still
    // preloaded and are thus ready if the player turns sound on later.
    AudioManager::saveSoundSettings(false);
    launch();
    EXPECT_EQ(soundOps().size(), 6u);
}

// Separates asking for the network from the answer: asksNetwork is whether the host is called at
// all, line is what the game then logs.
struct NetworkCase {
    const char* reason;
    const char* deviceLanguage;
    bool network;
    bool asksNetwork;
    const char* line; // nullptr: neither line
};
void PrintTo(const NetworkCase& c, std::ostream* os) {
    *os << c.reason;
}

class AppMainNetworkTest : public shelltest::ShellFixture,
                           public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(AppMainNetworkTest, AdstirNeedsJapaneseAndANetwork) {
    const NetworkCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    // Language and network are set before the launch, which is when the game looks at them.
    engine::Application::setCurrentLanguage(c.deviceLanguage);
    host.network = c.network;
    launch();

    EXPECT_EQ(hostCalls("checkNetworkConnection").size(), c.asksNetwork ? 1u : 0u);
    // Both lines are checked in each case, so logging the wrong one fails as surely as logging
    // none. The null test comes first because a std::string must not be built from a null pointer.
    EXPECT_EQ(logged("yes network"), c.line != nullptr && std::string(c.line) == "yes network");
    EXPECT_EQ(logged("no network"), c.line != nullptr && std::string(c.line) == "no network");
}

// The language decides first: for "en" the host is not asked, whatever the state of the network.
// Only for "ja" does the answer choose between the two lines.
INSTANTIATE_TEST_SUITE_P(
    Languages, AppMainNetworkTest,
    ::testing::Values(NetworkCase{"Japanese with a connection", "ja", true, true, "yes network"},
                      NetworkCase{"Japanese offline", "ja", false, true, "no network"},
                      NetworkCase{"other languages never ask", "en", true, false, nullptr},
                      NetworkCase{"nor when offline", "en", false, false, nullptr}));

// Null if the plugin is not loaded and also if it is of another type, so callers assert the result
// before they use it.
engine::StandInAds* interstitial() {
    return dynamic_cast<engine::StandInAds*>(
        engine::PluginManager::getInstance()->getLoadedPlugin("AdsAdlantisInterstitial"));
}

TEST_F(AppMainTest, ConfiguresTheInterstitialAndShowsItCentred) {
    // The escaped %3D must arrive at the plugin unchanged and not decoded to an equals sign.
    AppSettings::instance().set(AppSettings::kAdlantisPublisherId, "pub%3D42");
    launch();
    engine::StandInAds* ads = interstitial();
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(app->game->adlantisAds, ads);
    EXPECT_EQ(ads->getDeveloperInfo(), (engine::TAdsInfo{{"AdlantisPublisherID", "pub%3D42"}}));
    ASSERT_NE(app->game->adlantisListener, nullptr);
    EXPECT_EQ(ads->getAdsListener(), app->game->adlantisListener.get());

    app->game->showAdlantisAds();
    EXPECT_TRUE(ads->isShowing());
    EXPECT_EQ(ads->getPosition(), engine::ProtocolAds::kPosCenter);
    // The publisher id went in as developer info during the launch, so showing the ad passes no
    // info of its own.
    EXPECT_TRUE(ads->getShownInfo().empty());
}

TEST_F(AppMainTest, WithoutTheInterstitialPluginShowingDoesNothing) {
    engine::PluginManager::getInstance()->registerFactory(
        "AdsAdlantisInterstitial",
        [](const std::string&) { return std::unique_ptr<engine::PluginProtocol>(); });
    launch();
    EXPECT_EQ(app->game->adlantisAds, nullptr);
    // Events of the launch are dropped, so an empty list below speaks for showAdlantisAds alone.
    clearTrace();
    app->game->showAdlantisAds();
    EXPECT_TRUE(events("ads").empty());
}

TEST_F(AppMainTest, AHubGoneLeavesThePluginNoListener) {
    launch();
    engine::StandInAds* ads = interstitial();
    ASSERT_NE(ads, nullptr);
    engine::Director::reset();
    app.reset();
    // The listener belongs to the game, while the plugin stays with the plugin manager and
    // outlives it. A pointer left in the plugin would dangle, and the next ad event would call
    // through it.
    EXPECT_EQ(ads->getAdsListener(), nullptr);
}

TEST_F(AppMainTest, TheDialogAdSpeaksTheApplicationsLocalizedText) {
    const std::string texts = engine::FileUtils::getInstance()->getResourceRoot() + "/hd";
    std::filesystem::create_directories(texts);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the texts are reloaded.
    std::ofstream(texts + "/Localized_ja")
        << "\"NOTICE_TEXT\" = \"お知らせ\";\n\"CANCEL_TEXT\" = \"やめる\";\n"
           "\"INSTALL_TEXT\" = \"入れる\";\n";
    // Discards texts read before the file was written; otherwise the dialog could still show the
    // old ones.
    reloadLocalizedStrings();
    launch();
    AdvertisementManager& ads = *app->game->adManager;
    ads.setcanShowDialogAds(true);
    ads.setDialogAds("market://tellumbo", "Try it", 10);
    auto layer = engine::Layer::create();
    // Setting the dialog does not show it by itself; the manager does that from its tick, with a
    // layer at hand.
    ads.tick(1 / 60.f, layer.get());
    reloadLocalizedStrings();

    const auto shown = hostCalls("showDialogAds");
    ASSERT_EQ(shown.size(), 1u);
    // Heading, cancel and install labels come from the localized file, the message and the link
    // from setDialogAds.
    EXPECT_EQ(shown[0]["args"],
              nlohmann::json({"お知らせ", "Try it", "やめる", "入れる", "market://tellumbo"}));
}

TEST_F(AppMainTest, DeinitEmptiesTheServices) {
    launch();
    // The three services are known to exist before deinit, so the null checks at the end show that
    // deinit removed them.
    ASSERT_NE(app->game->adManager, nullptr);
    ASSERT_NE(app->game->login, nullptr);
    ASSERT_NE(app->game->leaderboard, nullptr);
    // The running scene is released first, so nothing on screen is left to use a service once it
    // is gone.
    engine::Director::reset();
    // Only the services go: the game object itself stays with the application and can still be
    // read below.
    app->game->deinit();
    EXPECT_EQ(app->game->adManager, nullptr);
    EXPECT_EQ(app->game->login, nullptr);
    EXPECT_EQ(app->game->leaderboard, nullptr);
}

} // namespace
