/*
 * Plays the end of a stage against a test store and a recording host, and checks what the clear
 * screen shows, stores, reports and plays. finishStage writes the selected stage, its score and
 * the time left; updateScene turns them into stars, bonus and total and updates the stage's
 * records; showClearScene then starts the entrance, the music and the ad spots and counts the
 * screen. The store therefore has to be filled before updateScene. Buttons are pressed by handing
 * them to btnCallback. The last tests mix this screen with GameOverScene, as both feed one count
 * that brings an ad on each third screen.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ScreenTestFixture.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/Layer.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "engine/StandInAds.hpp"
#include "progress/ClearScene.hpp"
#include "progress/GameOverScene.hpp"
#include "progress/StageStatus.hpp"
#include "screen/Game.hpp"

namespace {

using progress_test::ScreenTest;

class ClearSceneTest : public ScreenTest {
protected:
    engine::RefPtr<ClearScene> makeClearScene() { return runResultScreen<ClearScene>(); }
    // What the game scene stores at a clear.
    static void finishStage(int stage, int score, int secondsLeft) {
        // The score lies under a key of its own stage, while the time left has one key for all
        // stages.
        storeInts({{"KEY_SELECTED_STAGE", stage},
                   {stageKey("KEY_STAGE_SCORE", stage), score},
                   {"KEY_GAME_TIME_REMAINING", secondsLeft}});
    }
};

TEST_F(ClearSceneTest, StarsAndTimeBonusFollowTheTimeLeft) {
    struct Row {
        int secondsLeft;
        int stars;
        int bonus;
    };
    const std::vector<Row> rows = {
        {210, 2, 7056},                  // exactly 70 %: not enough for three
        {211, 3, 7123},  {150, 1, 3600}, // exactly 50 %: not enough for two
        {151, 2, 3648},  {0, 1, 0},      // a clear always earns one star
        {300, 3, 14400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.secondsLeft);
        // The best total outlives a clear, so the rows need separate stores: after 8123 from the
        // row with 211 s, the 4600 of the row with 150 s would not become the best.
        freshStore();
        finishStage(5, 1000, row.secondsLeft);
        auto clear = makeClearScene();
        clear->updateScene();

        EXPECT_EQ(clear->getStarCount(), row.stars);
        EXPECT_EQ(readInt(stageKey("KEY_GAME_STARS_GOT", 5)), row.stars);
        EXPECT_EQ(clear->getScoreNumber()->getString(), std::to_string(1000 + row.bonus));
        // The best is the total with the bonus, not the bare score.
        EXPECT_EQ(readInt(stageKey("KEY_STAGE_HIGHEST_SCORE", 5)), 1000 + row.bonus);
        EXPECT_EQ(clear->getBestNumber()->getString(), std::to_string(1000 + row.bonus));
        EXPECT_EQ(clear->getLevelNumber()->getString(), "5");
        EXPECT_EQ(readInt(stageKey("KEY_STAGE_SCORE", 5)), 1000) << "the score keeps no bonus";
    }
}

TEST_F(ClearSceneTest, StarThresholdsInWholeSeconds) {
    for (int seconds = 0; seconds <= ClearScene::kStageSeconds; ++seconds) {
        // The limits in whole seconds: more than 210 gives three stars, more than 150 gives two,
        // and anything less still gives one.
        const int expected = seconds >= 211 ? 3 : (seconds >= 151 ? 2 : 1);
        ASSERT_EQ(ClearScene::starsForTimeLeft(seconds), expected) << seconds << " s";
    }
}

TEST_F(ClearSceneTest, TamperedTimeLeftCannotOverflowTheTotal) {
    // The score is only 3647 below INT_MAX, so even the 14400 bonus of a full 300 s would
    // overflow. The total has to stop at INT_MAX instead of turning negative.
    finishStage(4, 2147480000, 2000000000);
    auto clear = makeClearScene();
    clear->updateScene();
    EXPECT_EQ(clear->getTotal(), INT_MAX);
    EXPECT_EQ(clear->getStarCount(), 3);
}

// A count that cannot be real reads as 0. For stage 4 this lets the 2 stars just earned replace
// it; for stage 5 it keeps -7 out of the sum.
TEST_F(ClearSceneTest, DamagedStarCountsReadAsNone) {
    AppSettings::instance().set(AppSettings::kLeaderboardId, "CgkI0000000000EAIQAQ");
    storeInts({{stageKey("KEY_GAME_STARS_GOT", 4), 2147483647}, // would never be replaced
               {stageKey("KEY_GAME_STARS_GOT", 5), -7},
               {stageKey("KEY_GAME_STARS_GOT", 6), 2}});
    finishStage(4, 10, 160); // 2 stars
    makeClearScene()->updateScene();

    EXPECT_EQ(readInt(stageKey("KEY_GAME_STARS_GOT", 4)), 2);
    const auto calls = m_host.callsOf("addRanking");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0].integer(), 4); // 2 + 0 + 2
}

TEST_F(ClearSceneTest, BestTotalAndStarsOnlyMoveForward) {
    storeInts(
        {{stageKey("KEY_GAME_STARS_GOT", 9), 3}, {stageKey("KEY_STAGE_HIGHEST_SCORE", 9), 50000}});
    finishStage(9, 100, 100); // 1 star, total 100 + 1600
    auto clear = makeClearScene();
    clear->updateScene();

    // The screen shows what this clear earned, 1 star and 1700, while the stored records and the
    // best number keep their higher values.
    EXPECT_EQ(clear->getStarCount(), 1);
    EXPECT_EQ(readInt(stageKey("KEY_GAME_STARS_GOT", 9)), 3);
    EXPECT_EQ(readInt(stageKey("KEY_STAGE_HIGHEST_SCORE", 9)), 50000);
    EXPECT_EQ(clear->getScoreNumber()->getString(), "1700");
    EXPECT_EQ(clear->getBestNumber()->getString(), "50000");
}

TEST_F(ClearSceneTest, ClearingMarksTheStageAndOpensOnlyALockedNextStage) {
    struct Row {
        const char* reason;
        // nullopt leaves the key unwritten, which is a different case from a stored Locked.
        std::optional<int> nextBefore;
        int nextAfter;
    };
    const std::vector<Row> rows = {
        {"next never reached", std::nullopt, Open},
        {"next locked", Locked, Open},
        {"next already open", Open, Open},
        {"next already cleared stays cleared", Cleared, Cleared},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Without an empty store the first row's Open for stage 13 would still be there for later
        // rows.
        freshStore();
        storeInt(stageKey("KEY_STAGE_STATUS", 12), Open);
        if (row.nextBefore)
            storeInt(stageKey("KEY_STAGE_STATUS", 13), *row.nextBefore);
        finishStage(12, 10, 200);
        makeClearScene()->updateScene();
        EXPECT_EQ(readInt(stageKey("KEY_STAGE_STATUS", 12)), Cleared);
        EXPECT_EQ(readInt(stageKey("KEY_STAGE_STATUS", 13)), row.nextAfter);
    }
}

TEST_F(ClearSceneTest, ClearingStageEightyOpensNothingAndNextReplaysIt) {
    finishStage(80, 10, 250);
    auto clear = makeClearScene();
    clear->updateScene();
    EXPECT_EQ(readInt(stageKey("KEY_STAGE_STATUS", 80)), Cleared);
    // 80 is the last stage, so clearing it must not create a status key for 81.
    EXPECT_FALSE(hasKey("KEY_STAGE_STATUS81"));

    clear->btnCallback(clear->getNextButton());
    EXPECT_TRUE(logged("next"));
    // The selection stays at 80 instead of moving on to a stage that does not exist.
    EXPECT_EQ(readInt("KEY_SELECTED_STAGE"), 80);
}

TEST_F(ClearSceneTest, NextButtonSelectsTheFollowingStage) {
    finishStage(41, 10, 250);
    auto clear = makeClearScene();
    clear->updateScene();
    forgetEvents();
    clear->btnCallback(clear->getNextButton());
    EXPECT_EQ(readInt("KEY_SELECTED_STAGE"), 42);
    // The ad spots go before the new game scene is built.
    ASSERT_GE(m_host.calls.size(), 2u);
    // Spots 1 and 2 go in the first two calls. The size check is only a lower bound, so other
    // calls may follow.
    EXPECT_EQ(m_host.calls[0].method, "hideAdfurikun");
    EXPECT_EQ(m_host.calls[0].args[0].integer(), 1);
    EXPECT_EQ(m_host.calls[1].method, "hideAdfurikun");
    EXPECT_EQ(m_host.calls[1].args[0].integer(), 2);
}

TEST_F(ClearSceneTest, SelectedStageOutsideTheRangeCountsAsStageOne) {
    for (const int stored : {0, 81, -3, 100000}) {
        SCOPED_TRACE(stored);
        freshStore();
        finishStage(1, 10, 250);
        // Comes after finishStage, which selects stage 1 itself: the score stays filed under stage
        // 1 and only the selection becomes the bad value.
        storeInt("KEY_SELECTED_STAGE", stored);
        auto clear = makeClearScene();
        clear->updateScene();
        EXPECT_EQ(clear->getLevelNumber()->getString(), "1");
        EXPECT_EQ(readInt(stageKey("KEY_STAGE_STATUS", 1)), Cleared);
        EXPECT_EQ(readInt(stageKey("KEY_STAGE_STATUS", 2)), Open);
        EXPECT_FALSE(hasKey("KEY_STAGE_STATUS81"));
        // Neither the bad number nor the one after it may get a status key. 1 and 2 are left out
        // because clearing stage 1 writes them: for a stored 0 only 0 is checked, for 81 both 81
        // and 82.
        for (const int never : {stored, stored + 1})
            if (never != 1 && never != 2) {
                EXPECT_FALSE(hasKey(stageKey("KEY_STAGE_STATUS", never))) << never;
            }
        clear->btnCallback(clear->getNextButton());
        // Next counts from the stage in use, which is 1, and not from the stored value.
        EXPECT_EQ(readInt("KEY_SELECTED_STAGE"), 2);
    }
}

TEST_F(ClearSceneTest, LeaderboardGetsTheSumOfAllStars) {
    AppSettings::instance().set(AppSettings::kLeaderboardId, "CgkI0000000000EAIQAQ");
    // These bring 3 + 2 + 1 = 6, and the 3 stars of the clear below make it 9, so the new stars
    // must be in the sum. The entry for 80 shows that the sum reaches the last stage; stages
    // without a key add nothing.
    storeInts({{stageKey("KEY_GAME_STARS_GOT", 1), 3},
               {stageKey("KEY_GAME_STARS_GOT", 2), 2},
               {stageKey("KEY_GAME_STARS_GOT", 80), 1}});
    finishStage(3, 10, 250); // 3 stars
    makeClearScene()->updateScene();

    const auto calls = m_host.callsOf("addRanking");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[0].integer(), 9);
    EXPECT_EQ(calls[0].args[1].text(), "CgkI0000000000EAIQAQ");
}

TEST_F(ClearSceneTest, EntranceFliesInOnlyTheEarnedStars) {
    finishStage(6, 500, 160); // 2 stars
    auto clear = makeClearScene();
    clear->updateScene();
    clear->showClearScene();
    EXPECT_TRUE(clear->isVisible());
    // Start angles, read before any frame has run. Both stars turn by 120 degrees: from -192 to
    // -72, and from 240 to 360.
    EXPECT_FLOAT_EQ(clear->getStar(0)->getRotation(), -192);
    EXPECT_FLOAT_EQ(clear->getStar(1)->getRotation(), 240);
    // Enough frames for the entrance to end; the checks below describe the screen at rest.
    frames(120);

    EXPECT_EQ(clear->getStar(0)->getOpacity(), 255);
    EXPECT_FLOAT_EQ(clear->getStar(0)->getRotation(), -72);
    EXPECT_FLOAT_EQ(clear->getStar(0)->getScale(), 1.0f);
    EXPECT_EQ(clear->getStar(1)->getOpacity(), 255);
    // Rotations turn the short way, so 240 → 0 ends on the full turn.
    EXPECT_FLOAT_EQ(std::fmod(clear->getStar(1)->getRotation(), 360.0f), 0);
    EXPECT_EQ(clear->getStar(2)->getOpacity(), 0) << "a star not earned stays hidden";
    EXPECT_FLOAT_EQ(clear->getNextButton()->getScale(), 1.0f);
    EXPECT_EQ(clear->getNextButton()->getOpacity(), 255);
}

TEST_F(ClearSceneTest, ShowingReportsTheResultPlaysItsMusicAndShowsTheAdSpots) {
    finishStage(7, 1234, 215);
    auto clear = makeClearScene();
    clear->updateScene();
    forgetEvents();
    clear->showClearScene();

    const auto results = events("result");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["outcome"], "clear");
    EXPECT_EQ(results[0]["stage"], 7);
    // The report carries the bare score, without the 7396 that 215 s would add as a bonus.
    EXPECT_EQ(results[0]["score"], 1234);
    EXPECT_EQ(results[0]["timeLeft"], 215);
    EXPECT_EQ(results[0]["stars"], 3);

    // The list is compared whole and in order: both stops come before the new music, and no other
    // sound may appear.
    const std::vector<std::string> expected = {"stopBGM", "stopBGM", "playBGM sounds/348-17.mp3"};
    EXPECT_EQ(soundOps(), expected);
    const auto spots = m_host.callsOf("showAdfurikun");
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[0].args[0].integer(), 1);
    EXPECT_EQ(spots[1].args[0].integer(), 2);
    // Despite its name this key counts shown result screens, not time; ResultCounterTest reads 6
    // from it after six screens.
    EXPECT_EQ(readInt("KEY_GAME_PLAY_TIME"), 1);
}

TEST_F(ClearSceneTest, WithSoundOffNoMusicAndNoClick) {
    // Saved before the screen is built, so building, showing and pressing all run with sound off.
    AudioManager::saveSoundSettings(false);
    finishStage(7, 10, 215);
    auto clear = makeClearScene();
    clear->updateScene();
    clear->showClearScene();
    clear->btnCallback(clear->getAdWallButton());
    EXPECT_TRUE(soundOps().empty());
}

TEST_F(ClearSceneTest, ButtonsClickAndTheAdWallOpensGameFeat) {
    // The host call must receive this id unchanged, as text.
    AppSettings::instance().set(AppSettings::kGameFeatSiteId, "1234");
    finishStage(7, 10, 215);
    auto clear = makeClearScene();
    clear->updateScene();
    forgetEvents();
    clear->btnCallback(clear->getAdWallButton());
    EXPECT_TRUE(logged("ad"));
    const auto walls = m_host.callsOf("showGameFeat");
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_EQ(walls[0].args[0].text(), "1234");
    // One press makes one click and nothing else. The press does not need showClearScene to have
    // run.
    const std::vector<std::string> click = {"playEff sounds/S232-03.mp3"};
    EXPECT_EQ(soundOps(), click);
}

TEST_F(ClearSceneTest, ShareSendsTheLocalizedTextsWithTheSchemeAdded) {
    // The temporary stream closes at the end of this statement, so the texts are on disk before
    // the screen is built and the button asks for them.
    std::ofstream(m_res.file("hd/Localized_en"))
        << "\"APP_NAME\" = \"Tellumbo\";\n"
           "\"SHARE_DESC\" = \"Play it\";\n"
           "\"SHARE_URL_AND\" = \"example.com/tellumbo\";\n";
    auto clear = makeClearScene();
    // No stage is finished and updateScene is not called: sharing depends on neither.
    clear->btnCallback(clear->getShareButton());

    const auto info = m_host.callsOf("setGameShareInfo");
    ASSERT_EQ(info.size(), 1u);
    ASSERT_EQ(info[0].args.size(), 4u);
    EXPECT_EQ(info[0].args[0].text(), "Tellumbo");
    EXPECT_EQ(info[0].args[1].text(), "Play it");
    EXPECT_EQ(info[0].args[2].text(), "http://example.com/tellumbo");
    EXPECT_EQ(info[0].args[3].text(), "Icon@2x.png");
    EXPECT_EQ(m_host.callsOf("showGameShare").size(), 1u);
}

TEST_F(ClearSceneTest, EnglishApplicationLanguageUsesTheEnglishImages) {
    // Set before the screen is built, as its images are checked right after that. A Chinese
    // language name gives the _en file, while "ja" gives the one without a suffix.
    m_host.applicationLanguage = "中文 (中国)";
    auto clear = makeClearScene();
    EXPECT_EQ(clear->getRetryButton()->getNormalImage()->getTexture()->getName(),
              "4.clear/btn_retry_off_en.png");
    m_host.applicationLanguage = "ja";
    auto japanese = makeClearScene();
    EXPECT_EQ(japanese->getRetryButton()->getNormalImage()->getTexture()->getName(),
              "4.clear/btn_retry_off.png");
}

// The counter is shared by both result screens.
class ResultCounterTest : public ClearSceneTest {
protected:
    // Shows clear, time-up, time-up, clear, clear, time-up; gives the
    // screens (1 … 6) after which `adsShown` had grown.
    std::vector<int> showSixScreens(const std::function<int()>& adsShown = nullptr) {
        // Written once: the six screens share this result, and the store is kept between them so
        // that the count can grow.
        finishStage(2, 10, 250);
        std::vector<int> withAnAd;
        // The starting point for spotting growth. Without adsShown the screens are only shown, and
        // the returned list stays empty.
        int before = adsShown ? adsShown() : 0;
        int screen = 0;
        // The mixed order tells a shared count from separate ones. Shared, ads are due at screens
        // 3 and 6. If each kind counted alone, the third clear would be screen 5 and the third
        // time-up screen 6, giving 5 and 6.
        for (const bool cleared : {true, false, false, true, true, false}) {
            ++screen;
            if (cleared) {
                auto clear = makeClearScene();
                clear->updateScene();
                clear->showClearScene();
            } else {
                auto over = GameOverScene::create();
                over->updateScene();
                over->showGameOverScene();
            }
            if (adsShown && adsShown() > before) {
                withAnAd.push_back(screen);
                // Moves the mark along, so that one ad is not credited to the later screens too.
                before = adsShown();
            }
        }
        return withAnAd;
    }
};

TEST_F(ResultCounterTest, EveryThirdScreenAsksPlayHavenOutsideJapan) {
    AppSettings::instance().set(AppSettings::kPlayHavenPlacement1,
                                "0123456789abcdef0123456789abcdef");
    AppSettings::instance().set(AppSettings::kPlayHavenPlacement2,
                                "fedcba9876543210fedcba9876543210");
    const std::vector<int> withAnAd =
        showSixScreens([this] { return static_cast<int>(m_host.callsOf("showPlayHaven").size()); });
    EXPECT_EQ(withAnAd, (std::vector<int>{3, 6}));
    EXPECT_EQ(readInt("KEY_GAME_PLAY_TIME"), 6);
    const auto calls = m_host.callsOf("showPlayHaven");
    // Both placements travel in a single call, so two due screens make two calls and not four.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args[0].text(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(calls[0].args[1].text(), "fedcba9876543210fedcba9876543210");
    EXPECT_EQ(calls[0].args[2].text(), "tellumboads");
}

TEST_F(ResultCounterTest, JapaneseDevicesGetTheHubsFullScreenAd) {
    engine::Application::setCurrentLanguage("ja");
    Game hub;
    engine::StandInAds interstitial("AdsAdlantisInterstitial");
    // The hub now points to a local object, which has to stay alive while the six screens are
    // shown.
    hub.adlantisAds = &interstitial;
    const auto shownSoFar = [this] {
        int shown = 0;
        for (const auto& event : events("ads"))
            if (event.value("op", "") == "show")
                ++shown;
        return shown;
    };
    const std::vector<int> withAnAd = showSixScreens(shownSoFar);
    // Locals are destroyed in reverse order, so interstitial goes before hub. Clearing the pointer
    // first keeps hub from holding a dangling one.
    hub.adlantisAds = nullptr;

    EXPECT_TRUE(m_host.callsOf("showPlayHaven").empty());
    EXPECT_EQ(withAnAd, (std::vector<int>{3, 6}));
}

TEST_F(ResultCounterTest, WithoutAnApplicationTheJapaneseAdIsSkippedSafely) {
    engine::Application::setCurrentLanguage("ja");
    // No Game is built in this test, so when screens 3 and 6 are due there is no hub to show the
    // ad. All six must still be shown and counted.
    showSixScreens();
    EXPECT_EQ(readInt("KEY_GAME_PLAY_TIME"), 6);
    // PlayHaven must not step in for the missing hub.
    EXPECT_TRUE(m_host.callsOf("showPlayHaven").empty());
}

} // namespace
