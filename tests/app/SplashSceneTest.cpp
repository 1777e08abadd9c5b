/*
 * Checks how long the splash stays, that input cannot shorten it, and where its picture sits. The
 * first two tests launch the application, which starts on the splash, and count frames of 1/60 s;
 * the last one shows the scene by itself on a wider frame.
 */
#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "app/SplashScene.hpp"
#include "app/TitleScene.hpp"
#include "engine/Director.hpp"
#include "engine/Sprite.hpp"
#include "engine/Texture2D.hpp"

namespace {

using SplashSceneTest = shelltest::ShellFixture;

TEST_F(SplashSceneTest, HandsOverToTheTitleAfterExactlyThreeSeconds) {
    // The splash is built before frame 0; an action's first step is in the
    // frame after it started, so frame n (from 0) has seen n steps of 1/60 s.
    launch();
    frames(180);
    EXPECT_EQ(TitleScene::getInstance(), nullptr) << "frame 179, 2.983 s: still the splash";
    EXPECT_EQ(runningScreen(), "SplashScene");
    frames(1);
    EXPECT_NE(TitleScene::getInstance(), nullptr) << "frame 180, 3 s: the title fades in";
    seconds(0.5);
    EXPECT_EQ(runningScreen(), "TitleScene");
}

TEST_F(SplashSceneTest, TouchesAndTheBackKeyDoNotSkipIt) {
    launch();
    frames(1);
    clearTrace();
    // Sixty rounds are one second, well inside the splash's three, so leaving the screen here
    // could only come from the input.
    for (int i = 0; i < 60; ++i) {
        touch(engine::TouchPhase::Began, Util::POINT_CENTER);
        touch(engine::TouchPhase::Ended, Util::POINT_CENTER);
        engine::Director::getInstance()->dispatchBackKey();
        frames(1);
    }
    EXPECT_EQ(runningScreen(), "SplashScene");
    EXPECT_TRUE(soundOps().empty());
    EXPECT_TRUE(hostMethods().empty());
}

TEST_F(SplashSceneTest, ShowsItsPictureAtTheCentre) {
    // 1024 / 768 is 1.33, below 1.5, so the height stays 960 and the width becomes 960 × 768 /
    // 1024 = 720. Half of each gives the expected centre (360, 480).
    setFrameSize(768, 1024);
    show(SplashScene::createScene());
    const engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    const engine::Node* layer = scene->getChildren().front().get();
    ASSERT_EQ(layer->getChildrenCount(), 1u);
    const auto* picture = dynamic_cast<const engine::Sprite*>(layer->getChildren().front().get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getTexture()->getName(), "splash.png");
    EXPECT_EQ(picture->getPosition(), engine::Vec2(360, 480));
}

} // namespace
