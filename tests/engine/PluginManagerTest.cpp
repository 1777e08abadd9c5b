/*
 * Checks that the plugin manager builds plugins on demand from factories registered by name, keeps
 * one instance per name until it is unloaded, and logs names it doesn't know. The manager is a
 * shared singleton, so the fixture registers three names on construction and destroys the instance
 * afterwards, which keeps plugins and factories from leaking into the next test. The last test
 * drives a loaded StandInAds directly and compares its state with the trace lines it writes.
 */
#include <gtest/gtest.h>

#include "engine/PluginManager.hpp"
#include "engine/StandInAds.hpp"
#include "engine/Trace.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TraceCapture.hpp"

namespace {

using engine::PluginManager;
using engine::ProtocolAds;
using engine::StandInAds;
using testsupport::LogCapture;
using testsupport::TraceCapture;

// The names a platform would register; the engine itself knows none.
constexpr const char* kRegisteredNames[] = {"AdsFirst", "AdsSecond", "AdsThird"};

// The factory captures nothing and takes the name the manager passes in, so one lambda serves all
// three names.
void registerStandIns(PluginManager& manager) {
    for (const char* name : kRegisteredNames)
        manager.registerFactory(
            name, [](const std::string& pluginName) -> std::unique_ptr<engine::PluginProtocol> {
                return std::make_unique<StandInAds>(pluginName);
            });
}

class PluginManagerTest : public ::testing::Test {
protected:
    // The initializer of m_manager runs before this body although it stands below, so the pointer
    // is already set here.
    PluginManagerTest() { registerStandIns(*m_manager); }
    // Goes through the static call rather than the pointer, so it also covers a manager that a
    // test has replaced.
    ~PluginManagerTest() override { PluginManager::destroyInstance(); }
    PluginManager* m_manager = PluginManager::getInstance();
};

TEST_F(PluginManagerTest, RegisteredNamesLoadOnePluginEach) {
    for (const char* name : kRegisteredNames) {
        SCOPED_TRACE(name);
        engine::PluginProtocol* plugin = m_manager->loadPlugin(name);
        ASSERT_NE(dynamic_cast<StandInAds*>(plugin), nullptr);
        EXPECT_EQ(plugin->getPluginName(), name);
        // Loading again returns the same object instead of running the factory a second time.
        EXPECT_EQ(m_manager->loadPlugin(name), plugin);
        EXPECT_EQ(m_manager->getLoadedPlugin(name), plugin);
    }
}

TEST_F(PluginManagerTest, UnknownNamesLoadNothingAndAreLogged) {
    LogCapture log;
    EXPECT_EQ(m_manager->loadPlugin("AdsSmartMad"), nullptr);
    EXPECT_EQ(m_manager->loadPlugin("adsfirst"), nullptr); // names are exact
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"plugin not found: AdsSmartMad",
                                                     "plugin not found: adsfirst"}));
    EXPECT_EQ(m_manager->getLoadedPlugin("AdsSmartMad"), nullptr);
}

// What the runner relies on when it registers again for every attempt.
TEST_F(PluginManagerTest, ANewManagerHasNoNameUntilOneIsRegistered) {
    ASSERT_NE(m_manager->loadPlugin("AdsFirst"), nullptr);
    PluginManager::destroyInstance();
    // The old pointer dangles once the instance is destroyed, so it must be fetched again before
    // use.
    m_manager = PluginManager::getInstance();
    LogCapture log;
    EXPECT_EQ(m_manager->loadPlugin("AdsFirst"), nullptr);
    EXPECT_EQ(m_manager->loadPlugin("AdsAdmob"), nullptr) << "no network's name is built in";
    EXPECT_EQ(log.lines().size(), 2u);
    registerStandIns(*m_manager);
    EXPECT_NE(m_manager->loadPlugin("AdsFirst"), nullptr);
}

TEST_F(PluginManagerTest, FactoriesCanBeAddedAndPluginsUnloaded) {
    // Counts factory runs: the repeated load leaves it at 1, and loading after the unload raises
    // it to 2 because the factory stays registered.
    int made = 0;
    m_manager->registerFactory("AdsTest", [&](const std::string& name) {
        ++made;
        return std::make_unique<StandInAds>(name);
    });
    engine::PluginProtocol* first = m_manager->loadPlugin("AdsTest");
    ASSERT_NE(first, nullptr);
    m_manager->loadPlugin("AdsTest");
    EXPECT_EQ(made, 1);
    m_manager->unloadPlugin("AdsTest");
    EXPECT_EQ(m_manager->getLoadedPlugin("AdsTest"), nullptr);
    EXPECT_NE(m_manager->loadPlugin("AdsTest"), nullptr);
    EXPECT_EQ(made, 2);
}

TEST_F(PluginManagerTest, StandInAdsRecordAndTraceEveryCall) {
    auto* ads = dynamic_cast<StandInAds*>(m_manager->loadPlugin("AdsSecond"));
    ASSERT_NE(ads, nullptr);
    TraceCapture trace;
    LogCapture log;
    // No main loop runs here, so the frame is set by hand; it comes back as "frame":9 in the trace
    // lines.
    engine::Trace::setFrame(9);
    ads->configDeveloperInfo({{"NendSpotID", "3174"}, {"NendApiKey", "abc"}});
    ads->showAds({{"NendSpotID", "3174"}}, ProtocolAds::kPosBottom);
    EXPECT_TRUE(ads->isShowing());
    EXPECT_EQ(ads->getPosition(), 4);
    EXPECT_EQ(ads->getShownInfo(), (engine::TAdsInfo{{"NendSpotID", "3174"}}));
    ads->hideAds({});
    ads->spendPoints(3);
    ads->spendPoints(2);
    EXPECT_FALSE(ads->isShowing());
    EXPECT_EQ(ads->getDeveloperInfo().at("NendApiKey"), "abc");
    EXPECT_EQ(ads->getPointsSpent(), 5);
    // Five calls leave two log lines and three ads trace events; the spendPoints calls are not
    // among those events.
    EXPECT_EQ(log.lines().size(), 2u);
    // Parameters come out in key order, so NendApiKey precedes NendSpotID although it was passed
    // second.
    const std::vector<std::string> expected = {
        R"({"frame":9,"event":"ads","op":"config","plugin":"AdsSecond",)"
        R"("params":{"NendApiKey":"abc","NendSpotID":"3174"}})",
        R"({"frame":9,"event":"ads","op":"show","plugin":"AdsSecond",)"
        R"("params":{"NendSpotID":"3174"},"position":4})",
        R"({"frame":9,"event":"ads","op":"hide","plugin":"AdsSecond","params":{}})",
    };
    EXPECT_EQ(trace.eventLines("ads"), expected);
}

} // namespace
