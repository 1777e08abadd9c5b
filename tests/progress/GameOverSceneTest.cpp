/*
 * Drives the time-up screen through its life: the test stores the stage and score as the game
 * would, builds the hidden screen, lets updateScene and then showGameOverScene run, and presses
 * buttons through their callbacks. What happened is read back from the labels, the store, the
 * trace, the log and the recorded host calls. Because those recordings accumulate, forgetEvents
 * marks the point from which a test starts to look. The central rule is that a time-up shows
 * results but does not save a best score, stars or a new stage status.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenTestFixture.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/Layer.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "progress/GameOverScene.hpp"
#include "progress/StageStatus.hpp"

namespace {

using progress_test::ScreenTest;

class GameOverSceneTest : public ScreenTest {
protected:
    // Creates the screen hidden and already running in a scene, so a test has to call updateScene
    // and showGameOverScene itself.
    engine::RefPtr<GameOverScene> makeGameOverScene() { return runResultScreen<GameOverScene>(); }
    // What the game scene stores at a time-up.
    static void timeUp(int stage, int score) {
        storeInts({{"KEY_SELECTED_STAGE", stage}, {stageKey("KEY_STAGE_SCORE", stage), score}});
    }
    // Keys written since the last forgetEvents, in order and with repeats kept, so comparing the
    // whole list also catches an unexpected extra write.
    [[nodiscard]] std::vector<std::string> storedKeys() const {
        std::vector<std::string> keys;
        for (const auto& event : events("store"))
            keys.push_back(event.value("key", ""));
        return keys;
    }
};

TEST_F(GameOverSceneTest, ShowsTheScoreAndTheLargerBestButRecordsNeitherOne) {
    struct Row {
        const char* reason;
        int score;
        int storedBest;
        std::string shownBest;
    };
    const std::vector<Row> rows = {
        {"below the best", 500, 1000, "1000"},
        {"above the best: shown, not stored", 1500, 1000, "1500"},
        {"nothing yet", 0, 0, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Rows share the same keys, so each starts from an empty store; otherwise the play counter
        // and earlier scores would carry over.
        freshStore();
        storeInts({{stageKey("KEY_STAGE_STATUS", 14), Open},
                   {stageKey("KEY_STAGE_HIGHEST_SCORE", 14), row.storedBest}});
        timeUp(14, row.score);
        auto over = makeGameOverScene();
        // Drops the writes made while seeding and building, leaving just those of updateScene and
        // showGameOverScene.
        forgetEvents();
        over->updateScene();
        over->showGameOverScene();

        EXPECT_EQ(over->getLevelNumber()->getString(), "14");
        EXPECT_EQ(over->getScoreNumber()->getString(), std::to_string(row.score));
        EXPECT_EQ(over->getBestNumber()->getString(), row.shownBest);
        // In the second row the label shows 1500 while the store must still hold 1000.
        EXPECT_EQ(readInt(stageKey("KEY_STAGE_HIGHEST_SCORE", 14)), row.storedBest);
        EXPECT_EQ(readInt(stageKey("KEY_STAGE_STATUS", 14)), Open);
        // No stars were seeded, so the default of 0 makes an absent key and a stored 0 count
        // alike.
        EXPECT_EQ(readInt(stageKey("KEY_GAME_STARS_GOT", 14), 0), 0);
        const std::vector<std::string> onlyTheCounter = {"KEY_GAME_PLAY_TIME"};
        EXPECT_EQ(storedKeys(), onlyTheCounter);
    }
}

TEST_F(GameOverSceneTest, ShowingReportsTheTimeUpAndPlaysItsMusicWithoutAdSpots) {
    timeUp(33, 4321);
    auto over = makeGameOverScene();
    over->updateScene();
    // Placed after updateScene, so that the result event and the sounds checked below come from
    // showing the screen alone.
    forgetEvents();
    over->showGameOverScene();

    EXPECT_TRUE(over->isVisible());
    const auto results = events("result");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]["outcome"], "timeup");
    EXPECT_EQ(results[0]["stage"], 33);
    EXPECT_EQ(results[0]["score"], 4321);
    EXPECT_EQ(results[0]["timeLeft"], 0);
    EXPECT_EQ(results[0]["stars"], 0);
    const std::vector<std::string> expected = {"stopBGM", "stopBGM", "playBGM sounds/SC-7803.mp3"};
    EXPECT_EQ(soundOps(), expected);
    EXPECT_TRUE(m_host.callsOf("showAdfurikun").empty());
    // The store began without this counter, so showing the screen once brings it to 1.
    EXPECT_EQ(readInt("KEY_GAME_PLAY_TIME"), 1);
}

TEST_F(GameOverSceneTest, WithSoundOffNoMusicStarts) {
    AudioManager::saveSoundSettings(false);
    timeUp(3, 10);
    auto over = makeGameOverScene();
    over->updateScene();
    over->showGameOverScene();
    over->selectStageBtnClicked(over->getSelectStageButton());
    // No forgetEvents came before this, so the silence covers building, updating, showing and the
    // button click, which makes a sound when sound is on.
    EXPECT_TRUE(soundOps().empty());
}

TEST_F(GameOverSceneTest, RetryAndAdWallMakeNoClick) {
    // The site id has to reach the host unchanged as the first argument, which is checked below.
    AppSettings::instance().set(AppSettings::kGameFeatSiteId, "4321");
    timeUp(3, 10);
    auto over = makeGameOverScene();
    forgetEvents();
    over->btnCallback(over->getAdWallButton());
    EXPECT_TRUE(logged("ad"));
    EXPECT_TRUE(soundOps().empty());
    const auto walls = m_host.callsOf("showGameFeat");
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_EQ(walls[0].args[0].text(), "4321");

    // Clears the ad wall's host call as well, so that index 0 below is the first call made by the
    // retry.
    forgetEvents();
    over->btnCallback(over->getRetryButton());
    EXPECT_TRUE(logged("retry"));
    EXPECT_FALSE(over->isVisible());
    // Guards the two index accesses; further host calls after these are allowed.
    ASSERT_GE(m_host.calls.size(), 2u);
    EXPECT_EQ(m_host.calls[0].method, "hideAdfurikun");
    EXPECT_EQ(m_host.calls[1].method, "hideAdfurikun");
    // rfind with position 0 matches only at the start of the text, so this rejects click sounds
    // but lets music operations pass.
    for (const std::string& op : soundOps())
        EXPECT_NE(op.rfind("playEff", 0), 0u) << op;
    EXPECT_EQ(readInt("KEY_SELECTED_STAGE"), 3) << "retry plays the same stage";
}

TEST_F(GameOverSceneTest, StageMapButtonClicksStopsTheMusicAndOpensTheMap) {
    timeUp(3, 10);
    auto over = makeGameOverScene();
    forgetEvents();
    over->selectStageBtnClicked(over->getSelectStageButton());
    // Stops the test before the indexing below if a sound is missing. The order matters: click
    // first, then the music stops.
    ASSERT_GE(soundOps().size(), 2u);
    EXPECT_EQ(soundOps()[0], "playEff sounds/S232-03.mp3");
    EXPECT_EQ(soundOps()[1], "stopBGM");
    EXPECT_FALSE(over->isVisible());
    // 40 frames of 1/60 second are about 0.67 seconds, time for the change of screen to finish.
    frames(40);
    EXPECT_EQ(runningScreen(), "StageMapScene");
}

TEST_F(GameOverSceneTest, RetryWearsTheNextArtworkInTheApplicationLanguage) {
    m_host.applicationLanguage = "en";
    auto english = makeGameOverScene();
    EXPECT_EQ(english->getRetryButton()->getNormalImage()->getTexture()->getName(),
              "4.clear/btn_next_off_en.png");
    // Only the host's answer changes here; the engine's own language stays "en" from SetUp. The
    // Japanese artwork therefore proves which of the two the button follows, and a new screen is
    // built to pick it up.
    m_host.applicationLanguage = "ja";
    auto japanese = makeGameOverScene();
    EXPECT_EQ(japanese->getRetryButton()->getNormalImage()->getTexture()->getName(),
              "4.clear/btn_next_off.png");
}

} // namespace
