/*
 * Drives the title screen by touches, arrow presses and the back key, and reads the results from
 * the strip's items, the trace and the running screen. The strip is a row of ten buttons, five
 * kinds in two copies; dragging shifts it, a frame during a drag may wrap one button to the other
 * end, and an arrow rotates it by one slot. Tests that need only the screen use showTitle; those
 * that need the hub or lead to another screen use launchTitle. Most clear the trace after the
 * title is up, so that its entry music does not count.
 */
#include <fstream>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "app/TitleScene.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrame.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/AppSettings.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Game.hpp"
#include "tests/engine/ImageTestSupport.hpp"

namespace {

using engine::TouchPhase;
using engine::Vec2;

constexpr float kPitch = shelltest::TestArt::kButtonSize + TitleScene::kStripGap; // 140
constexpr float kBarY = 160;

// With 120-unit buttons the ten slots are centred on x = 320 with a 140 pitch.
float slotX(int i) {
    // Slot 0 is at -320 and slot 9 at 940. On the 640-unit view only slots 3 to 6 (x = 100, 240,
    // 380 and 520) show whole buttons, which is why the taps below aim at them; slots 2 and 7 are
    // cut by the edges.
    return -320 + kPitch * i;
}

class TitleSceneTest : public shelltest::ShellFixture {
protected:
    TitleScene& showTitle() {
        show(TitleScene::createScene());
        TitleScene* title = TitleScene::getInstance();
        EXPECT_NE(title, nullptr);
        return *title;
    }
    // Over the hub: launched with the title as the first scene.
    TitleScene& launchTitle() {
        launch(640, 960, [] { return TitleScene::createScene(); });
        frames(1);
        TitleScene* title = TitleScene::getInstance();
        EXPECT_NE(title, nullptr);
        return *title;
    }

    // Read from front to back, the tags give the strip's present order: 1 leaderboard, 2 help, 3
    // sound, 4 share, 5 more apps. A rotation or a wrap shows up as a shifted sequence.
    static std::vector<int> tags(const TitleScene& title) {
        std::vector<int> result;
        for (const auto& item : title.getStripItems())
            result.push_back(item->getTag());
        return result;
    }
    static std::vector<float> xs(const TitleScene& title) {
        std::vector<float> result;
        for (const auto& item : title.getStripItems())
            result.push_back(item->getPositionX());
        return result;
    }
    static std::string frameOf(const engine::MenuItemImage* item) {
        return item->getNormalImage()->getDisplayFrame()->getName();
    }
};

TEST_F(TitleSceneTest, StripStartsOnTenSlotsWithLeaderboardFirst) {
    const TitleScene& title = showTitle();
    EXPECT_EQ(tags(title), (std::vector<int>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
    for (int i = 0; i < TitleScene::kStripSize; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(title.getHomePositions()[i], Vec2(slotX(i), kBarY));
        EXPECT_EQ(title.getStripItems()[i]->getPosition(), title.getHomePositions()[i]);
        EXPECT_FALSE(title.getStripItems()[i]->isEnabled()) << "the menu must never fire these";
    }
    // Each copy of the sound button has a mute button on the same spot, and the two swap
    // visibility, so they have to move together.
    for (int copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(title.getMuteItem(copy)->getPosition(), title.getSoundItem(copy)->getPosition());
        EXPECT_FALSE(title.getMuteItem(copy)->isEnabled());
    }
    EXPECT_EQ(title.getStartButtonPosition(), Vec2(320, 500));
    // The left arrow stands near the right edge and the right arrow near the left one. The left
    // arrow moves the strip to the right, towards higher x, and the right arrow moves it to the
    // left.
    EXPECT_EQ(title.getLeftArrowPosition(), Vec2(600, kBarY));
    EXPECT_EQ(title.getRightArrowPosition(), Vec2(40, kBarY));
}

// One whole gesture without a frame in between, and what it must leave behind. The strip follows
// the finger even when the travel is small enough to count as a tap, so a case can both fire and
// shift.
struct StripTouchCase {
    const char* reason;
    Vec2 down;
    std::vector<Vec2> moves;
    Vec2 up;
    bool shares;      // the share button (slot 3, x = 100) fires
    float stripShift; // how far the strip followed the finger
};
void PrintTo(const StripTouchCase& c, std::ostream* os) {
    *os << c.reason;
}

class TitleSceneStripTouchTest : public TitleSceneTest,
                                 public ::testing::WithParamInterface<StripTouchCase> {};

TEST_P(TitleSceneStripTouchTest, FiresOnlyWhenTheFingerStayedPut) {
    const StripTouchCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    const TitleScene& title = showTitle();
    clearTrace();

    touch(TouchPhase::Began, c.down);
    for (const Vec2& p : c.moves)
        touch(TouchPhase::Moved, p);
    touch(TouchPhase::Ended, c.up);

    EXPECT_EQ(hostCalls("showGameShare").size(), c.shares ? 1u : 0u);
    // The front button stands for the whole strip. It is still the front one because no frame ran,
    // and so nothing wrapped.
    EXPECT_EQ(title.getStripItems()[0]->getPositionX(), slotX(0) + c.stripShift);
    EXPECT_FALSE(title.isDragging());
}

// The bar covers y 80 to 240 with its upper edge excluded, and only a touch that begins inside it
// moves the strip. The release point picks the button: 170 falls in the gap between slot 3, which
// ends at 160, and slot 4, which begins at 180. In the back and forth case the finger ends 5 units
// from its start but has been 30 away, so nothing fires although the strip moved only 5.
INSTANTIATE_TEST_SUITE_P(
    Touches, TitleSceneStripTouchTest,
    ::testing::Values(
        StripTouchCase{"a plain tap", {100, kBarY}, {}, {100, kBarY}, true, 0},
        StripTouchCase{
            "10 units is still a tap", {100, kBarY}, {{110, kBarY}}, {110, kBarY}, true, 10},
        StripTouchCase{"back and forth counts from the start",
                       {100, kBarY},
                       {{130, kBarY}, {105, kBarY}},
                       {105, kBarY},
                       false,
                       5},
        StripTouchCase{"11 units is a drag", {100, kBarY}, {{111, kBarY}}, {111, kBarY}, false, 11},
        StripTouchCase{"vertical travel never drags", {100, 90}, {{100, 200}}, {100, 200}, true, 0},
        StripTouchCase{"a touch from off the bar leaves the strip",
                       {100, 60},
                       {{400, 60}},
                       {100, kBarY},
                       true,
                       0},
        StripTouchCase{
            "the bar's edge is outside it", {100, 240}, {{300, 240}}, {100, kBarY}, true, 0},
        StripTouchCase{"a release between two buttons fires nothing",
                       {100, kBarY},
                       {},
                       {170, kBarY},
                       false,
                       0}));

TEST_F(TitleSceneTest, DraggingLeftWrapsOneButtonPerFrame) {
    const TitleScene& title = showTitle();
    touch(TouchPhase::Began, {320, kBarY});
    // The shift is -180 - 320 = -500, which puts the first four buttons at -820, -680, -540 and
    // -400. The fourth is still inside the bound.
    touch(TouchPhase::Moved, {-180, kBarY}); // three buttons now lie past the left bound
    frames(1);
    std::vector<float> x = xs(title);
    EXPECT_EQ(x.front(), slotX(1) - 500) << "only the front button moves in one frame";
    // The wrapped button is placed one pitch behind the former last one: 940 - 500 + 140 = 580.
    EXPECT_EQ(x.back(), slotX(9) - 500 + kPitch);

    // The finger stays down because wrapping needs a drag in progress. Two of these frames wrap
    // the remaining two buttons, and the other three show that it stops there.
    frames(5);
    x = xs(title);
    EXPECT_EQ(x.front(), slotX(3) - 500);
    for (std::size_t i = 1; i < x.size(); ++i)
        EXPECT_EQ(x[i] - x[i - 1], kPitch) << "the strip stays continuous at " << i;
    EXPECT_EQ(tags(title), (std::vector<int>{4, 5, 1, 2, 3, 4, 5, 1, 2, 3}));
    touch(TouchPhase::Ended, {-180, kBarY});
}

TEST_F(TitleSceneTest, DraggingRightWrapsFromTheBack) {
    const TitleScene& title = showTitle();
    touch(TouchPhase::Began, {100, kBarY});
    // The shift is +500, so slots 7, 8 and 9 land at 1160, 1300 and 1440 and go to the front one
    // by one. Slot 6 at 1020 becomes the last.
    touch(TouchPhase::Moved, {600, kBarY});
    frames(6);
    const std::vector<float> x = xs(title);
    for (std::size_t i = 1; i < x.size(); ++i)
        EXPECT_EQ(x[i] - x[i - 1], kPitch) << "the strip stays continuous at " << i;
    EXPECT_EQ(x.back(), slotX(6) + 500);
    EXPECT_EQ(tags(title), (std::vector<int>{3, 4, 5, 1, 2, 3, 4, 5, 1, 2}));
}

TEST_F(TitleSceneTest, WrapsOnlyWhileDragging) {
    const TitleScene& title = showTitle();
    touch(TouchPhase::Began, {320, kBarY});
    touch(TouchPhase::Moved, {-180, kBarY});
    // The release comes before any frame has run, so no frame ever sees the drag and the front
    // button stays at -820.
    touch(TouchPhase::Ended, {-180, kBarY});
    frames(3);
    EXPECT_EQ(xs(title).front(), slotX(0) - 500) << "the buttons stay where the finger left them";
}

TEST_F(TitleSceneTest, ArrowPressedTwiceRotatesOneSlot) {
    TitleScene& title = showTitle();
    clearTrace();
    tap(title.getLeftArrowPosition());
    // A tap takes two frames and a rotation about nine, so the second press arrives while the
    // strip is still moving.
    tap(title.getLeftArrowPosition());
    EXPECT_TRUE(title.isMovingRight());

    std::vector<std::string> clicks;
    for (const auto& op : soundOps()) {
        if (op == "playEff sounds/S232-03.mp3")
            clicks.push_back(op);
    }
    EXPECT_EQ(clicks.size(), 1u) << "a press during the rotation is dropped";
    int leftLogs = 0;
    for (const auto& line : logLines())
        leftLogs += line == "left btn clicked" ? 1 : 0;
    EXPECT_EQ(leftLogs, 1);

    seconds(1);
    EXPECT_FALSE(title.isMovingRight());
    // The last button, tag 5, has become the first, and every button then rests exactly on a home
    // position.
    EXPECT_EQ(tags(title), (std::vector<int>{5, 1, 2, 3, 4, 5, 1, 2, 3, 4}));
    for (int i = 0; i < TitleScene::kStripSize; ++i)
        EXPECT_EQ(title.getStripItems()[i]->getPosition(), title.getHomePositions()[i]);
}

TEST_F(TitleSceneTest, RotationSlidesAtAThousandUnitsASecond) {
    TitleScene& title = showTitle();
    // Page 2 is the move to the left. The order changes at once: the front button becomes the last
    // and jumps to slot 9, while the other nine start one pitch to the right of their new homes
    // and slide.
    title.switchBtnPage(2);
    EXPECT_TRUE(title.isMovingLeft());
    EXPECT_EQ(title.getStripItems()[9]->getPosition(), title.getHomePositions()[9]);
    frames(3);
    // Three frames at 1000 / 60 units each cover 50 of the 140 units.
    EXPECT_NEAR(title.getStripItems()[0]->getPositionX(), slotX(0) + kPitch - 50, 1e-3);
    frames(5);
    EXPECT_TRUE(title.isMovingLeft()) << "eight frames cover 133 of the 140 units";
    frames(2);
    EXPECT_FALSE(title.isMovingLeft()) << "the ninth overshoots, the tenth snaps back";
    EXPECT_EQ(tags(title), (std::vector<int>{2, 3, 4, 5, 1, 2, 3, 4, 5, 1}));
}

TEST_F(TitleSceneTest, RightArrowRotatesLeftAndLogs) {
    TitleScene& title = showTitle();
    clearTrace();
    tap(title.getRightArrowPosition());
    EXPECT_TRUE(title.isMovingLeft());
    EXPECT_TRUE(logged("right btn clicked"));
}

TEST_F(TitleSceneTest, ArrowAfterADragSnapsTheFarSideAndSlidesTheRest) {
    TitleScene& title = showTitle();
    // Left of the slots by 200: after the rotation to the left every button
    // is 60 units short of its new slot's left side, i.e. on the far side.
    touch(TouchPhase::Began, {400, kBarY});
    // No frame runs before the release, so nothing wraps and the buttons keep their starting
    // order.
    touch(TouchPhase::Moved, {200, kBarY});
    touch(TouchPhase::Ended, {200, kBarY});
    title.switchBtnPage(2);
    frames(1);
    // Each button sits at its old slot - 200, and its new home is its old slot - 140. It is
    // already past its target in the direction of travel, so the first frame puts it there and the
    // rotation ends.
    EXPECT_FALSE(title.isMovingLeft());
    for (int i = 0; i < TitleScene::kStripSize; ++i)
        EXPECT_EQ(title.getStripItems()[i]->getPosition(), title.getHomePositions()[i]);

    // Right of the slots by 100: the buttons travel back at 1000 units a second.
    touch(TouchPhase::Began, {200, kBarY});
    touch(TouchPhase::Moved, {300, kBarY});
    touch(TouchPhase::Ended, {300, kBarY});
    title.switchBtnPage(2);
    frames(1);
    EXPECT_TRUE(title.isMovingLeft());
    // One frame takes 16.67 off the distance of 140 + 100 = 240, so the front button is at -320 +
    // 240 - 16.67 = -96.67.
    EXPECT_NEAR(title.getStripItems()[0]->getPositionX(), slotX(0) + kPitch + 100 - 1000.0f / 60,
                1e-3);
    EXPECT_EQ(title.getStripItems()[9]->getPosition(), title.getHomePositions()[9]);
}

TEST_F(TitleSceneTest, SoundButtonSwitchesBothCopies) {
    TitleScene& title = showTitle();
    ASSERT_TRUE(title.getSoundItem(0)->isVisible());
    ASSERT_FALSE(title.getMuteItem(1)->isVisible());
    // Stored as text, but it reaches the host as the number 3. It is set before the tap because
    // the switch passes it on.
    AppSettings::instance().set(AppSettings::kAppExTradeShowParam, "3");
    clearTrace();

    // Slot 2 is at -40, so its button ends at x = 20, and the arrow, 60 wide around 40, begins at
    // 10. The tap at x = 5 hits the button alone.
    tap({slotX(2) + 45, kBarY}); // the visible part of the first sound button, off the arrow
    EXPECT_FALSE(AudioManager::loadSoundSettings());
    // Switching off plays no click, since the sound is already off by then. Switching on below
    // starts the music first and then clicks.
    EXPECT_EQ(soundOps(), (std::vector<std::string>{"stopEffects", "stopBGM"}));
    for (int copy = 0; copy < 2; ++copy) {
        EXPECT_FALSE(title.getSoundItem(copy)->isVisible());
        EXPECT_TRUE(title.getMuteItem(copy)->isVisible());
        EXPECT_EQ(title.getMuteItem(copy)->getPosition(), title.getSoundItem(copy)->getPosition());
    }
    ASSERT_EQ(hostCalls("showAppExTrade").size(), 1u);
    EXPECT_EQ(hostCalls("showAppExTrade")[0]["args"], nlohmann::json({3}));

    clearTrace();
    title.soundBtnCallback(nullptr);
    EXPECT_TRUE(AudioManager::loadSoundSettings());
    EXPECT_EQ(soundOps(), (std::vector<std::string>{"playBGM sounds/V708-08.mp3",
                                                    "playEff sounds/S232-03.mp3"}));
    EXPECT_TRUE(title.getSoundItem(1)->isVisible());
    EXPECT_FALSE(title.getMuteItem(1)->isVisible());
    // The trace was cleared in between, so this is the call made by the second switch: both
    // directions tell the host.
    EXPECT_EQ(hostCalls("showAppExTrade").size(), 1u);
}

TEST_F(TitleSceneTest, SoundOffAtCreationShowsTheMuteButtons) {
    AudioManager::saveSoundSettings(false);
    // Cleared after saving, so that anything the setting itself does to the sound is not counted
    // against the title.
    clearTrace();
    const TitleScene& title = showTitle();
    for (int copy = 0; copy < 2; ++copy) {
        EXPECT_FALSE(title.getSoundItem(copy)->isVisible());
        EXPECT_TRUE(title.getMuteItem(copy)->isVisible());
    }
    EXPECT_TRUE(soundOps().empty()) << "entering the title with sound off plays nothing";
}

TEST_F(TitleSceneTest, EnteringStopsTheMusicAndPlaysTheTitleTune) {
    clearTrace();
    showTitle();
    EXPECT_EQ(soundOps(), (std::vector<std::string>{"stopBGM", "playBGM sounds/V708-08.mp3"}));
}

TEST_F(TitleSceneTest, StripImagesFollowTheDeviceLanguage) {
    struct Row {
        const char* language;
        const char* firstButton; // the leaderboard
        const char* soundButton;
        const char* muteButton;
    };
    for (const Row& row :
         {Row{"ja", "btn_ranking_off.png", "btn_sound_off.png", "btn_mute_off.png"},
          Row{"en", "btn_ranking_off_en.png", "btn_sound_off_en.png", "btn_mute_off_en.png"},
          Row{"zh", "btn_ranking_off_en.png", "btn_sound_off_en.png", "btn_mute_off_en.png"}}) {
        SCOPED_TRACE(row.language);
        // Only the device language changes here; the host's application language stays "ja" in all
        // rows. It has to be set before the title is built, and the reset drops the previous row's
        // title. Anything but "ja" gets the English images, as "zh" shows.
        engine::Application::setCurrentLanguage(row.language);
        engine::Director::reset();
        const TitleScene& title = showTitle();
        EXPECT_EQ(frameOf(title.getStripItems()[0].get()), row.firstButton);
        EXPECT_EQ(frameOf(title.getSoundItem(0)), row.soundButton);
        EXPECT_EQ(frameOf(title.getMuteItem(1)), row.muteButton);
        // The arrow's picture has no language variant.
        EXPECT_EQ(frameOf(title.getLeftArrow()), "icon_left.png");
    }
}

TEST_F(TitleSceneTest, ShareAndMoreAppsGoToTheHost) {
    const TitleScene& title = showTitle();
    clearTrace();
    tap({slotX(3), kBarY});
    ASSERT_EQ(hostCalls("setGameShareInfo").size(), 1u);
    // Without a localized file every text is its key.
    EXPECT_EQ(hostCalls("setGameShareInfo")[0]["args"],
              nlohmann::json({"APP_NAME", "SHARE_DESC", "http://SHARE_URL_AND", "Icon@2x.png"}));
    // The share texts have to reach the host before the share window is opened.
    EXPECT_EQ(hostMethods().back(), "showGameShare");

    clearTrace();
    tap({slotX(4), kBarY});
    ASSERT_EQ(hostCalls("OpenURL").size(), 1u);
    EXPECT_EQ(hostCalls("OpenURL")[0]["args"], nlohmann::json({"http://MOREAPP_URL_AND", true}));
    EXPECT_EQ(soundOps(), std::vector<std::string>{"playEff sounds/S232-03.mp3"});
    (void)title;
}

TEST_F(TitleSceneTest, LeaderboardShowsWhenSignedInElseSignsIn) {
    // Set before the launch, so the id is there when the hub is built.
    AppSettings::instance().set(AppSettings::kLeaderboardId, "CgkI-leaderboard");
    launchTitle();
    clearTrace();
    host.signedIn = false;
    // The leaderboard's first copy is off the view at slot 0, so the tap goes to its second copy
    // at slot 5.
    tap({slotX(5), kBarY});
    EXPECT_EQ(hostCalls("signInGooglePlayServices").size(), 1u);
    EXPECT_TRUE(hostCalls("showLeaderboard").empty());

    clearTrace();
    // The sign-in state is asked again on every tap, so the same title now shows the board without
    // being rebuilt.
    host.signedIn = true;
    tap({slotX(5), kBarY});
    ASSERT_EQ(hostCalls("showLeaderboard").size(), 1u);
    EXPECT_EQ(hostCalls("showLeaderboard")[0]["args"], nlohmann::json({"CgkI-leaderboard"}));
}

TEST_F(TitleSceneTest, LeaderboardWithoutAHubOnlyClicks) {
    showTitle();
    clearTrace();
    tap({slotX(5), kBarY});
    // Without a launch there is no hub to reach the leaderboard through. The button must cope with
    // that and still click.
    EXPECT_EQ(soundOps(), std::vector<std::string>{"playEff sounds/S232-03.mp3"});
}

TEST_F(TitleSceneTest, BackKeyClosesAWebViewElseAsksToLeave) {
    showTitle();
    host.webViewVisible = true;
    clearTrace();
    engine::Director::getInstance()->dispatchBackKey();
    EXPECT_EQ(hostCalls("hideWebView").size(), 1u);
    EXPECT_TRUE(hostCalls("showAidSDKDialog").empty());

    // With no web view up, the same key asks about leaving; a single press never does both.
    host.webViewVisible = false;
    clearTrace();
    engine::Director::getInstance()->dispatchBackKey();
    EXPECT_TRUE(hostCalls("hideWebView").empty());
    EXPECT_EQ(hostCalls("showAidSDKDialog").size(), 1u);
}

TEST_F(TitleSceneTest, StartLeadsToTheStageMapAndUnregisters) {
    const TitleScene& title = launchTitle();
    tap(title.getStartButtonPosition());
    // One second lets the transition finish. The title is gone after it, so the reference taken
    // above must not be used any more.
    seconds(1);
    EXPECT_EQ(runningScreen(), "StageMapScene");
    EXPECT_EQ(TitleScene::getInstance(), nullptr);
}

// The house ad covers the middle of the title, start button included; its
// menu comes onto the title after the title's own menus.
TEST_F(TitleSceneTest, ATapOnTheHouseAdOverTheStartButtonOpensTheAd) {
    const TitleScene& title = launchTitle();
    // An ad downloaded by an earlier run: the hub builds it without a download.
    const std::string image = "http://ads.example/house.png";
    const std::string link = "example.com/app";
    {
        // The inner block closes the file, so the whole picture is on disk before the hub looks
        // for it.
        std::ofstream file(engine::FileUtils::getInstance()->getWritablePath() + "houseads.png",
                           std::ios::binary);
        file << imagetest::encodePng(520, 400);
    }
    auto* store = engine::KeyValueStore::getInstance();
    store->setBoolForKey("HOUSE_ADS_DOWNLOAD_FLAG", true);
    store->setStringForKey("HOUSE_ADS_LINK", link);
    store->setStringForKey("HOUSE_ADS_IMAGE_LINK", image);
    AdvertisementManager& ads = *app->game->adManager;
    // The link and the image address are the same as the stored ones, so the ad counts as the one
    // already downloaded.
    ads.setHouseAds(image.c_str(), link.c_str(), 60);
    frames(1);
    ASSERT_TRUE(ads.isHouseAdsOnScreen());
    // These checks secure the setup: the ad hangs on the title and covers the start button's
    // point. Otherwise the tap below would prove nothing about which of the two gets it.
    ASSERT_EQ(ads.getHouseAdsMenu()->getParent(), &title);
    ASSERT_TRUE(ads.getHouseAdsItem()->containsWorldPoint(title.getStartButtonPosition()));

    clearTrace();
    tap(title.getStartButtonPosition());
    ASSERT_EQ(hostCalls("OpenURL").size(), 1u);
    EXPECT_EQ(hostCalls("OpenURL")[0]["args"], nlohmann::json({"http://" + link, false}));
    EXPECT_FALSE(ads.getHouseAdsMenu()->isVisible());
    seconds(1);
    // A start would have reached the stage map within this second, as in the test of the start
    // button.
    EXPECT_EQ(runningScreen(), "TitleScene") << "the start button under the ad stays untouched";
}

TEST_F(TitleSceneTest, HelpLeadsToTheHelpScreen) {
    launchTitle();
    clearTrace();
    tap({slotX(6), kBarY});
    // Only the first operation is compared, because the screen change may add others after the
    // click.
    EXPECT_EQ(soundOps().front(), "playEff sounds/S232-03.mp3");
    seconds(1);
    EXPECT_EQ(runningScreen(), "HelpScene");
}

// Each tag occurs twice, and the lookup has to return the copy the player can see. Help is at
// slots 1 (-180) and 6 (520), share at 3 (100) and 8 (800), the leaderboard at 0 (-320) and 5
// (380).
TEST_F(TitleSceneTest, OnScreenStripButtonsAreFoundByTag) {
    const TitleScene& title = showTitle();
    EXPECT_EQ(title.getStripButtonPosition(TitleScene::kTagShare), Vec2(slotX(3), kBarY));
    EXPECT_EQ(title.getStripButtonPosition(TitleScene::kTagHelp), Vec2(slotX(6), kBarY));
    EXPECT_EQ(title.getStripButtonPosition(TitleScene::kTagLeaderboard), Vec2(slotX(5), kBarY));
}

} // namespace
