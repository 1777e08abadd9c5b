/*
 * Runs an AdvertisementManager against an image service, a key-value store and a host that records
 * its calls, and checks how ads are downloaded, saved, timed, clicked and hidden. A typical test
 * serves an image, configures the ad, pumps until the item is built, switches showing on and then
 * ticks frames. The store's keys and the image files carry state from one manager to the next, so
 * a restart is played by replacing the manager and, where the store must be read again from disk,
 * destroying its instance. The pinned wall clock decides when house and dialog ads are due, while
 * the dt passed to tick drives the icon rotation.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "AdsTestFixture.hpp"
#include "engine/FileUtils.hpp"
#include "tests/engine/ImageTestSupport.hpp"
#include "tests/support/SimulatedDisk.hpp"

namespace {

using onlinetest::AdsFixture;
using onlinetest::makePng;
using testsupport::LogCapture;
using testsupport::SimulatedDisk;
using testsupport::TempDir;

using AdvertisementManagerTest = AdsFixture;

// Gives nullopt for a file that cannot be opened and an empty string for an empty one, so a
// missing file is not mistaken for one without content.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// SetUp has already built the manager, so the host's record holds what construction sent.
TEST_F(AdvertisementManagerTest, ConstructionStartsTheWebViewIcons) {
    EXPECT_EQ(m_host->methodsSince(0), std::vector<std::string>{"initWebViewIcon"});
}

// Follows one house ad from its configuration to a built but hidden menu. The settings and a
// cleared flag must be in the store before the picture arrives; the file, the set flag and the
// menu items follow once the download has been pumped through.
TEST_F(AdvertisementManagerTest, HouseAdIsDownloadedSavedAndBuilt) {
    const std::string png = makePng(1040, 800);
    const std::string url = serve("house-hd.png", png);
    // Cutting the seven characters of "-hd.png" leaves an address without ".png", so the manager
    // has to add the suffix itself to reach the served file.
    const std::string imageUrl = url.substr(0, url.size() - 7); // requested with -hd.png
    LogCapture log;
    m_manager->setHouseAds(imageUrl.c_str(), "example.com/app", 45);

    EXPECT_TRUE(m_manager->isHouseAdsDownloading());
    EXPECT_EQ(store().getStringForKey("HOUSE_ADS_LINK"), "example.com/app");
    EXPECT_EQ(store().getStringForKey("HOUSE_ADS_IMAGE_LINK"), imageUrl);
    EXPECT_EQ(store().getIntegerForKey("HOUSE_ADS_FREQ"), 45);
    // The default handed in is true, so this holds only if false was really stored; a missing key
    // would read as true.
    EXPECT_FALSE(store().getBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG", true));

    ASSERT_TRUE(pumpUntil([this] { return m_manager->getHouseAdsItem() != nullptr; }));
    EXPECT_EQ(m_service->imageRequests(), std::vector<std::string>{"/ads/house-hd.png"});
    EXPECT_EQ(readFile(m_data.file("houseads.png")), png);
    // The bytes go to this temporary name first, and nothing may be left of it after a success.
    EXPECT_FALSE(std::filesystem::exists(m_data.file("houseads.png.download")));
    EXPECT_TRUE(store().getBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG"));
    EXPECT_FALSE(m_manager->isHouseAdsDownloading());
    EXPECT_EQ(log.count("write house ads file success"), 1);

    // 520 units wide; the close button 5 units up and right of its corner.
    const engine::Vec2 c(320, 480);
    engine::MenuItemImage* ad = m_manager->getHouseAdsItem();
    // The picture is 1040 wide, so 520 units need a scale of 520 / 1040 = 0.5, which makes the
    // height 800 × 0.5 = 400.
    EXPECT_FLOAT_EQ(ad->getScale(), 0.5f);
    EXPECT_EQ(ad->getPosition(), c);
    engine::MenuItem* close = houseAdsCloseButton();
    ASSERT_NE(close, nullptr);
    // Half of 520 is 260 and half of 400 is 200; 5 more each way gives the offsets 265 and 205
    // from the centre.
    EXPECT_FLOAT_EQ(close->getPositionX(), c.x + 265);
    EXPECT_FLOAT_EQ(close->getPositionY(), c.y + 205);
    EXPECT_EQ(m_manager->getHouseAdsMenu()->getChildrenCount(), 3u);
    // The backdrop: centred, twice the visible size each way, taking no touch.
    engine::MenuItem* backdrop = nullptr;
    // The backdrop has no getter, so it is found by elimination: of the three children counted
    // above, it is the one that is neither the picture nor the close button.
    for (const auto& child : m_manager->getHouseAdsMenu()->getChildren()) {
        if (child.get() != ad && child.get() != close) {
            backdrop = dynamic_cast<engine::MenuItem*>(child.get());
        }
    }
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->getZOrder(), 0);
    EXPECT_EQ(backdrop->getPosition(), c);
    // A centre of (320, 480) means a visible size of 640 × 960, and twice that is 1280 × 1920.
    EXPECT_FLOAT_EQ(backdrop->getScaleX(), 1280.0f);
    EXPECT_FLOAT_EQ(backdrop->getScaleY(), 1920.0f);
    EXPECT_FALSE(backdrop->isEnabled());
    EXPECT_TRUE(ad->isEnabled());
    // Built does not mean shown: the menu stays hidden and without a parent until a tick finds the
    // ad due.
    EXPECT_FALSE(m_manager->getHouseAdsMenu()->isVisible());
    EXPECT_EQ(m_manager->getHouseAdsMenu()->getParent(), nullptr);
}

// A service may put the credential, or its password, into the links it
// configures; the store keeps them masked, and the next run still knows the
// ad it downloaded.
TEST_F(AdvertisementManagerTest, AHouseAdLinkCarryingTheCredentialIsStoredWithoutIt) {
    const std::string url = serve("house-hd.png", makePng(520, 400));
    // The image address carries the password alone and the link below the whole credential, so
    // both forms have to be masked.
    const std::string imageUrl = url + "?p=s3cret-Pa55";
    const std::string link = std::string("example.com/app?auth=") + onlinetest::kCredential;
    m_manager->setHouseAds(imageUrl.c_str(), link.c_str(), 45);
    EXPECT_EQ(store().getStringForKey("HOUSE_ADS_LINK"), "example.com/app?auth=****");
    EXPECT_EQ(store().getStringForKey("HOUSE_ADS_IMAGE_LINK"), url + "?p=****");
    EXPECT_EQ(m_manager->getHouseAdsLink(), link) << "the click still opens the link given";
    ASSERT_TRUE(pumpUntil([this] { return m_manager->getHouseAdsItem() != nullptr; }));

    // With the store's instance destroyed, the next access reads from disk. The new manager is
    // handed the unmasked address and must still match it with the masked one saved there.
    m_manager.reset();
    engine::KeyValueStore::destroyInstance();
    m_manager = std::make_unique<AdvertisementManager>();
    m_manager->setHouseAds(imageUrl.c_str(), link.c_str(), 45);
    EXPECT_FALSE(m_manager->isHouseAdsDownloading()) << "downloaded again";
    // Nothing was pumped since the new manager was configured, so this item can only come from the
    // saved file.
    EXPECT_NE(m_manager->getHouseAdsItem(), nullptr);
    EXPECT_EQ(m_service->imageRequests().size(), 1u);
}

TEST_F(AdvertisementManagerTest, HouseAdShowsWhenItsIntervalHasPassed) {
    struct Row {
        const char* reason;
        int frequency;
        std::optional<int> lastShownAgo; // seconds; none: never shown
        bool shows;
    };
    // The frequency counts minutes, so 2 means 120 s: 100 s ago is too soon, and exactly 120 s is
    // due, as the limit is inclusive. In the row with -500 the last showing lies 500 s ahead of
    // the clock, and such a negative elapsed time is not due. 60 minutes are 3600 s, one more than
    // the 3599 of the last row.
    const Row rows[] = {
        {"never shown before", 60, std::nullopt, true},
        {"100 s of 120", 2, 100, false},
        {"exactly 120 s", 2, 120, true},
        {"clock set back before the last showing", 2, -500, false},
        {"a long interval not over", 60, 3599, false},
    };
    // One download serves every row: it leaves the picture, its address and the flag behind for
    // the managers made below.
    loadHouseAds();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // A new manager finds the same ad on file and builds it at once.
        m_manager = std::make_unique<AdvertisementManager>();
        const auto imagesBefore = m_service->imageRequests().size();
        m_manager->setHouseAds(store().getStringForKey("HOUSE_ADS_IMAGE_LINK").c_str(),
                               "example.com/app", row.frequency);
        ASSERT_NE(m_manager->getHouseAdsItem(), nullptr);
        EXPECT_EQ(m_service->imageRequests().size(), imagesBefore);

        // The clock is pinned first and then read back, so that the stored time is an exact
        // distance from it: 100 s ago is stored as now - 100, and -500 as now + 500.
        setNow(onlinetest::kEpoch + 10'000);
        const int now = static_cast<int>(engine::Clock::now());
        // Never shown is written as 0, from which even 60 minutes have long passed by now.
        store().setIntegerForKey("HOUSE_ADS_LAST_TIME",
                                 row.lastShownAgo ? now - *row.lastShownAgo : 0);
        m_manager->setCanShowHouseAds(true);
        tick(1 / 60.f);
        EXPECT_EQ(houseAdsShowing(), row.shows);
        if (row.shows) {
            // One above the icons' menu, which sits at 10000, so the house ad covers the icons.
            EXPECT_EQ(m_manager->getHouseAdsMenu()->getZOrder(), 10001);
            EXPECT_EQ(store().getIntegerForKey("HOUSE_ADS_LAST_TIME"), now);
            // Showing the house ad also takes the web-view icons away, as the last thing the host
            // hears in this frame.
            EXPECT_EQ(m_host->calls().back().method, "hideWebViewIcon");
        }
    }
}

// The new manager has no memory of the showing, so the interval can hold only through the time
// read back from the reopened store. With 60 minutes, 3599 s after the showing is one second short
// and 3600 s is due.
TEST_F(AdvertisementManagerTest, HouseAdIntervalHoldsAcrossARestart) {
    loadHouseAds(60);
    m_manager->setCanShowHouseAds(true);
    tick(1 / 60.f);
    ASSERT_TRUE(houseAdsShowing());
    const int shownAt = store().getIntegerForKey("HOUSE_ADS_LAST_TIME");

    // The next run: a new manager and a reopened store.
    m_manager.reset();
    engine::KeyValueStore::destroyInstance();
    m_manager = std::make_unique<AdvertisementManager>();
    m_manager->setHouseAds(store().getStringForKey("HOUSE_ADS_IMAGE_LINK").c_str(),
                           "example.com/app", 60);
    m_manager->setCanShowHouseAds(true);
    setNow(shownAt + 3599);
    tick(1 / 60.f);
    EXPECT_FALSE(houseAdsShowing());
    setNow(shownAt + 3600);
    tick(1 / 60.f);
    EXPECT_TRUE(houseAdsShowing());
}

// With a frequency of 0 the ad is due at each tick, so it is the menu being up, not the interval,
// that prevents a second showing. The ad is then hidden in two ways, by a click on the picture and
// by the close button, and each must leave the web-view icons as their switch says.
TEST_F(AdvertisementManagerTest, WhileShownNoNewShowingAndOnlyTheButtonsHideIt) {
    loadHouseAds(0); // every tick would show it again
    m_manager->setCanShowWebViewIconAds(true);
    m_manager->setCanShowHouseAds(true);
    tick(1 / 60.f);
    ASSERT_TRUE(houseAdsShowing());
    const int shownAt = store().getIntegerForKey("HOUSE_ADS_LAST_TIME");
    // The clock moves on by 100 s so that a repeated showing would store a different time; at an
    // unchanged clock it would go unnoticed.
    setNow(shownAt + 100);
    tick(1 / 60.f);
    EXPECT_EQ(store().getIntegerForKey("HOUSE_ADS_LAST_TIME"), shownAt);

    // Cleared so that the calls at 0 and 1 below are the click's own.
    m_host->clear();
    m_manager->getHouseAdsItem()->activate();
    EXPECT_FALSE(m_manager->getHouseAdsMenu()->isVisible());
    ASSERT_EQ(m_host->calls().size(), 2u);
    EXPECT_EQ(m_host->calls()[0].method, "OpenURL");
    EXPECT_EQ(m_host->calls()[0].args,
              (std::vector<std::string>{"http://example.com/app", "false"}));
    // The web-view icons are switched on, so hiding the house ad brings them back. In the second
    // half they are switched off, and closing sends hideWebViewIcon instead.
    EXPECT_EQ(m_host->calls()[1].method, "showWebViewIcon");

    // With no interval to wait for, the ad just hidden is back at the next tick.
    tick(1 / 60.f);
    ASSERT_TRUE(houseAdsShowing());
    m_manager->setCanShowWebViewIconAds(false);
    // Cleared after the switch, because the switch itself sends hideWebViewIcon, which would
    // otherwise be counted beside the one from the close button.
    m_host->clear();
    LogCapture log;
    houseAdsCloseButton()->activate();
    EXPECT_FALSE(m_manager->getHouseAdsMenu()->isVisible());
    EXPECT_EQ(m_host->methodsSince(0), std::vector<std::string>{"hideWebViewIcon"});
    EXPECT_EQ(log.count("house ads closed"), 1);
}

TEST_F(AdvertisementManagerTest, ImageAddressesWithoutPngGetTheHdSuffix) {
    struct Row {
        const char* path;
        const char* requested;
    };
    const Row rows[] = {
        {"/ads/banner", "/ads/banner-hd.png"},
        {"/ads/icon.png", "/ads/icon.png"},
        {"/ads/icon.png.jpg", "/ads/icon.png.jpg"}, // ".png" anywhere counts
        {"/ads/ICON.PNG", "/ads/ICON.PNG-hd.png"},  // the test is case-sensitive
    };
    // Each address gets a slot of its own, so no row replaces another's download. The images need
    // not exist, since only the requested paths are compared.
    int slot = 0;
    for (const Row& row : rows) {
        m_manager->setIconAds(slot++, (m_service->baseUrl() + row.path).c_str(), "l");
    }
    pumpHttp();
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        expected.push_back(row.requested);
    }
    // Sorting both lists makes the check independent of the order in which the four requests reach
    // the service.
    auto requested = m_service->imageRequests();
    std::sort(requested.begin(), requested.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(requested, expected);
}

// Ad images may be JPEG under their ".png" names; they are shown at the size
// their check found.
TEST_F(AdvertisementManagerTest, JpegAdImagesAreStoredAndScaledByTheirSize) {
    const std::string house = imagetest::encodeJpeg(1040, 800);
    const std::string icon = imagetest::encodeJpeg(200, 120, imagetest::kProgressive);
    const std::string houseUrl = serve("house.png", house);
    const std::string iconUrl = serve("icon.png", icon);
    m_manager->setHouseAds(houseUrl.c_str(), "example.com/app", 60);
    m_manager->setIconAds(2, iconUrl.c_str(), "example.com/icon");
    ASSERT_TRUE(pumpUntil([this] {
        return m_manager->getHouseAdsItem() != nullptr && m_manager->getIconAdsItem(2) != nullptr;
    }));
    // The bytes are saved exactly as they came: a JPEG is neither converted nor renamed, although
    // the file's name ends in ".png".
    EXPECT_EQ(readFile(m_data.file("houseads.png")), house);
    EXPECT_EQ(readFile(m_data.file("iconads2.png")), icon);
    // 520 / 1040 for the house picture and 100 / 200 for the icon both give 0.5, so the widths
    // were read correctly from a baseline and from a progressive JPEG.
    EXPECT_FLOAT_EQ(m_manager->getHouseAdsItem()->getScale(), 0.5f);
    EXPECT_FLOAT_EQ(m_manager->getIconAdsItem(2)->getScale(), 0.5f);
}

// The same bad body goes to a house ad and to an icon, so each row must be refused twice. The
// bodies run from no image at all to files that begin correctly and fail later, so a look at the
// first bytes would not be enough to refuse them.
TEST_F(AdvertisementManagerTest, ADownloadThatIsNoImageIsNeverShown) {
    const std::string png = makePng(64, 64);
    struct Row {
        const char* reason;
        std::string body;
    };
    const Row rows[] = {
        {"an error page", "<html>503</html>"},
        {"a cut-off image", png.substr(0, png.size() / 2)},
        {"nothing", ""},
        {"a JPEG Huffman table counting past 256 values", imagetest::jpegOverlongHuffmanTable()},
        {"a JPEG frame header and no image data", imagetest::jpegFrameWithoutData()},
        {"a JPEG with stray bytes before its frame header", imagetest::jpegStrayBytesBeforeFrame()},
        {"a PNG claiming 8192 x 8192", imagetest::pngHugeClaim()},
        {"a PNG cut short in its image data", imagetest::pngTruncated()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // A house download that failed can keep the same manager from starting another, as
        // AFailedHouseDownloadIsNotRetriedInTheRun shows, so each row begins with a new one.
        m_manager = std::make_unique<AdvertisementManager>();
        const std::string url = serve("house-hd.png", row.body);
        LogCapture log;
        m_manager->setHouseAds(url.c_str(), "example.com/app", 60);
        m_manager->setIconAds(0, url.c_str(), "l");
        // No item will appear that pumpUntil could wait for, so the requests are simply pumped
        // through.
        pumpHttp();
        EXPECT_EQ(log.count("is not a decodable image"), 2);
        EXPECT_FALSE(std::filesystem::exists(m_data.file("houseads.png")));
        EXPECT_FALSE(std::filesystem::exists(m_data.file("iconads0.png")));
        // Were the flag set here, the next run would look for a picture that was never saved.
        EXPECT_FALSE(store().getBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG"));
        EXPECT_EQ(m_manager->getHouseAdsItem(), nullptr);
        EXPECT_FALSE(m_manager->hasIconAds());
    }
}

// A download that cannot be put in place is dropped; no half file remains
// under the real name.
TEST_F(AdvertisementManagerTest, ADownloadThatCannotBeWrittenIsDropped) {
    struct Row {
        const char* reason;
        const char* directory; // made where a file is expected
        const char* logged;
    };
    // A directory standing where a file is expected makes a step fail without any change of
    // permissions. At the temporary name it keeps the file from being opened for writing; at the
    // final name, "keep" makes houseads.png a directory that is not empty, which a rename cannot
    // replace with a file.
    const Row rows[] = {
        {"the temporary file cannot be made", "houseads.png.download", "cannot write ad image"},
        {"the file cannot be replaced", "houseads.png/keep", "cannot move ad image"},
    };
    const std::string url = serve("house-hd.png", makePng(64, 64));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        std::filesystem::create_directories(m_data.file(row.directory));
        m_manager = std::make_unique<AdvertisementManager>();
        LogCapture log;
        m_manager->setHouseAds(url.c_str(), "example.com/app", 60);
        pumpHttp();
        EXPECT_EQ(log.count(row.logged), 1);
        EXPECT_FALSE(store().getBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG"));
        EXPECT_EQ(m_manager->getHouseAdsItem(), nullptr);
        // In the first row a directory of this name is there on purpose, so the check asks for a
        // regular file; exists() would be true.
        EXPECT_FALSE(std::filesystem::is_regular_file(m_data.file("houseads.png.download")));
        // Removed so that the second row gets past the temporary file and fails at the move.
        std::filesystem::remove_all(m_data.file(row.directory));
    }
}

// The flag that says the house picture is there is saved only once the
// picture's bytes and its name are on disk: whatever point a power cut
// falls at, a start that finds the flag finds the whole picture.
TEST_F(AdvertisementManagerTest, TheDownloadFlagNeverOutlivesItsPictureThroughAPowerCut) {
    const std::string png = makePng(1040, 800);
    const std::string url = serve("house-hd.png", png);
    // Only the file name is kept, because the trials below open the same database in a directory
    // of their own.
    const std::string store =
        std::filesystem::path(engine::KeyValueStore::getInstance()->getDatabasePath())
            .filename()
            .string();
    // The store is closed before the snapshot, so the initial files are at rest, and its reopening
    // falls within the recorded operations.
    engine::KeyValueStore::destroyInstance();
    const SimulatedDisk::Files initial = SimulatedDisk::filesIn(m_data.path());
    std::vector<SimulatedDisk::Op> ops;
    {
        SimulatedDisk disk;
        m_manager->setHouseAds(url.substr(0, url.size() - 7).c_str(), "example.com/app", 60);
        ASSERT_TRUE(pumpUntil([this] { return m_manager->getHouseAdsItem() != nullptr; }));
        // Closed while the simulated disk still lives, so that what the store writes on closing is
        // recorded too.
        engine::KeyValueStore::destroyInstance();
        ops = disk.ops();
    }
    // A fixed seed repeats the same random sequence, so a failing state can be drawn again from
    // the same operations.
    std::mt19937_64 random(3);
    TempDir trial;
    int flagged = 0;
    int broken = 0;
    // The cut point runs from before the first operation to after the last, hence the <=, with
    // four random outcomes tried at each. Ten operations would give 11 × 4 = 44 states.
    for (std::size_t k = 0; k <= ops.size(); ++k) {
        for (int draw = 0; draw < 4; ++draw) {
            SimulatedDisk::restore(SimulatedDisk::powerCut(ops, k, random, initial), trial.path());
            const LogCapture quiet;
            engine::KeyValueStore reopened(trial.file(store));
            // The promise binds only states in which the flag was saved; without it the picture
            // may be missing or partial, so such a state is not counted.
            if (!reopened.getBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG")) {
                continue;
            }
            ++flagged;
            // A missing file reads as nullopt, which also differs from the picture, so absent and
            // partial files both count as broken.
            if (readFile(trial.file("houseads.png")) != png) {
                ++broken;
            }
        }
    }
    std::printf("house ad: %zu disk operations, %d power-cut states with the flag saved, %d of "
                "them without the whole picture\n",
                ops.size(), flagged, broken);
    // Guards against an empty pass: if no state held the flag, broken would be 0 with nothing
    // tested.
    EXPECT_GT(flagged, 0);
    EXPECT_EQ(broken, 0);
}

// After a failure the manager still reports itself as downloading, and a second configuration in
// the same run then sends no request. Its new link is stored all the same.
TEST_F(AdvertisementManagerTest, AFailedHouseDownloadIsNotRetriedInTheRun) {
    LogCapture log;
    m_manager->setHouseAds((m_service->baseUrl() + "/ads/missing").c_str(), "a", 60);
    pumpHttp();
    EXPECT_EQ(log.count("response failed"), 1);
    EXPECT_EQ(log.count("error buffer: "), 1);
    EXPECT_TRUE(m_manager->isHouseAdsDownloading());
    m_manager->setHouseAds((m_service->baseUrl() + "/ads/other").c_str(), "b", 60);
    pumpHttp();
    EXPECT_EQ(m_service->imageRequests().size(), 1u);
    EXPECT_EQ(store().getStringForKey("HOUSE_ADS_LINK"), "b");
}

TEST_F(AdvertisementManagerTest, AHouseFileThatVanishedIsNotShown) {
    loadHouseAds();
    std::filesystem::remove(m_data.file("houseads.png"));
    // The store still says the picture is there, so the new manager goes to the file instead of
    // the service. It finds none, logs that and builds nothing.
    m_manager = std::make_unique<AdvertisementManager>();
    LogCapture log;
    m_manager->setHouseAds(store().getStringForKey("HOUSE_ADS_IMAGE_LINK").c_str(),
                           "example.com/app", 60);
    EXPECT_EQ(log.count("file not exist," + m_data.path()), 1);
    EXPECT_EQ(m_manager->getHouseAdsItem(), nullptr);
    // The missing file does not set off a new download either.
    EXPECT_EQ(engine::HttpClient::getInstance()->pendingCount(), 0u);
}

// Adds two loaded icons to the ad fixture, with empty slots between them so that the rotation has
// a gap to skip. Showing is left off, and a test that needs it switches it on itself.
class IconAdsTest : public AdsFixture {
protected:
    // Icons in slots 0 and 3 only, 200 units wide.
    void SetUp() override {
        AdsFixture::SetUp();
        m_manager->setIconPos(engine::Vec2(100, 300));
        const std::string first = serve("icon0.png", makePng(200, 200));
        const std::string second = serve("icon3.png", makePng(200, 120));
        m_manager->setIconAds(0, first.c_str(), "apps.example/zero");
        m_manager->setIconAds(3, second.c_str(), "apps.example/three");
        ASSERT_TRUE(pumpUntil([this] {
            return m_manager->getIconAdsItem(0) != nullptr &&
                   m_manager->getIconAdsItem(3) != nullptr;
        }));
    }

    // Lists in ascending order the filled slots whose item is visible; an empty slot gives a null
    // item and is passed over. It looks at the items alone, so it does not tell whether their menu
    // is on a screen.
    [[nodiscard]] std::vector<int> visibleIcons() const {
        std::vector<int> visible;
        for (int i = 0; i < AdvertisementManager::kIconSlots; ++i) {
            if (auto* item = m_manager->getIconAdsItem(i); item != nullptr && item->isVisible()) {
                visible.push_back(i);
            }
        }
        return visible;
    }
};

TEST_F(IconAdsTest, IconsAreStoredAndScaledTo100Units) {
    EXPECT_TRUE(std::filesystem::exists(m_data.file("iconads0.png")));
    EXPECT_TRUE(std::filesystem::exists(m_data.file("iconads3.png")));
    // The icon is 200 wide, and 100 / 200 = 0.5.
    EXPECT_FLOAT_EQ(m_manager->getIconAdsItem(0)->getScale(), 0.5f);
    EXPECT_EQ(m_manager->getIconAdsItem(1), nullptr);
    EXPECT_TRUE(visibleIcons().empty());
}

TEST_F(IconAdsTest, RotationShowsTheFilledSlotsEvery31Seconds) {
    m_manager->setcanShowIconAds(true);
    std::vector<int> shown;
    tick(1 / 60.f); // the first tick after switching on
    shown.push_back(m_manager->getCurrentIconAds());
    EXPECT_EQ(visibleIcons(), std::vector<int>{0});
    EXPECT_EQ(m_manager->getIconAdsMenu()->getParent(), m_layer.get());
    EXPECT_EQ(m_manager->getIconAdsMenu()->getZOrder(), 10000);
    for (int change = 0; change < 3; ++change) {
        // 30.5 s stop short of the change and 0.5 s more complete the 31 s. Both numbers are exact
        // in a float, and so is their sum.
        tick(30.5f);
        EXPECT_EQ(m_manager->getCurrentIconAds(), shown.back()) << "before 31 s";
        tick(0.5f);
        shown.push_back(m_manager->getCurrentIconAds());
        EXPECT_EQ(visibleIcons(), std::vector<int>{shown.back()});
        EXPECT_EQ(m_manager->getIconAdsItem(shown.back())->getPosition(), engine::Vec2(100, 300));
    }
    // From 0 the rotation skips the empty slots 1 and 2, and from 3 it comes round to 0 again.
    EXPECT_EQ(shown, (std::vector<int>{0, 3, 0, 3}));
}

TEST_F(IconAdsTest, RotationReachesTheLastSlotAndWrapsToTheFirst) {
    const std::string last = serve("icon9.png", makePng(100, 100));
    m_manager->setIconAds(9, last.c_str(), "apps.example/nine");
    ASSERT_TRUE(pumpUntil([this] { return m_manager->getIconAdsItem(9) != nullptr; }));
    m_manager->setcanShowIconAds(true);
    std::vector<int> shown;
    tick(1 / 60.f);
    shown.push_back(m_manager->getCurrentIconAds());
    for (int change = 0; change < 3; ++change) {
        tick(31.0f);
        shown.push_back(m_manager->getCurrentIconAds());
    }
    // From 3 the rotation passes the empty slots 4 to 8 and stops at 9; the change after that
    // wraps to 0.
    EXPECT_EQ(shown, (std::vector<int>{0, 3, 9, 0}));
    EXPECT_EQ(visibleIcons(), std::vector<int>{0});
}

TEST_F(IconAdsTest, TwoScreensTickingEveryFrameStillChangeEvery31Seconds) {
    m_manager->setcanShowIconAds(true);
    const auto otherScreen = engine::Layer::create();
    std::vector<int> changedAt;
    // Read before the first tick, so the appearance of the first icon counts as a change, at frame
    // 0.
    int shown = m_manager->getCurrentIconAds();
    // 3800 frames of 1/60 s are about 63.3 s, enough for the changes at 31 s and 62 s but not for
    // one at 93 s. If both ticks of a frame counted as time, a change would come every 930 frames
    // or so.
    for (int frame = 0; frame < 3800; ++frame) {
        tickWith(otherScreen.get(), 1 / 60.f);
        if (m_manager->getCurrentIconAds() != shown) {
            shown = m_manager->getCurrentIconAds();
            changedAt.push_back(frame);
        }
    }
    ASSERT_EQ(changedAt.size(), 3u);
    EXPECT_EQ(changedAt[0], 0);
    // 31 × 60 = 1860 and 62 × 60 = 3720; the tolerance of one frame takes up the rounding of
    // adding 1/60 so many times.
    EXPECT_NEAR(changedAt[1], 1860, 1);
    EXPECT_NEAR(changedAt[2], 3720, 1);
    EXPECT_EQ(m_manager->getIconAdsMenu()->getParent(), m_layer.get()) << "the first caller's";
}

TEST_F(IconAdsTest, SwitchingOffAndOnBringsTheNextIconASecondLater) {
    m_manager->setcanShowIconAds(true);
    tick(1 / 60.f);
    m_manager->setcanShowIconAds(false);
    EXPECT_TRUE(visibleIcons().empty());
    EXPECT_EQ(m_manager->getIconAdsMenu()->getParent(), nullptr);
    tick(5.0f); // switched off: nothing runs
    EXPECT_EQ(m_manager->getIconAdsMenu()->getParent(), nullptr);

    m_manager->setcanShowIconAds(true);
    // 0.9 s is still short of the one-second wait; the 0.2 s that follow make it 1.1 s.
    tick(0.9f);
    EXPECT_EQ(m_manager->getIconAdsMenu()->getParent(), nullptr);
    tick(0.2f);
    EXPECT_EQ(m_manager->getIconAdsMenu()->getParent(), m_layer.get());
    // The rotation goes on from where it stopped: icon 0 was shown last, so 3 is next.
    EXPECT_EQ(visibleIcons(), std::vector<int>{3});
}

TEST_F(IconAdsTest, AClickOpensThatIconsLink) {
    // The item is activated directly, so the icons need not be switched on. The two filled slots
    // have different links, so a mix-up would show.
    m_manager->getIconAdsItem(3)->activate();
    ASSERT_EQ(m_host->callsOf("OpenURL").size(), 1u);
    EXPECT_EQ(m_host->callsOf("OpenURL")[0].args,
              (std::vector<std::string>{"http://apps.example/three", "false"}));
}

TEST_F(IconAdsTest, DestructionTakesTheMenusOffTheScreen) {
    LogCapture log;
    loadHouseAds();
    m_manager->setCanShowHouseAds(true);
    m_manager->setcanShowIconAds(true);
    tick(1 / 60.f);
    ASSERT_TRUE(houseAdsShowing());
    // One child is the house ad's menu, the other the icons'.
    ASSERT_EQ(m_layer->getChildrenCount(), 2u);
    // The layer outlives the manager here, so the manager has to take its menus off it as it goes.
    m_manager.reset();
    EXPECT_EQ(m_layer->getChildrenCount(), 0u);
}

// The second screen's tick in a frame is passed over only while nothing
// changed: the house ad or the icons switched on between the two ticks show
// on the second screen in that frame. Each row switches one more kind on, in
// a frame of its own.
TEST_F(IconAdsTest, ASwitchTurnedOnBetweenTwoTicksOfAFrameCountsAtTheSecond) {
    struct Row {
        const char* reason;
        // Pointers to members let both rows run the same steps with their own switch and their own
        // menu.
        void (AdvertisementManager::*switchOn)(bool);
        engine::Menu* (AdvertisementManager::*menu)() const;
    };
    const Row rows[] = {
        {"the house ad", &AdvertisementManager::setCanShowHouseAds,
         &AdvertisementManager::getHouseAdsMenu},
        {"the icons", &AdvertisementManager::setcanShowIconAds,
         &AdvertisementManager::getIconAdsMenu},
    };
    loadHouseAds();
    const auto pauseMenu = engine::Layer::create();
    AdvertisementManager& ads = *m_manager;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Calls the manager directly, because the fixture's tick also ends the engine frame, and
        // the second tick would then fall into the next one.
        ads.tick(1 / 60.f, m_layer.get());
        (ads.*row.switchOn)(true);
        ads.tick(1 / 60.f, pauseMenu.get());
        EXPECT_EQ((ads.*row.menu)()->getParent(), pauseMenu.get());
        // Ends the frame, so that the next row's first tick belongs to a new one.
        engine::Director::getInstance()->mainLoop(1 / 60.f);
    }
}

TEST_F(AdvertisementManagerTest, DialogAdFollowsItsFrequency) {
    m_manager->setTextSource([](const char* key) -> const char* {
        // Static because the pointers handed out point into its strings, which must outlive the
        // call. An unknown key is answered with itself, so a wrong key would turn up in the
        // dialog's arguments below.
        static const std::map<std::string, std::string> texts{
            {"NOTICE_TEXT", "Notice"}, {"CANCEL_TEXT", "Cancel"}, {"INSTALL_TEXT", "Install"}};
        const auto found = texts.find(key);
        return found != texts.end() ? found->second.c_str() : key;
    });
    m_manager->setcanShowDialogAds(true);
    m_manager->setDialogAds("market://tellumbo", "Try it", 0);
    tick(1 / 60.f);
    EXPECT_TRUE(m_host->callsOf("showDialogAds").empty()) << "frequency 0 never shows";

    m_manager->setDialogAds("market://tellumbo", "Try it", 10);
    setNow(onlinetest::kEpoch + 50'000);
    const int start = static_cast<int>(engine::Clock::now());
    tick(1 / 60.f);
    auto shown = m_host->callsOf("showDialogAds");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].args, (std::vector<std::string>{"Notice", "Try it", "Cancel", "Install",
                                                       "market://tellumbo"}));
    EXPECT_EQ(store().getIntegerForKey("DIALOG_ADS_LAST_TIME"), start);

    // 10 minutes are 600 s, so 599 s after the first showing is one too few.
    setNow(start + 599);
    tick(1 / 60.f);
    EXPECT_EQ(m_host->callsOf("showDialogAds").size(), 1u);
    m_manager->setcanShowDialogAds(false);
    setNow(start + 600);
    tick(1 / 60.f);
    EXPECT_EQ(m_host->callsOf("showDialogAds").size(), 1u) << "switched off";
    // The clock has not moved since the last tick, so the switch alone decides that the dialog,
    // already due, now appears.
    m_manager->setcanShowDialogAds(true);
    tick(1 / 60.f);
    EXPECT_EQ(m_host->callsOf("showDialogAds").size(), 2u);
    // The clock now stands 4200 s before the showing at start + 600, and a negative elapsed time
    // does not count as due.
    setNow(start - 3600); // clock set back
    tick(1 / 60.f);
    EXPECT_EQ(m_host->callsOf("showDialogAds").size(), 2u);
}

TEST_F(AdvertisementManagerTest, WebViewSwitchesAlwaysReachTheHost) {
    // Drops the initWebViewIcon that construction sent. Each setter call is then expected at the
    // host, even the second that repeats the same value.
    m_host->clear();
    m_manager->setCanShowWebViewIconAds(true);
    m_manager->setCanShowWebViewIconAds(true);
    m_manager->setCanShowWebViewIconAds(false);
    m_manager->setWebViewIconsGravity(3);
    EXPECT_EQ(m_host->methodsSince(0),
              (std::vector<std::string>{"showWebViewIcon", "showWebViewIcon", "hideWebViewIcon",
                                        "setWebViewGravity"}));
    EXPECT_EQ(m_host->calls().back().args, std::vector<std::string>{"3"});
    EXPECT_EQ(m_manager->getWebViewIconsGravity(), 3);
}

TEST_F(AdvertisementManagerTest, WithoutConfigurationTicksDoNothing) {
    m_manager->setCanShowHouseAds(true);
    m_manager->setcanShowIconAds(true);
    m_manager->setcanShowDialogAds(true);
    m_manager->setCanShowBannerAds(true);
    // Cleared after the switches, so that the record covers just the ticks.
    m_host->clear();
    LogCapture log;
    // 100 ticks of 1 s are longer than three icon intervals of 31 s, so a rotation with no filled
    // slot comes due as well.
    for (int i = 0; i < 100; ++i) {
        tick(1.0f);
    }
    EXPECT_TRUE(m_host->calls().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(m_layer->getChildrenCount(), 0u);
}

} // namespace
