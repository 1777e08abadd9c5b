#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "app/AppMain.hpp"
#include "engine/Director.hpp"
#include "engine/KeyValueStore.hpp"
#include "engine/TransitionFade.hpp"
#include "online/AdNetworks.hpp"
#include "play/GameScene.hpp"
#include "progress/StageMapScene.hpp"
#include "store/UserEncryptionUtil.hpp"

namespace {

constexpr int kInterval = 30 * 60; // frames

// Banners over the screens of a launched application: on a Japanese device
// with a network the hub configures one network (AdStir, ratio 100), so a
// draw line is logged every time the rotation comes round.
class BannerRotationTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        AdNetworks::registerStandIns();
        // Stage 4 starts by itself and shows no short help.
        UserEncryptionUtil::setIntegerForKey(engine::KeyValueStore::getInstance(),
                                             "KEY_SELECTED_STAGE", "KEY_SELECTED_STAGE", 4);
    }

    // The trace frames of the draw lines so far.
    [[nodiscard]] std::vector<int> drawFrames() const {
        std::vector<int> found;
        for (const auto& event : events("log")) {
            if (event.value("text", "").rfind("Banner Ads Show: ", 0) == 0)
                found.push_back(event.value("frame", 0));
        }
        return found;
    }
};

TEST_F(BannerRotationTest, PlayWithItsHiddenPauseMenuDrawsEvery30Seconds) {
    launch(640, 960, [] { return GameScene::createScene(); });
    seconds(1);
    ASSERT_NE(GameScene::getInstance(), nullptr);
    ASSERT_TRUE(GameScene::getInstance()->isStarted());
    frames(2 * kInterval + 10);

    const std::vector<int> drawn = drawFrames();
    ASSERT_EQ(drawn.size(), 3u) << "the game scene and its pause menu both tick the ads";
    EXPECT_NEAR(drawn[1] - drawn[0], kInterval, 1);
    EXPECT_NEAR(drawn[2] - drawn[1], kInterval, 1);
}

TEST_F(BannerRotationTest, AFadeFromTheMapIntoPlayKeepsTheInterval) {
    launch(640, 960, [] { return StageMapScene::createScene(); });
    for (int n = 0; n < 10 && drawFrames().empty(); ++n)
        frames(1);
    ASSERT_EQ(drawFrames().size(), 1u);
    seconds(10);
    // Both scenes tick the ads while the fade runs.
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(0.3f, GameScene::createScene()));
    seconds(1);
    ASSERT_EQ(runningScreen(), "GameScene");
    frames(kInterval - 11 * 60 + 10);

    const std::vector<int> drawn = drawFrames();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[1] - drawn[0], kInterval, 1);
}

} // namespace
