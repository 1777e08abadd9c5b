#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "AdsTestFixture.hpp"
#include "engine/PluginManager.hpp"
#include "engine/StandInAds.hpp"
#include "online/AdNetworks.hpp"
#include "online/AdlantisAdsListener.hpp"
#include "online/MyAdsListener.hpp"

namespace {

using onlinetest::AdsFixture;
using testsupport::LogCapture;
using testsupport::TraceCapture;
using M = AdvertisementManager;

// Looks the plugin up afresh on each call, because the table tests destroy the PluginManager
// between rows and a kept pointer would dangle. The cast gives null for a plugin that is not a
// StandInAds.
engine::StandInAds* plugin(const char* name) {
    return dynamic_cast<engine::StandInAds*>(
        engine::PluginManager::getInstance()->getLoadedPlugin(name));
}

class BannerAdsTest : public AdsFixture {
protected:
    void SetUp() override {
        AdsFixture::SetUp();
        AdNetworks::registerStandIns();
    }

    // Draws `count` banners, one per 30 s, after switching on; answers the
    // slot of every draw line.
    std::vector<int> drawBanners(int count) {
        // Opened before the switch so that the first draw is counted. Captures can nest:
        // OneNetworkStaysOnScreen keeps its own open around this call and sees the same lines.
        LogCapture log;
        m_manager->setCanShowBannerAds(true);
        // The first draw comes with the first tick after switching on, not 30 s later, so only
        // count - 1 long ticks follow. For a count of 3 the ticks are 1/60 s, 30 s and 30 s.
        tick(1 / 60.f);
        for (int i = 1; i < count; ++i) {
            tick(30.0f);
        }
        return drawnSlots(log);
    }

    static std::vector<int> drawnSlots(const LogCapture& log) {
        std::vector<int> slots;
        for (const std::string& line : log.matching("Banner Ads Show: ")) {
            // In "Banner Ads Show: -1->0" the minus sign is followed by a digit, so the first "->"
            // found is the arrow; skipping its two characters leaves "0", the slot switched to.
            slots.push_back(std::stoi(line.substr(line.find("->") + 2)));
        }
        return slots;
    }
};

TEST_F(BannerAdsTest, SettersConfigureTheirSlots) {
    struct Row {
        const char* network;
        std::function<void(M&)> set;
        int slot;
        const char* plugin;
        engine::TAdsInfo developerInfo;
        engine::TAdsInfo showInfo;
    };
    // Some slots share a plugin: AppBank and SmartMad use AdsNend as nend does, and mediation uses
    // AdsAdmob. The slot, not the plugin name, tells such rows apart.
    const Row rows[] = {
        {"AdMob",
         [](M& m) { m.setAdmob("pub", 1); },
         M::kSlotAdmob,
         "AdsAdmob",
         {{"AdmobID", "pub"}},
         {{"AdmobType", "1"}, {"AdmobSizeEnum", "1"}}},
        {"nend",
         [](M& m) { m.setNend("key", "spot", 1); },
         M::kSlotNend,
         "AdsNend",
         {{"NendKey", "key"}, {"NendID", "spot"}},
         {{"NendType", "1"}, {"NendSizeEnum", "1"}}},
        {"AppBank",
         [](M& m) { m.setAppBank("key", "spot", 1); },
         M::kSlotAppBank,
         "AdsNend",
         {{"NendKey", "key"}, {"NendID", "spot"}},
         {{"NendType", "1"}, {"NendSizeEnum", "1"}}},
        {"i-mobile",
         [](M& m) { m.setImobile("p", "m", "s", 1); },
         M::kSlotImobile,
         "AdsImobile",
         {{"PublisherID", "p"}, {"MediaID", "m"}, {"SpotID", "s"}},
         {{"ImobileType", "1"}, {"ImobileSizeEnum", "1"}}},
        {"Wingit",
         [](M& m) { m.setWingit("w", 1); },
         M::kSlotWingit,
         "AdsWingit",
         {{"WingitID", "w"}},
         {{"WingitType", "1"}, {"WingitSizeEnum", "1"}}},
        {"AMoAd",
         [](M& m) { m.setAmoad("sid", 1); },
         M::kSlotAmoad,
         "AdsAmoad",
         {{"AmoadID", "sid"}},
         {{"AmoadType", "1"}, {"AmoadSizeEnum", "1"}}},
        {"AdMob mediation",
         [](M& m) { m.setAdmediation("k", 1); },
         M::kSlotAdmediation,
         "AdsAdmob",
         {{"AdmobID", "k"}},
         {{"AdmobType", "1"}, {"AdmobSizeEnum", "1"}}},
        {"AdStir",
         [](M& m) { m.setAdstir("media", "1", 1); },
         M::kSlotAdstir,
         "AdsAdstir",
         {{"AdstirMediaID", "media"}, {"AdstirFrameNo", "1"}},
         {{"AdstirType", "1"}, {"AdstirSizeEnum", "1"}}},
        {"SmartMad",
         [](M& m) { m.setSmartMad("app", "slot", true, 1); },
         M::kSlotSmartMad,
         "AdsNend",
         {},
         {{"SmartMadType", "1"}, {"SmartMadSizeEnum", "1"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.network);
        // The manager goes first, because its destruction takes its listener off the plugins,
        // which must still exist then. A new registry per row keeps the settings of one network
        // from showing up in the next row that shares its plugin.
        m_manager.reset();
        engine::PluginManager::destroyInstance();
        AdNetworks::registerStandIns();
        m_manager = std::make_unique<AdvertisementManager>();
        row.set(*m_manager);
        // An assertion rather than an expectation, as the lines below dereference the plugin.
        ASSERT_NE(plugin(row.plugin), nullptr);
        EXPECT_EQ(m_manager->getBannerAds(row.slot), plugin(row.plugin));
        EXPECT_EQ(plugin(row.plugin)->getDeveloperInfo(), row.developerInfo);
        // SmartMad is the one row without a listener and with empty developer info: its
        // identifiers go to the host through initSmartMad, which is checked after the loop.
        EXPECT_EQ(plugin(row.plugin)->getAdsListener() != nullptr, row.slot != M::kSlotSmartMad);

        m_manager->setCanShowBannerAds(true);
        tick(1 / 60.f);
        EXPECT_TRUE(plugin(row.plugin)->isShowing());
        EXPECT_EQ(plugin(row.plugin)->getShownInfo(), row.showInfo);
        // No row sets a gravity, so 4 is the position a new manager passes on.
        EXPECT_EQ(plugin(row.plugin)->getPosition(), 4);
    }
    // The recorded calls outlive the managers replaced in the loop, so the SmartMad row can still
    // be checked here. The boolean argument is recorded as text.
    EXPECT_EQ(m_host->callsOf("initSmartMad").at(0).args,
              (std::vector<std::string>{"app", "slot", "true"}));
}

TEST_F(BannerAdsTest, OneNetworkStaysOnScreen) {
    m_manager->setAdmob("pub", 100);
    LogCapture log;
    TraceCapture trace;
    // With one weighted slot each remainder lands on slot 0. Each draw writes its log line, even
    // for 0->0, but only the change from -1 may reach the plugin, hence three log lines and one
    // "show" in the trace.
    EXPECT_EQ(drawBanners(3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(log.matching("Banner Ads Show: "),
              (std::vector<std::string>{"Banner Ads Show: -1->0", "Banner Ads Show: 0->0",
                                        "Banner Ads Show: 0->0"}));
    int shows = 0;
    for (const std::string& line : trace.lines()) {
        shows += line.find("\"op\":\"show\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(plugin("AdsAdmob")->isShowing());
}

// The draw is lrand48() mod the sum of the weights, walked over the slots
// in order; expected slots are computed from the same generator state.
TEST_F(BannerAdsTest, DrawsFollowTheWeights) {
    // expected maps a remainder from 0 to sum - 1 to a slot, and sum must equal the total of the
    // weights that count, or the prediction divides by another number than the manager does.
    struct Row {
        const char* reason;
        std::function<void(M&)> configure;
        std::function<int(long r)> expected;
        long sum;
    };
    const Row rows[] = {
        {"AdMob 70, nend 30: 0 … 69 AdMob, 70 … 99 nend",
         [](M& m) {
             m.setAdmob("a", 70);
             m.setNend("k", "s", 30);
         },
         [](long r) { return r < 70 ? 0 : 1; }, 100},
        {"ratio 0 is never drawn",
         [](M& m) {
             m.setAdmob("a", 0);
             m.setNend("k", "s", 5);
         },
         [](long) { return 1; }, 5},
        {"a negative ratio counts as 0",
         [](M& m) {
             // Added as it stands, -50 would make the sum -40. Counted as 0 it leaves a sum of 10,
             // and each remainder from 0 to 9 belongs to nend.
             m.setAdmob("a", -50);
             m.setNend("k", "s", 10);
         },
         [](long) { return 1; }, 10},
        {"AdMob 1, AdStir 3 (slot 8 walks after slot 0)",
         [](M& m) {
             // AdStir is configured first on purpose: remainder 0 still goes to AdMob and 1, 2 and
             // 3 to AdStir, so the slot number decides the order of the walk, not the order of the
             // setters.
             m.setAdstir("m", "1", 3);
             m.setAdmob("a", 1);
         },
         [](long r) { return r < 1 ? 0 : 8; }, 4},
    };
    for (const Row& row : rows) {
        for (const long seed : {1L, 42L, 20240601L}) {
            SCOPED_TRACE(std::string(row.reason) + ", seed " + std::to_string(seed));
            m_manager.reset();
            engine::PluginManager::destroyInstance();
            AdNetworks::registerStandIns();
            m_manager = std::make_unique<AdvertisementManager>();
            row.configure(*m_manager);

            // The first pass predicts 20 slots, and the second seeding below lets the manager draw
            // from the same numbers. This holds only while a draw takes exactly one lrand48()
            // value and nothing else uses the generator in between; one extra call would shift the
            // predictions that follow.
            srand48(seed);
            std::vector<int> expected;
            for (int i = 0; i < 20; ++i) {
                expected.push_back(row.expected(lrand48() % row.sum));
            }
            srand48(seed);
            EXPECT_EQ(drawBanners(20), expected);
        }
    }
}

// A sum of 0 leaves nothing to take a remainder by, so no draw may take place at all: there is no
// log line and the current slot stays -1.
TEST_F(BannerAdsTest, AllRatiosZeroShowsNothing) {
    m_manager->setAdmob("a", 0);
    m_manager->setNend("k", "s", 0);
    EXPECT_TRUE(drawBanners(5).empty());
    EXPECT_FALSE(plugin("AdsAdmob")->isShowing());
    EXPECT_EQ(m_manager->getCurrentBannerAds(), -1);
}

TEST_F(BannerAdsTest, SmartMadIsSwitchedThroughTheHost) {
    m_manager->setSmartMad("app", "slot", true, 50);
    m_manager->setAdmob("a", 50);
    // A seed whose draws give both slots, each after the other.
    srand48(7);
    std::vector<int> expected;
    for (int i = 0; i < 12; ++i) {
        // The slots are walked in order, so AdMob in slot 0 owns remainders 0 to 49 and SmartMad
        // in slot 7 owns 50 to 99, although SmartMad was configured first.
        expected.push_back(lrand48() % 100 < 50 ? 0 : 7);
    }
    srand48(7);
    m_manager->setCanShowBannerAds(true);
    int previous = -1;
    bool sawSwitchTo7 = false;
    bool sawSwitchTo0 = false;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE("draw " + std::to_string(i));
        // Cleared before each tick, so that methodsSince(0) below covers the calls of this draw
        // alone.
        m_host->clear();
        tick(i == 0 ? 1 / 60.f : 30.0f);
        const int now = expected[i];
        EXPECT_EQ(m_manager->getCurrentBannerAds(), now);
        // Drawing the slot already on screen must not bother the host. previous needs no update
        // here, as it equals now.
        if (now == previous) {
            EXPECT_TRUE(m_host->calls().empty());
            continue;
        }
        // previous starts at -1, so a first draw of slot 0 counts as a change too and is expected
        // to send hideSmartMad although SmartMad was never shown.
        EXPECT_EQ(m_host->methodsSince(0),
                  std::vector<std::string>{now == 7 ? "showSmartMad" : "hideSmartMad"});
        EXPECT_EQ(plugin("AdsNend")->isShowing(), now == 7);
        EXPECT_EQ(plugin("AdsAdmob")->isShowing(), now == 0);
        // The first draw comes from -1 and sets neither flag. Without both flags the loop could
        // pass without having seen SmartMad both come and go.
        sawSwitchTo7 |= now == 7 && previous == 0;
        sawSwitchTo0 |= now == 0 && previous == 7;
        previous = now;
    }
    EXPECT_TRUE(sawSwitchTo7 && sawSwitchTo0) << "pick a seed that switches both ways";

    m_host->clear();
    // Switching off hides at once, without waiting for a tick.
    m_manager->setCanShowBannerAds(false);
    EXPECT_EQ(m_host->methodsSince(0), std::vector<std::string>{"hideSmartMad"});
}

TEST_F(BannerAdsTest, TwoScreensTickingEveryFrameStillDrawEvery30Seconds) {
    m_manager->setAdmob("a", 100);
    m_manager->setCanShowBannerAds(true);
    const auto pauseMenu = engine::Layer::create();
    LogCapture log;
    std::vector<int> drawnAt;
    // 3700 frames at 1/60 s are about 61.7 s, enough for draws at 0, 30 and 60 s but not at 90 s.
    // If both screens' ticks added to the timer, the draws would come every 900 frames and there
    // would be five.
    for (int frame = 0; frame < 3700; ++frame) {
        const int before = log.count("Banner Ads Show: ");
        tickWith(pauseMenu.get(), 1 / 60.f);
        if (log.count("Banner Ads Show: ") > before) {
            drawnAt.push_back(frame);
        }
    }
    ASSERT_EQ(drawnAt.size(), 3u);
    EXPECT_EQ(drawnAt[0], 0);
    // One frame of tolerance covers the rounding from adding up 1/60 as a float.
    EXPECT_NEAR(drawnAt[1], 1800, 1);
    EXPECT_NEAR(drawnAt[2], 3600, 1);
}

// The second screen's tick in a frame is passed over only while nothing
// changed: banners switched on between the two ticks show in that frame.
TEST_F(BannerAdsTest, ASwitchTurnedOnBetweenTwoTicksOfAFrameCountsAtTheSecond) {
    m_manager->setAdmob("a", 100);
    const auto pauseMenu = engine::Layer::create();
    LogCapture log;
    // The manager is ticked directly here, so that the switch can fall between ticks of the same
    // frame. The last call repeats the one before it with only the switch changed, so the draw can
    // come from nothing else.
    m_manager->tick(1 / 60.f, m_layer.get());
    m_manager->tick(1 / 60.f, pauseMenu.get());
    EXPECT_TRUE(log.matching("Banner Ads Show: ").empty()) << "banners are off";
    m_manager->setCanShowBannerAds(true);
    m_manager->tick(1 / 60.f, pauseMenu.get());
    EXPECT_EQ(log.matching("Banner Ads Show: "),
              std::vector<std::string>{"Banner Ads Show: -1->0"});
    EXPECT_TRUE(plugin("AdsAdmob")->isShowing());
}

TEST_F(BannerAdsTest, TheFirstConfigurationOfASlotStays) {
    m_manager->setAdmob("first", 10);
    m_manager->setAdmob("second", 90);
    // The second call is dropped as a whole: the ratio is neither replaced by 90 nor raised to
    // 100, and the plugin keeps the first identifier. For SmartMad this also means that the host
    // is initialised once.
    EXPECT_EQ(m_manager->getBannerAdsRatio(M::kSlotAdmob), 10);
    EXPECT_EQ(plugin("AdsAdmob")->getDeveloperInfo(), (engine::TAdsInfo{{"AdmobID", "first"}}));
    m_manager->setSmartMad("a", "b", true, 5);
    m_manager->setSmartMad("c", "d", true, 6);
    EXPECT_EQ(m_host->callsOf("initSmartMad").size(), 1u);
    EXPECT_EQ(m_manager->getBannerAdsRatio(M::kSlotSmartMad), 5);
}

TEST_F(BannerAdsTest, SwitchingOffAndOnWithinAFrameDrawsAtTheNextTick) {
    m_manager->setAdmob("a", 100);
    m_manager->setCanShowBannerAds(true);
    tick(1 / 60.f);
    // Leaves 20 s of the interval to run, so the draw expected after switching off and on can only
    // come from a restarted rotation.
    tick(10.0f);
    LogCapture log;
    m_manager->setCanShowBannerAds(false);
    EXPECT_FALSE(plugin("AdsAdmob")->isShowing());
    EXPECT_EQ(m_manager->getCurrentBannerAds(), -1);
    EXPECT_TRUE(m_host->callsOf("hideSmartMad").empty()) << "no SmartMad configured";
    m_manager->setCanShowBannerAds(true);
    tick(1 / 60.f);
    EXPECT_EQ(log.matching("Banner Ads Show: "),
              std::vector<std::string>{"Banner Ads Show: -1->0"});
    EXPECT_TRUE(plugin("AdsAdmob")->isShowing());

    // Switching on while on keeps the timer: 30 s after the draw, not sooner.
    log.clear();
    tick(15.0f);
    m_manager->setCanShowBannerAds(true);
    // 15 s and 14 s make 29 s, still short of the interval; the last second completes it. Had the
    // repeated switch restarted the rotation, this tick would already have drawn.
    tick(14.0f);
    EXPECT_TRUE(log.matching("Banner Ads Show: ").empty());
    tick(1.0f);
    EXPECT_EQ(log.matching("Banner Ads Show: ").size(), 1u);
}

TEST_F(BannerAdsTest, TheHouseAdHoldsBannersBack) {
    loadHouseAds(60);
    m_manager->setAdmob("a", 100);
    m_manager->setCanShowBannerAds(true);
    tick(1 / 60.f);
    ASSERT_TRUE(plugin("AdsAdmob")->isShowing());

    LogCapture log;
    m_manager->setCanShowHouseAds(true);
    tick(1 / 60.f);
    ASSERT_TRUE(houseAdsShowing());
    EXPECT_FALSE(plugin("AdsAdmob")->isShowing());
    EXPECT_EQ(m_manager->getCurrentBannerAds(), -1);
    // These 150 s would be enough for five draws if the house ad did not hold them back.
    for (int i = 0; i < 5; ++i) {
        tick(30.0f);
    }
    EXPECT_TRUE(log.matching("Banner Ads Show: ").empty());

    houseAdsCloseButton()->activate();
    // One short tick after closing is enough: the banner returns at once instead of waiting for
    // another 30 s.
    tick(1 / 60.f);
    EXPECT_EQ(log.matching("Banner Ads Show: "),
              std::vector<std::string>{"Banner Ads Show: -1->0"});
    EXPECT_TRUE(plugin("AdsAdmob")->isShowing());
}

// The player can leave the screen under a house ad (its backdrop takes no
// touches); the ad went with that screen and must not hold banners forever.
TEST_F(BannerAdsTest, AHouseAdWhoseScreenIsGoneHoldsNothing) {
    loadHouseAds(60);
    m_manager->setAdmob("a", 100);
    m_manager->setCanShowBannerAds(true);
    m_manager->setCanShowHouseAds(true);
    tick(1 / 60.f);
    ASSERT_TRUE(houseAdsShowing());
    EXPECT_TRUE(m_manager->isHouseAdsOnScreen());

    // Replacing the layer drops the fixture's reference to the old screen. The manager has to
    // notice this without a tick, as the next line asks before one has run.
    m_layer = engine::Layer::create(); // the next screen
    EXPECT_FALSE(m_manager->isHouseAdsOnScreen());
    LogCapture log;
    tick(1 / 60.f);
    EXPECT_EQ(log.matching("Banner Ads Show: "),
              std::vector<std::string>{"Banner Ads Show: -1->0"});
    EXPECT_FALSE(houseAdsShowing()) << "its interval has not passed";
}

TEST_F(BannerAdsTest, GravityMovesTheBannerOnScreen) {
    m_manager->setAdmob("a", 100);
    // Set before anything is shown, the gravity is kept for the first show; set again below with a
    // banner up, it moves that banner without a tick and without taking it down.
    m_manager->setBannerGravity(2);
    m_manager->setCanShowBannerAds(true);
    tick(1 / 60.f);
    EXPECT_EQ(plugin("AdsAdmob")->getPosition(), 2);
    m_manager->setBannerGravity(6);
    EXPECT_EQ(plugin("AdsAdmob")->getPosition(), 6);
    EXPECT_TRUE(plugin("AdsAdmob")->isShowing());
}

TEST_F(BannerAdsTest, ListenersLogAndSpendPoints) {
    m_manager->setAdmob("a", 1);
    engine::StandInAds* admob = plugin("AdsAdmob");
    LogCapture log;
    admob->getAdsListener()->onAdsResult(3, "loaded");
    admob->getAdsListener()->onPlayerGetPoints(admob, 25);
    // Points without a plugin are logged but have nowhere to be spent. The Adlantis listener below
    // does not spend its 7 either, so the plugin's total stays 25.
    admob->getAdsListener()->onPlayerGetPoints(nullptr, 4);
    AdlantisAdsListener adlantis;
    adlantis.onAdsResult(-1, "failed");
    adlantis.onPlayerGetPoints(admob, 7);
    EXPECT_EQ(admob->getPointsSpent(), 25);
    EXPECT_EQ(log.count("OnAdsResult, code : 3, msg : loaded"), 1);
    EXPECT_EQ(log.count("Player get points : 25"), 1);
    EXPECT_EQ(log.count("Player get points : 4"), 1);
    EXPECT_EQ(log.count("OnAdsResult, code : -1, msg : failed"), 1);

    // The plugin belongs to the PluginManager and outlives the manager, so the pointer can still
    // be asked here.
    m_manager.reset();
    EXPECT_EQ(admob->getAdsListener(), nullptr) << "a dead manager's listener stays behind";
}

TEST_F(BannerAdsTest, AnUnloadedPluginLeavesItsSlotEmpty) {
    m_manager->setAdmob("a", 100);
    // Unloading after the setter ran leaves a weight of 100 on a slot with no plugin behind it;
    // such a slot must not count as available or be drawn.
    engine::PluginManager::getInstance()->unloadPlugin("AdsAdmob");
    EXPECT_FALSE(m_manager->hasBannerAds());
    EXPECT_TRUE(drawBanners(2).empty());
}

} // namespace
