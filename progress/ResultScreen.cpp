#include "progress/ResultScreen.hpp"

#include <climits>

#include "engine/Application.hpp"
#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/TransitionFade.hpp"
#include "online/AppSettings.hpp"
#include "online/CommonFunction.hpp"
#include "progress/UserEncryptionUtil.hpp"
#include "shell/AppMain.hpp"
#include "shell/Game.hpp"

int ResultScreen::selectedStage() {
    const int stage = UserEncryptionUtil::get("KEY_SELECTED_STAGE", kFirstStage);
    if (stage < kFirstStage || stage > kLastStage) {
        engine::Log::print("selected stage %d out of range, using %d", stage, kFirstStage);
        return kFirstStage;
    }
    return stage;
}

bool ResultScreen::isApplicationJapanese() {
    return CommonFunction::getInstance()->getApplicationLanguage() == "ja";
}

void ResultScreen::countResultScreen() {
    // A tampered counter at the top of the range stays there instead of
    // overflowing.
    const int stored = UserEncryptionUtil::get("KEY_GAME_PLAY_TIME", 0);
    const int count = stored < INT_MAX ? stored + 1 : INT_MAX;
    UserEncryptionUtil::set("KEY_GAME_PLAY_TIME", count);
    if (count % kFullScreenAdEvery != 0)
        return;
    if (engine::Application::isJapanese()) {
        AppMain* app = AppMain::getInstance();
        if (app != nullptr && app->game)
            app->game->showAdlantisAds();
        return;
    }
    const auto& settings = AppSettings::instance();
    CommonFunction::getInstance()->showPlayHaven(
        settings.get(AppSettings::kPlayHavenPlacement1).c_str(),
        settings.get(AppSettings::kPlayHavenPlacement2).c_str(), "tellumboads");
}

void ResultScreen::showAdWall() {
    engine::Log::line("ad");
    CommonFunction::getInstance()->showGameFeat(
        AppSettings::instance().get(AppSettings::kGameFeatSiteId).c_str());
}

void ResultScreen::changeScene(const engine::RefPtr<engine::Scene>& scene) {
    if (!scene)
        return;
    engine::Director::getInstance()->replaceScene(engine::TransitionFade::create(0.3f, scene));
}
