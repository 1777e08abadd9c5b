/*
 * Shows the help screen without a full launch and checks its back button: the pictures it gets for
 * each application language, its place, and where a tap leads. Every test starts with showHelp,
 * which runs a new scene for one frame and hands back its layer. The host's answers therefore have
 * to be set before that call, as the language suite does.
 */
#include <string>

#include <ostream>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "app/HelpScene.hpp"
#include "app/TitleScene.hpp"
#include "engine/Director.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "engine/Texture2D.hpp"

namespace {

struct BackImageCase {
    const char* reason;
    const char* applicationLanguage;
    const char* normal;
    const char* pressed;
};
void PrintTo(const BackImageCase& c, std::ostream* os) {
    *os << c.reason;
}

class HelpSceneTest : public shelltest::ShellFixture {
protected:
    // The layer is the scene's first child. The running scene owns it, so the reference must not
    // be used once another screen has taken over.
    HelpScene& showHelp() {
        show(HelpScene::createScene());
        const engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
        auto* help = dynamic_cast<HelpScene*>(scene->getChildren().front().get());
        EXPECT_NE(help, nullptr);
        return *help;
    }
};

class HelpSceneBackImageTest : public HelpSceneTest,
                               public ::testing::WithParamInterface<BackImageCase> {};

TEST_P(HelpSceneBackImageTest, BackButtonImagesFollowTheApplicationLanguage) {
    const BackImageCase& c = GetParam();
    SCOPED_TRACE(c.reason);
    host.applicationLanguage = c.applicationLanguage;
    const HelpScene& help = showHelp();
    EXPECT_EQ(help.getBackItem()->getNormalImage()->getTexture()->getName(), c.normal);
    EXPECT_EQ(help.getBackItem()->getSelectedImage()->getTexture()->getName(), c.pressed);
}

// Only the exact text "ja" gets the Japanese pictures. "jax" shows that a matching beginning is
// not enough, and the other rows end at the English pair too.
INSTANTIATE_TEST_SUITE_P(
    Languages, HelpSceneBackImageTest,
    ::testing::Values(BackImageCase{"exactly ja", "ja", "5_help/btn_back_off.png",
                                    "5_help/btn_back_on.png"},
                      BackImageCase{"a longer text beginning with ja", "jax",
                                    "5_help/btn_back_off_en.png", "5_help/btn_back_on_en.png"},
                      BackImageCase{"the empty text", "", "5_help/btn_back_off_en.png",
                                    "5_help/btn_back_on_en.png"},
                      BackImageCase{"a display name", "中文 (中国)", "5_help/btn_back_off_en.png",
                                    "5_help/btn_back_on_en.png"}));

// The picture's lower edge is at 569 - 300 = 269, and half a button below it gives y = 229.
TEST_F(HelpSceneTest, BackButtonSitsUnderThePicture) {
    const HelpScene& help = showHelp();
    // Picture 560 × 600 on the 1138-unit background's centre; button 80 high.
    EXPECT_EQ(help.getBackItem()->getPosition(), engine::Vec2(320, 569 - 300 - 40));
}

TEST_F(HelpSceneTest, BackButtonReturnsToTheTitleSilently) {
    HelpScene& help = showHelp();
    clearTrace();
    tap(help.getBackItem()->getPosition());
    seconds(1);
    EXPECT_EQ(runningScreen(), "TitleScene");
    for (const auto& op : soundOps())
        EXPECT_NE(op, "playEff sounds/S232-03.mp3") << "the back button plays no click";
}

TEST_F(HelpSceneTest, OtherItemsAndTheBackKeyDoNothing) {
    HelpScene& help = showHelp();
    // A null sender is not the back item, so the callback must ignore it.
    help.btnCallBack(nullptr);
    engine::Director::getInstance()->dispatchBackKey();
    seconds(1);
    EXPECT_EQ(runningScreen(), "HelpScene");
}

} // namespace
