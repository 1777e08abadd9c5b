/*
 * Holds the bookkeeping and layout shared by the result screens. It keeps no state of its own:
 * stars and the screen counter live in the encrypted store, and the layout helpers attach what
 * they build to the caller's node. Those helpers form a chain, where the frame's height places the
 * headings and the headings place the numbers.
 */
#include "progress/ResultScreen.hpp"

#include <climits>

#include "engine/Application.hpp"
#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "online/AppSettings.hpp"
#include "online/CommonFunction.hpp"
#include "screen/Game.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"

int ResultScreen::storedStars(int stage) {
    const int stars =
        UserEncryptionUtil::get(UserEncryptionUtil::stageKey("KEY_GAME_STARS_GOT", stage), 0);
    // Stage builds a picture name from this result, so the check also keeps that name within the
    // numbers 1 to 3.
    if (stars < 0 || stars > 3) {
        engine::Log::print("stars of stage %d out of range (%d), using 0", stage, stars);
        return 0;
    }
    return stars;
}

void ResultScreen::countResultScreen() {
    // A tampered counter at the top of the range stays there instead of
    // overflowing.
    const int stored = UserEncryptionUtil::get("KEY_GAME_PLAY_TIME", 0);
    const int count = stored < INT_MAX ? stored + 1 : INT_MAX;
    // Saved before the ad is decided, so screens without an ad count too.
    UserEncryptionUtil::set("KEY_GAME_PLAY_TIME", count);
    // A stored 2 becomes 3 and brings an ad; a stored 3 becomes 4 and returns here. A counter held
    // at INT_MAX leaves a remainder of 1, so it brings none.
    if (count % kFullScreenAdEvery != 0)
        return;
    if (engine::Application::isJapanese()) {
        // Without a hub this turn's ad is dropped, not postponed: the counter has already moved
        // on, and the return keeps the other ad from taking its place.
        if (Game* hub = Game::getInstance())
            hub->showAdlantisAds();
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

void ResultScreen::addBackdrop(engine::Node& screen) {
    auto backdrop = engine::Sprite::create("3.game/bg_zoom.png");
    backdrop->setPosition(Util::POINT_CENTER);
    const float backdropHeight = backdrop->getContentSize().height;
    // A picture without height would mean dividing by zero, so it keeps its own scale. Otherwise
    // one factor serves both axes: 480 high on a screen of 960 gives 2, doubling the width as
    // well.
    if (backdropHeight > 0)
        backdrop->setScale(Util::POINT_SCREEN.y / backdropHeight);
    screen.addChild(backdrop, Util::LAYER_BG);
}

engine::RefPtr<engine::Sprite> ResultScreen::addScoreFrame(engine::Node& screen,
                                                           const engine::Sprite& panel) {
    auto frame = engine::Sprite::create("4.clear/score_frame.png");
    frame->setPosition(Util::POINT_CENTER.x,
                       panel.getPositionY() + frame->getContentSize().height / 2 + 40);
    screen.addChild(frame, Util::LAYER_UI);
    return frame;
}

ResultScreen::Headings ResultScreen::addHeadings(engine::Node& screen, bool japanese,
                                                 float frameY) {
    const auto heading = [&](const char* name, float y) {
        auto sprite = engine::Sprite::create(Util::localizedImage(name, japanese));
        // Anchoring at the right edge makes the sprite's x its right end whatever the word's
        // length; addNumbers relies on this when it adds its 10 points.
        sprite->setAnchorPoint({1.0f, 0.5f});
        sprite->setPosition(Util::POINT_CENTER.x, y);
        screen.addChild(sprite, Util::LAYER_UI);
        return sprite;
    };
    Headings headings;
    headings.level = heading("3.game/text_head_level.png", frameY + 30);
    headings.score = heading("3.game/text_head_socre.png", frameY);
    headings.best = heading("3.game/text_highsocre.png", frameY - 30);
    return headings;
}

ResultScreen::Numbers ResultScreen::addNumbers(engine::Node& screen, const Headings& headings,
                                               int zOrder) {
    const auto number = [&](const char* text, const char* atlas,
                            const engine::RefPtr<engine::Sprite>& heading) {
        // Glyph cells are 18 by 22 and start at '0', so '5' is the sixth cell.
        auto label = engine::LabelAtlas::create(text, atlas, 18, 22, '0');
        // With the left edge fixed, longer numbers grow away from the heading.
        label->setAnchorPoint({0.0f, 0.5f});
        label->setPosition(heading->getPositionX() + 10, heading->getPositionY());
        screen.addChild(label, zOrder);
        return label;
    };
    Numbers numbers;
    numbers.level = number("1", "3.game/number_head_level.png", headings.level);
    numbers.score = number("111112222", "3.game/number_head_socre.png", headings.score);
    numbers.best = number("11111224477", "3.game/number_head_socre.png", headings.best);
    return numbers;
}
