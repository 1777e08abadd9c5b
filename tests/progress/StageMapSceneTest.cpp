/*
 * Opens the stage map on seeded stores and checks which stage it picks, how its markers look, and
 * how taps, drags and pinches act on it. A test seeds stage states, opens the map through a fresh
 * director, then sends touches and compares marker and container positions. Touches take effect at
 * once, while the edge rule, the glide after a pinch and the change of screen need frames, so the
 * number of frames run between steps matters. Whether a stage was started is read from the
 * KEY_SELECTED_STAGE entry in the store.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScreenTestFixture.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/Layer.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrame.hpp"
#include "progress/Stage.hpp"
#include "progress/StageMapScene.hpp"
#include "progress/StageStatus.hpp"

namespace {

using engine::TouchPhase;
using engine::Vec2;
using progress_test::ScreenTest;

class StageMapSceneTest : public ScreenTest {
protected:
    // A fresh director each time, so that a table can open the map per row.
    StageMapScene* openMap() {
        resetDirector();
        run(StageMapScene::createScene());
        return StageMapScene::getInstance();
    }
    // Both ends are included, and each stage gets a status and a star entry: clearStages(1, 80, 2)
    // writes 160 entries in one commit. It must run before openMap for the map to show the result.
    static void clearStages(int first, int last, int stars = 0) {
        std::vector<std::pair<std::string, int>> values;
        for (int stage = first; stage <= last; ++stage) {
            values.emplace_back(stageKey("KEY_STAGE_STATUS", stage), Cleared);
            values.emplace_back(stageKey("KEY_GAME_STARS_GOT", stage), stars);
        }
        storeInts(values);
    }
    static std::string markerFrame(const Stage& stage) {
        return stage.getMarker()->getDisplayFrame()->getName();
    }
    // The one marker whose pin is up, or 0.
    static int pinnedStage(const StageMapScene& map) {
        // Keeps looking after the first hit so that a second pin is reported. EXPECT is needed
        // here, since ASSERT can't be used in a function that returns a value.
        int pinned = 0;
        for (int stage = 1; stage <= Util::kStageCount; ++stage) {
            if (map.getStage(stage)->getPin()->isVisible()) {
                EXPECT_EQ(pinned, 0) << "two pins: " << pinned << " and " << stage;
                pinned = stage;
            }
        }
        return pinned;
    }
    // Makes the whole way in one Moved event and runs no frame, so a caller that wants the edge
    // rule applied must run one afterwards.
    static void drag(Vec2 from, Vec2 to) {
        touch(TouchPhase::Began, {{0, from}});
        touch(TouchPhase::Moved, {{0, to}});
        touch(TouchPhase::Ended, {{0, to}});
    }
};

TEST_F(StageMapSceneTest, NothingSavedOpensStageOneAndLocksTheRest) {
    StageMapScene* map = openMap();
    ASSERT_NE(map, nullptr);

    // The store was empty, so this entry can only come from opening the map: stage 1 is opened and
    // saved, not merely shown as open.
    EXPECT_EQ(readInt(stageKey("KEY_STAGE_STATUS", 1)), Open) << "the repair is saved";
    EXPECT_EQ(markerFrame(*map->getStage(1)), "stage_now.png");
    // The index counts from 0 while stages count from 1, so stage 1 has index 0.
    EXPECT_EQ(map->getCurrentStageIndex(), 0);
    EXPECT_EQ(pinnedStage(*map), 1);
    EXPECT_TRUE(map->getStage(1)->getBubble()->isVisible());
    for (int stage = 2; stage <= 80; ++stage) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(markerFrame(*map->getStage(stage)), "stage_dark.png");
        EXPECT_EQ(map->getStage(stage)->getNumberLabel()->getTexture()->getName(),
                  "2.select/number_stage_dark.png");
    }
    // Centred horizontally on stage 1; from the first frame on its row is
    // held by the lower edge.
    frames(1);
    const Vec2 world = map->getMarkerWorldPosition(1);
    EXPECT_FLOAT_EQ(world.x, 320);
    EXPECT_FLOAT_EQ(world.y, 250);
}

TEST_F(StageMapSceneTest, OpensOnTheLastStageReached) {
    struct Row {
        const char* reason;
        int clearedUpTo;
        bool lastOpen;
        int pinned;
    };
    // With a stage open, that one is pinned: 79 cleared and 80 open gives 80. With all 80 cleared
    // there is no next stage, and the pin stays on 80 instead of moving to 81.
    const std::vector<Row> rows = {
        {"1-79 cleared, 80 open", 79, true, 80},
        {"all cleared", 80, false, 80},
        {"1-24 cleared, 25 open", 24, true, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Without this the 80 cleared stages of the second row would still be there in the third,
        // which expects 25.
        freshStore();
        clearStages(1, row.clearedUpTo, 2);
        if (row.lastOpen)
            storeInt(stageKey("KEY_STAGE_STATUS", row.clearedUpTo + 1), Open);
        StageMapScene* map = openMap();
        EXPECT_EQ(map->getCurrentStageIndex(), row.pinned - 1);
        EXPECT_EQ(pinnedStage(*map), row.pinned);
        // The current marker is lifted one step above the interface layer's order.
        EXPECT_EQ(map->getStage(row.pinned)->getZOrder(), Util::LAYER_UI + 1);
        EXPECT_EQ(markerFrame(*map->getStage(1)), "stage_clear.png");
        // When everything is cleared, the pinned stage keeps the look of a cleared one; the pin
        // alone doesn't make it stage_now.png.
        EXPECT_EQ(markerFrame(*map->getStage(row.pinned)),
                  row.lastOpen ? "stage_now.png" : "stage_clear.png");
    }
}

TEST_F(StageMapSceneTest, StarsOnlyOnClearedStagesWithStars) {
    clearStages(1, 1, 3);
    clearStages(2, 2, 0);
    clearStages(3, 3, 1);
    // Stage 5 gets stars but no status, and a stage without a status counts as locked. Together
    // with stage 4 this shows that a star count alone brings up no star.
    storeInts({{stageKey("KEY_STAGE_STATUS", 4), Open},
               {stageKey("KEY_GAME_STARS_GOT", 4), 2},
               {stageKey("KEY_GAME_STARS_GOT", 5), 2}}); // 5 is locked
    StageMapScene* map = openMap();

    ASSERT_NE(map->getStage(1)->getStar(), nullptr);
    EXPECT_EQ(map->getStage(1)->getStar()->getDisplayFrame()->getName(), "stage_star_03.png");
    ASSERT_NE(map->getStage(3)->getStar(), nullptr);
    EXPECT_EQ(map->getStage(3)->getStar()->getDisplayFrame()->getName(), "stage_star_01.png");
    EXPECT_EQ(map->getStage(2)->getStar(), nullptr) << "cleared with 0 stars";
    EXPECT_EQ(map->getStage(4)->getStar(), nullptr) << "open";
    EXPECT_EQ(map->getStage(5)->getStar(), nullptr) << "locked";
    // The digits follow the status as well: blue for cleared, pink for open, and the dark set for
    // locked stages.
    EXPECT_EQ(map->getStage(1)->getNumberLabel()->getTexture()->getName(),
              "2.select/number_stage_blue.png");
    EXPECT_EQ(map->getStage(4)->getNumberLabel()->getTexture()->getName(),
              "2.select/number_stage_pink.png");
}

TEST_F(StageMapSceneTest, NumbersAreDrawnWithTwoDigits) {
    struct Row {
        int stage;
        const char* text; // ':' is the zero cell
    };
    // The digit strip starts at '1', so a character's cell is its distance from '1'. ':' comes
    // right after '9' in ASCII and so lands on cell 9, the tenth, where the zero is. Stage 5
    // becomes ":5" with a leading zero, and stage 10 becomes "1:".
    const std::vector<Row> rows = {{1, ":1"},  {5, ":5"},  {9, ":9"},  {10, "1:"},
                                   {11, "11"}, {40, "4:"}, {79, "79"}, {80, "8:"}};
    StageMapScene* map = openMap();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stage);
        EXPECT_EQ(Stage::labelText(row.stage), row.text);
        EXPECT_EQ(map->getStage(row.stage)->getNumberLabel()->getString(), row.text);
        EXPECT_EQ(map->getStage(row.stage)->getNumberLabel()->getStartChar(), '1');
    }
}

TEST_F(StageMapSceneTest, UnknownStoredStatusIsLocked) {
    clearStages(1, 1);
    // One value above and one below the known states, so that neither side falls through to open
    // or cleared.
    storeInts({{stageKey("KEY_STAGE_STATUS", 2), 7}, {stageKey("KEY_STAGE_STATUS", 3), -1}});
    StageMapScene* map = openMap();
    EXPECT_EQ(markerFrame(*map->getStage(2)), "stage_dark.png");
    EXPECT_EQ(markerFrame(*map->getStage(3)), "stage_dark.png");
    // With stage 1 cleared and neither stage 2 nor 3 open, the map stays on stage 1.
    EXPECT_EQ(map->getCurrentStageIndex(), 0);
    // Locked in play as well as in looks: a tap on either starts nothing.
    for (int stage : {2, 3}) {
        tap(map->getMarkerWorldPosition(stage));
        EXPECT_FALSE(hasKey("KEY_SELECTED_STAGE")) << "stage " << stage;
    }
}

TEST_F(StageMapSceneTest, TapsStartOpenAndClearedStagesOnly) {
    struct Row {
        const char* reason;
        int stage;
        bool starts;
    };
    const std::vector<Row> rows = {
        {"cleared", 1, true},
        {"open", 2, true},
        {"locked", 3, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        freshStore();
        clearStages(1, 1, 1);
        storeInt(stageKey("KEY_STAGE_STATUS", 2), Open);
        StageMapScene* map = openMap();
        // Opening the map plays its music. That has to be forgotten, or the first sound operation
        // below would be stopBGM and the locked row would not be silent.
        forgetEvents();
        tap(map->getMarkerWorldPosition(row.stage));
        // Checked before any frame runs: the selection is saved by the touch itself, not at the
        // end of the fade.
        EXPECT_EQ(hasKey("KEY_SELECTED_STAGE"), row.starts);
        if (row.starts) {
            EXPECT_EQ(readInt("KEY_SELECTED_STAGE"), row.stage);
            ASSERT_FALSE(soundOps().empty());
            EXPECT_EQ(soundOps()[0], "playEff sounds/S232-03.mp3");
        } else {
            EXPECT_TRUE(soundOps().empty());
        }
        // 40 frames are about 0.67 seconds. The locked row waits just as long, so a late change of
        // screen would show there too.
        frames(40); // past the 0.3-second fade
        EXPECT_EQ(runningScreen(), row.starts ? "GameScene" : "StageMapScene");
    }
}

TEST_F(StageMapSceneTest, TapJustOutsideAMarkerMissesIt) {
    storeInt(stageKey("KEY_STAGE_STATUS", 1), Open);
    StageMapScene* map = openMap();
    const Vec2 centre = map->getMarkerWorldPosition(1);
    // The offset equals half the width, 40, and a strict comparison leaves the edge itself out.
    // The miss starts nothing, so the map still takes the second tap, 39 units off on both axes
    // and inside the marker.
    tap({centre.x + 40, centre.y}); // the edge of an 80-wide marker: strict test
    EXPECT_FALSE(hasKey("KEY_SELECTED_STAGE"));
    tap({centre.x + 39, centre.y - 39});
    EXPECT_EQ(readInt("KEY_SELECTED_STAGE"), 1);
}

TEST_F(StageMapSceneTest, SmallMovesDoNotMoveTheMap) {
    clearStages(1, 24);
    storeInt(stageKey("KEY_STAGE_STATUS", 25), Open); // far from every edge
    struct Row {
        const char* reason;
        std::vector<Vec2> moves; // finger offsets from the touch-down point
        Vec2 shift;
    };
    // The threshold of 2 holds for each axis by itself: (1.9, -1.9) is about 2.7 units long and
    // still moves nothing. In the last row the step to 1 is too small and leaves the reference
    // point at 0, the step to 2 is then 2 long and moves the map, and the step to 3 is only 1
    // beyond that. The shift is 2, not 3.
    const std::vector<Row> rows = {
        {"1.9 units on both axes", {{1.9f, -1.9f}}, {0, 0}},
        {"back to the start point", {{0, 0}}, {0, 0}},
        {"2 units on one axis", {{2, 0}}, {2, 0}},
        {"2 units down", {{0, -2}}, {0, -2}},
        {"slow moves add up", {{1, 0}, {2, 0}, {3, 0}}, {2, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        // Each row opens the map anew, so a shift from the row before doesn't carry over.
        StageMapScene* map = openMap();
        const Vec2 before = map->getContainer()->getPosition();
        const Vec2 down{300, 300};
        touch(TouchPhase::Began, {{0, down}});
        for (const Vec2& offset : row.moves)
            touch(TouchPhase::Moved, {{0, down + offset}});
        // Read before a frame runs, so this is the bare effect of the touches, without the edge
        // rule.
        const Vec2 after = map->getContainer()->getPosition();
        EXPECT_FLOAT_EQ(after.x - before.x, row.shift.x);
        EXPECT_FLOAT_EQ(after.y - before.y, row.shift.y);
        touch(TouchPhase::Ended, {{0, down + row.moves.back()}});
    }
}

TEST_F(StageMapSceneTest, ReleasingADragStartsNoStageButAJitteryTapDoes) {
    storeInt(stageKey("KEY_STAGE_STATUS", 1), Open);
    StageMapScene* map = openMap();
    const Vec2 marker = map->getMarkerWorldPosition(1);
    touch(TouchPhase::Began, {{0, marker}});
    // 5 units pass the threshold and make this touch a drag. Coming back to the start does not
    // turn it into a tap again, although the finger lifts right on the marker.
    touch(TouchPhase::Moved, {{0, marker + Vec2{5, 0}}});
    touch(TouchPhase::Moved, {{0, marker}});
    touch(TouchPhase::Ended, {{0, marker}});
    EXPECT_FALSE(hasKey("KEY_SELECTED_STAGE"));

    // Lets the edge rule settle the map after the drag; the marker's position is then read again,
    // since it may have changed.
    frames(1);
    const Vec2 again = map->getMarkerWorldPosition(1);
    touch(TouchPhase::Began, {{0, again}});
    // 1 unit on each axis stays under the threshold of 2, so the touch still counts as a tap.
    touch(TouchPhase::Moved, {{0, again + Vec2{1, 1}}});
    touch(TouchPhase::Ended, {{0, again + Vec2{1, 1}}});
    EXPECT_EQ(readInt("KEY_SELECTED_STAGE"), 1);
}

TEST_F(StageMapSceneTest, DragsPastAnEdgeAreUndoneOnTheNextFrame) {
    clearStages(1, 24);
    storeInt(stageKey("KEY_STAGE_STATUS", 25), Open);
    // The map is 2560 × 1800 on a 640 × 960 screen, at scale 1.
    struct Row {
        const char* reason;
        Vec2 fingerMove;
        char axis;
        float limit;
    };
    // At scale 1 the map's position runs from 640 - 2560 = -1920 to 0 across and from 960 - 1800 =
    // -840 to 0 upwards. A move of 5000 overshoots either range from wherever the map stands.
    const std::vector<Row> rows = {
        {"left edge", {5000, 0}, 'x', 0},
        {"right edge", {-5000, 0}, 'x', 640 - 2560},
        {"lower edge", {0, 5000}, 'y', 0},
        {"upper edge", {0, -5000}, 'y', 960 - 1800},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        StageMapScene* map = openMap();
        const Vec2 from{320, 480};
        drag(from, from + row.fingerMove);
        // The drag itself may carry the map too far; this frame brings it back to the limit.
        frames(1);
        const Vec2 p = map->getMapPosition();
        // Only the dragged axis is compared, as the other keeps the position the map opened with.
        EXPECT_FLOAT_EQ(row.axis == 'x' ? p.x : p.y, row.limit);
    }
}

// The edge rules and the tap test take the zoom to pivot on the map's centre;
// what is drawn must agree, or a zoomed map shows blank bands and taps land
// on other markers than the ones under the finger.
TEST_F(StageMapSceneTest, ZoomedMapIsDrawnWhereItIsTapped) {
    clearStages(1, 24);
    storeInt(stageKey("KEY_STAGE_STATUS", 25), Open);
    // No drag leaves the map where the glide put it; the other two push it into opposite corners,
    // where a wrong pivot would show as a gap at the edge.
    const std::vector<Vec2> fingerMoves = {{0, 0}, {5000, 5000}, {-5000, -5000}};
    for (const Vec2& move : fingerMoves) {
        SCOPED_TRACE(testing::Message() << "drag " << move.x << ", " << move.y);
        StageMapScene* map = openMap();
        touch(TouchPhase::Began, {{0, {220, 480}}});
        touch(TouchPhase::Began, {{1, {420, 480}}});
        // The fingers go from 200 apart to 600 apart, and 400 × 0.0003 adds 0.12 to the scale of
        // 1. Both fingers move in one event, so the zoom changes once.
        touch(TouchPhase::Moved, {{0, {20, 480}}, {1, {620, 480}}}); // 400 wider: 1.12
        touch(TouchPhase::Ended, {{0, {20, 480}}, {1, {620, 480}}});
        // 13 frames are about 0.217 seconds, enough for the 0.2-second glide after the pinch to
        // end before the drag begins.
        frames(13);
        drag({320, 480}, Vec2{320, 480} + move);
        frames(1);
        ASSERT_NEAR(map->getZoomScale(), 1.12f, 1e-4);

        const engine::Layer& container = *map->getContainer();
        for (int stage : {1, 25, 80}) {
            SCOPED_TRACE(stage);
            // One position goes through the container's own transform, the other through the map's
            // arithmetic for taps; they agree only if both use the same pivot and scale.
            const Vec2 drawn = container.convertToWorldSpace(map->getStagePosition(stage));
            const Vec2 tapped = map->getMarkerWorldPosition(stage);
            EXPECT_NEAR(drawn.x, tapped.x, 0.01);
            EXPECT_NEAR(drawn.y, tapped.y, 0.01);
        }
        // The drawn map must cover the whole 640 × 960 screen; the hundredth of a unit allows for
        // float rounding.
        const engine::Rect box = container.getBoundingBox();
        EXPECT_LE(box.origin.x, 0.01f);
        EXPECT_LE(box.origin.y, 0.01f);
        EXPECT_GE(box.origin.x + box.size.width, 639.99f);
        EXPECT_GE(box.origin.y + box.size.height, 959.99f);
    }
}

TEST_F(StageMapSceneTest, PinchStaysWithinItsLimitsAndGlidesBack) {
    clearStages(1, 24);
    storeInt(stageKey("KEY_STAGE_STATUS", 25), Open);
    StageMapScene* map = openMap();
    const Vec2 a{200, 480};
    const Vec2 b{440, 480};
    touch(TouchPhase::Began, {{0, a}});
    touch(TouchPhase::Began, {{1, b}});
    // Each event is measured against the distance at touch-down, 240, so repeating the same points
    // adds 0.12 again: 1.12, 1.24, 1.36, 1.48, and the fifth is held at 1.5. The other rounds push
    // against the limit.
    for (int i = 0; i < 20; ++i) {
        touch(TouchPhase::Moved, {{0, {0, 480}}, {1, {640, 480}}}); // 400 wider: +0.12 each
        ASSERT_LE(map->getZoomScale(), StageMapScene::kMaxScale);
    }
    EXPECT_FLOAT_EQ(map->getZoomScale(), 1.5f);
    EXPECT_FLOAT_EQ(map->getContainer()->getScale(), 1.5f);
    // A distance of 40 is 200 less than at the start and takes off 0.06 each time. From 1.5 down
    // to 0.8 that needs 12 events, so the rest test the lower limit.
    for (int i = 0; i < 40; ++i) {
        touch(TouchPhase::Moved, {{0, {300, 480}}, {1, {340, 480}}}); // 200 narrower
        ASSERT_GE(map->getZoomScale(), StageMapScene::kMinScale);
    }
    EXPECT_FLOAT_EQ(map->getZoomScale(), 0.8f);
    // Three more steps from the lower limit give 0.8 + 0.36 = 1.16, a zoom clear of both limits
    // for the glide.
    for (int i = 0; i < 3; ++i)
        touch(TouchPhase::Moved, {{0, {0, 480}}, {1, {640, 480}}});
    const float zoom = map->getZoomScale();
    EXPECT_NEAR(zoom, 0.8f + 3 * 400 * 0.0003f, 1e-4);
    EXPECT_TRUE(map->isPinching());

    // Lifting either finger ends the pinch and starts the glide that brings the current stage, 25,
    // to the middle of the screen at (320, 480).
    touch(TouchPhase::Ended, {{0, {0, 480}}}); // one finger lifts first
    EXPECT_FALSE(map->isPinching());
    frames(13); // the 0.2-second glide and the edge rule after it
    const Vec2 pinned = map->getMarkerWorldPosition(25);
    EXPECT_NEAR(pinned.x, 320, 0.5);
    EXPECT_NEAR(pinned.y, 480, 0.5);
    const Vec2 drawn = map->getContainer()->convertToWorldSpace(map->getStagePosition(25));
    EXPECT_NEAR(drawn.x, 320, 0.5) << "drawn at the centre too";
    EXPECT_NEAR(drawn.y, 480, 0.5);
    // The glide moves the map but leaves the zoom as the fingers set it.
    EXPECT_FLOAT_EQ(map->getZoomScale(), zoom);

    // Stage 25 now lies in the middle, right under this finger, so a release taken for a tap would
    // start it.
    touch(TouchPhase::Ended, {{1, pinned}}); // the other one, over the open marker
    frames(1);
    EXPECT_FALSE(hasKey("KEY_SELECTED_STAGE")) << "ending a pinch taps nothing";
}

TEST_F(StageMapSceneTest, EnteringPlaysTheMapMusicWhenSoundIsOn) {
    openMap();
    // The whole list is compared, so the order counts: the old music stops before the map's
    // begins, and nothing else sounds.
    const std::vector<std::string> music = {"stopBGM", "playBGM sounds/V708-08.mp3"};
    EXPECT_EQ(soundOps(), music);
    // Resetting the director lets go of the running scene, and the static instance must not
    // outlive it.
    engine::Director::reset();
    EXPECT_EQ(StageMapScene::getInstance(), nullptr) << "the registry ends with the screen";

    forgetEvents();
    // Saved before the map opens, because the music is decided on entering. With sound off not
    // even stopBGM appears in the trace.
    AudioManager::saveSoundSettings(false);
    openMap();
    EXPECT_TRUE(soundOps().empty());
}

TEST_F(StageMapSceneTest, ContainerIsTwiceTheUpperLeftPicture) {
    StageMapScene* map = openMap();
    EXPECT_FLOAT_EQ(map->getContainer()->getContentSize().width, 2560);
    EXPECT_FLOAT_EQ(map->getContainer()->getContentSize().height, 1800);
    // Four background pictures and one marker for each of the 80 stages; the size is twice 1280 ×
    // 900.
    EXPECT_EQ(map->getContainer()->getChildrenCount(), 4u + 80u);
}

} // namespace
