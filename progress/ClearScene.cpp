/*
 * Turns a cleared stage into stars, a total score and stored progress, and presents them on an
 * animated result screen. create builds the nodes through initClearScene; updateScene then reads
 * the stored score and time left, writes back what improved, fills the number labels and keeps the
 * figures in members; showClearScene plays the entrance from those members. So updateScene has to
 * run before showClearScene, or the stars and the trace would carry old figures. The buttons that
 * leave the screen go through hideClearScene before ScreenNavigator takes over, and the stage to
 * play next is passed on through UserEncryptionUtil's store.
 */
#include "progress/ClearScene.hpp"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "engine/Actions.hpp"
#include "engine/Animation.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/Log.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/Trace.hpp"
#include "online/AppSettings.hpp"
#include "online/CommonFunction.hpp"
#include "progress/ResultScreen.hpp"
#include "progress/StageStatus.hpp"
#include "screen/AudioManager.hpp"
#include "screen/LocalizedString.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"

using engine::RefPtr;
using engine::Vec2;

namespace {

constexpr const char* kClickSound = "sounds/S232-03.mp3";
constexpr const char* kClearMusic = "sounds/348-17.mp3";

// Sums are made in long long and narrowed here, so a large score stops at the int limit instead of
// overflowing: 2147483000 + 1600 becomes 2147483647.
int clampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The fade itself takes 0.5 s, so a delay of 1.0 ends 1.5 s after the start. The node must already
// have opacity 0, or it stays visible during the delay.
RefPtr<engine::FiniteTimeAction> fadeInAfter(float delay) {
    return engine::Sequence::create(
        {engine::DelayTime::create(delay), engine::FadeIn::create(0.5f)});
}

void hideThenFadeIn(engine::Node* node, float delay) {
    node->setOpacity(0);
    node->runAction(fadeInAfter(delay));
}

RefPtr<engine::Action> swing(float left, float leftTime, float leftPause, float right,
                             float rightTime, float rightPause) {
    return engine::RepeatForever::create(engine::Sequence::create({
        engine::RotateTo::create(leftTime, left),
        engine::DelayTime::create(leftPause),
        engine::RotateTo::create(rightTime, right),
        engine::DelayTime::create(rightPause),
    }));
}

// One beat lasts 0.4 s. The scales are absolute too, so a node with a scale of its own would lose
// it and end each beat at 1.0.
RefPtr<engine::Action> pulse() {
    return engine::RepeatForever::create(engine::Sequence::create(
        {engine::ScaleTo::create(0.2f, 0.6f), engine::ScaleTo::create(0.2f, 1.0f)}));
}

} // namespace

// Image names in the application language.
struct ClearScene::Images {
    // Members are initialised in the order of their declaration below, whatever order is written
    // here; keep the two lists alike.
    explicit Images(bool ja)
        : japanese(ja), title(Util::localizedImage("4.clear/ttl_clear.png", ja)),
          retryOff(Util::localizedImage("4.clear/btn_retry_off.png", ja)),
          retryOn(Util::localizedImage("4.clear/btn_retry_on.png", ja)),
          selectOff(Util::localizedImage("4.clear/btn_select_off.png", ja)),
          selectOn(Util::localizedImage("4.clear/btn_select_on.png", ja)),
          homeOff(Util::localizedImage("4.clear/btn_home_off.png", ja)),
          homeOn(Util::localizedImage("4.clear/btn_home_on.png", ja)),
          nextOff(Util::localizedImage("4.clear/btn_next_off.png", ja)),
          nextOn(Util::localizedImage("4.clear/btn_next_on.png", ja)),
          share(Util::localizedImage("btn_sns_01.png", ja)) {}

    // Kept beside the names because the headings and the animations choose their own images by
    // this flag.
    bool japanese;
    std::string title;
    std::string retryOff;
    std::string retryOn;
    std::string selectOff;
    std::string selectOn;
    std::string homeOff;
    std::string homeOn;
    std::string nextOff;
    std::string nextOn;
    std::string share;
};

RefPtr<ClearScene> ClearScene::create() {
    auto layer = engine::makeRef<ClearScene>();
    layer->initClearScene();
    return layer;
}

ClearScene::ClearScene() = default;
ClearScene::~ClearScene() = default;

// --- layout ------------------------------------------------------------------

bool ClearScene::initClearScene() {
    // Comes before the build steps because the badge, the share button and both animations look up
    // their frames by name.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
        "4.clear/tellumbo_clear.plist");
    const Images images(Util::isApplicationJapanese());
    // The order of these steps matters. Headings and buttons are placed from m_panel and
    // m_scoreFrame, numbers from the headings and decorations from m_rainbow, so a step moved
    // ahead of its source would use an empty pointer.
    buildPanel(images);
    buildHeadings(images);
    buildButtons(images);
    buildNumbers();
    buildDecorations();
    buildAnimations(images.japanese);
    return true;
}

void ClearScene::buildPanel(const Images& images) {
    const Vec2 c = Util::POINT_CENTER;
    ResultScreen::addBackdrop(*this);

    m_panel = engine::Sprite::create("4.clear/clear_frame.png");
    m_panel->setPosition(c.x, c.y + 70);
    addChild(m_panel, Util::LAYER_BG);
    const engine::Size panel = m_panel->getContentSize();

    m_rainbow = engine::Sprite::create("4.clear/clear_rainbow.png");
    // Measured from the panel's top edge: with a panel 400 high, centred at c.y + 70, the edge
    // lies at c.y + 270 and the rainbow's centre at c.y + 280.
    m_rainbow->setPosition(c.x, m_panel->getPositionY() + panel.height / 2 + 10);
    addChild(m_rainbow, Util::LAYER_UI);

    m_scoreFrame = ResultScreen::addScoreFrame(*this, *m_panel);

    m_badge = engine::Sprite::createWithSpriteFrameName("obj_bestscore_01.png");
    // Half the frame's width to the left and half the badge's back to the right makes the left
    // edges meet: a frame of 400 and a badge of 60 put the badge's centre at c.x - 170.
    m_badge->setPosition(c.x - m_scoreFrame->getContentSize().width / 2 +
                             m_badge->getContentSize().width / 2,
                         m_scoreFrame->getPositionY());
    addChild(m_badge, Util::LAYER_UI);

    m_title = engine::Sprite::create(images.title);
    m_title->setPosition(c.x, m_panel->getPositionY() + panel.height / 2 -
                                  m_title->getContentSize().height / 2 - 10);
    addChild(m_title, Util::LAYER_UI);
}

void ClearScene::buildHeadings(const Images& images) {
    const auto headings =
        ResultScreen::addHeadings(*this, images.japanese, m_scoreFrame->getPositionY());
    m_levelHeading = headings.level;
    m_scoreHeading = headings.score;
    m_bestHeading = headings.best;
}

void ClearScene::buildButtons(const Images& images) {
    const Vec2 c = Util::POINT_CENTER;
    // Wraps a member function as a menu callback. It captures a plain this: the scene holds the
    // items, so a counted reference in the callback would keep scene and items alive through each
    // other.
    const auto onMenu = [this](void (ClearScene::*handler)(engine::MenuItem*)) {
        return [this, handler](engine::MenuItem* item) { (this->*handler)(item); };
    };

    // The home positions of the three lower buttons are kept in members because showClearScene
    // puts the buttons back there on each showing.
    m_retryHome = {c.x - 140, c.y - 120};
    m_retryItem = engine::MenuItemImage::create(images.retryOff, images.retryOn,
                                                onMenu(&ClearScene::retryBtnClicked));
    m_retryItem->setPosition(m_retryHome);

    m_selectHome = {c.x, c.y - 120};
    m_selectItem = engine::MenuItemImage::create(images.selectOff, images.selectOn,
                                                 onMenu(&ClearScene::selectStageBtnClicked));
    m_selectItem->setPosition(m_selectHome);

    m_homeHome = {c.x + 140, c.y - 120};
    m_homeItem = engine::MenuItemImage::create(images.homeOff, images.homeOn,
                                               onMenu(&ClearScene::homeBtnClicked));
    m_homeItem->setPosition(m_homeHome);

    const float panelY = m_panel->getPositionY();
    const float panelHeight = m_panel->getContentSize().height;
    m_adItem = engine::MenuItemImage::create("4.clear/btn_ad_off.png", "4.clear/btn_ad_on.png",
                                             onMenu(&ClearScene::btnCallback));
    // Half the panel's height plus half the button's own makes the button hang from the panel's
    // bottom edge.
    m_adItem->setPosition(c.x, panelY - panelHeight / 2 - m_adItem->getContentSize().height / 2);

    m_nextItem = engine::MenuItemImage::create(images.nextOff, images.nextOn,
                                               onMenu(&ClearScene::btnCallback));
    m_nextItem->setPosition(c.x, panelY - 40);

    // The visible share button is the animated sprite below; the item is only
    // its touch area.
    m_shareItem = engine::MenuItemImage::createWithSpriteFrameNames(
        images.share, images.share, onMenu(&ClearScene::btnCallback));
    const float frameWidth = m_scoreFrame->getContentSize().width;
    // Mirrors the badge: the right edge of the touch area meets the right edge of the score frame.
    // The animated sprite copies this position, so what is seen and what is touched stay together.
    m_shareItem->setPosition(c.x + frameWidth / 2 - m_shareItem->getContentSize().width / 2,
                             m_scoreFrame->getPositionY());
    m_shareItem->setOpacity(0);

    m_shareSprite = engine::Sprite::createWithSpriteFrameName("btn_sns_01.png");
    m_shareSprite->setPosition(m_shareItem->getPosition());
    addChild(m_shareSprite, Util::LAYER_UI);

    auto menu =
        engine::Menu::create({m_retryItem, m_selectItem, m_homeItem, m_nextItem, m_shareItem});
    menu->setPosition(0, 0);
    addChild(menu, Util::LAYER_UI);

    auto adMenu = engine::Menu::create({m_adItem});
    adMenu->setPosition(0, 0);
    addChild(adMenu, Util::LAYER_UI);
}

void ClearScene::buildNumbers() {
    // One layer above LAYER_UI, so that the digits are drawn over the badge and the other nodes of
    // that layer.
    const auto numbers = ResultScreen::addNumbers(
        *this, {m_levelHeading, m_scoreHeading, m_bestHeading}, Util::LAYER_UI + 1);
    m_levelNumber = numbers.level;
    m_scoreNumber = numbers.score;
    m_bestNumber = numbers.best;
}

void ClearScene::buildDecorations() {
    const Vec2 r = m_rainbow->getPosition();
    const auto add = [this](const char* image, Vec2 position, float rotation = 0) {
        auto sprite = engine::Sprite::create(image);
        sprite->setPosition(position);
        sprite->setRotation(rotation);
        addChild(sprite, Util::LAYER_UI);
        return sprite;
    };
    // The indices are tied to runDecorations, which swings 0 and 3 and pulses 1 and 2; reordering
    // the sprites here changes which motion each one gets.
    m_decorations[0] = add("4.clear/obj_deco_01_01.png", {r.x - 240, r.y + 10});
    m_decorations[1] = add("4.clear/obj_deco_01_01.png", {r.x + 260, r.y - 30});
    m_decorations[2] = add("4.clear/obj_deco_02_01.png", {r.x + 20, r.y - 100});
    m_decorations[3] = add("4.clear/obj_deco_02_01.png", {r.x + 240, r.y + 10});
    m_starBacking = add("4.clear/bg_clear_star.png", {Util::POINT_CENTER.x, r.y + 25});
    // These angles are the stars' resting ones. runStars ends its flights at the same -72, 0 and
    // 75, so change both together.
    m_stars[0] = add("4.clear/obj_star_01.png", {r.x - 110, r.y + 10}, -72);
    m_stars[1] = add("4.clear/obj_star_02.png", {r.x, r.y + 45}, 0);
    m_stars[2] = add("4.clear/obj_star_03.png", {r.x + 110, r.y + 10}, 75);
}

void ClearScene::buildAnimations(bool japanese) {
    std::vector<std::string> badgeFrames;
    for (int i = 1; i <= 7; ++i) {
        // Only the seventh badge frame depends on the language. Frames 1 to 6 are asked for with
        // the Japanese flag in either language, hence the negated flag passed below.
        const bool english = i == 7 && !japanese;
        badgeFrames.push_back(
            Util::localizedImage(Util::numberedFrame("obj_bestscore_", i), !english));
    }
    m_bestScoreAnimation = engine::Animation::createWithFrameNames(badgeFrames, 0.1f);

    std::vector<std::string> shareFrames;
    for (int i = 1; i <= 4; ++i)
        shareFrames.push_back(Util::localizedImage(Util::numberedFrame("btn_sns_", i), japanese));
    m_shareAnimation = engine::Animation::createWithFrameNames(shareFrames, 0.2f);
}

// --- results -------------------------------------------------------------------

int ClearScene::starsForTimeLeft(int secondsLeft) {
    // Single precision on purpose: 210 s is exactly 70 % there, and 70 % is
    // not enough for three stars.
    const float percent =
        static_cast<float>(secondsLeft) / static_cast<float>(kStageSeconds) * 100.0f;
    // Both limits are exclusive. Of 300 seconds, 211 left give three stars, 210 and 151 give two,
    // and 150, exactly 50 %, gives one. There is no result below one star.
    if (percent > 70.0f)
        return 3;
    if (percent > 50.0f)
        return 2;
    return 1;
}

int ClearScene::timeBonusForTimeLeft(int secondsLeft) {
    // The bonus is the square of 0.4 times the seconds left, cut to a whole number: 100 s give 40²
    // = 1600, and 7 s give 2.8² = 7.84, so 7.
    const double root = static_cast<double>(secondsLeft) * 0.4;
    const double bonus = root * root;
    // Tested before the cast, because converting a double too large for int is undefined
    // behaviour.
    if (bonus >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(bonus);
}

void ClearScene::updateScene() {
    const int n = Util::selectedStage();
    const std::string scoreKey = UserEncryptionUtil::stageKey("KEY_STAGE_SCORE", n);
    const std::string bestKey = UserEncryptionUtil::stageKey("KEY_STAGE_HIGHEST_SCORE", n);
    const std::string starsKey = UserEncryptionUtil::stageKey("KEY_GAME_STARS_GOT", n);

    const int score = UserEncryptionUtil::get(scoreKey, 0);
    int best = UserEncryptionUtil::get(bestKey, 0);
    const int timeLeft = UserEncryptionUtil::get("KEY_GAME_TIME_REMAINING", 0);

    const int stars = starsForTimeLeft(timeLeft);
    // Stars only ever rise: a slower replay leaves the stored count alone, while m_starCount below
    // still takes this run's own count for the show.
    if (ResultScreen::storedStars(n) < stars)
        UserEncryptionUtil::set(starsKey, stars);

    // The total is not written back to the stage's score key. Running updateScene again therefore
    // starts from the same raw score and does not add the bonus twice.
    const int total = clampToInt(static_cast<long long>(score) + timeBonusForTimeLeft(timeLeft));
    if (best < total) {
        UserEncryptionUtil::set(bestKey, total);
        best = total;
    }

    m_levelNumber->setString(std::to_string(n));
    m_scoreNumber->setString(std::to_string(total));
    m_bestNumber->setString(std::to_string(best));

    // Has to precede unlockNextLevel: on the last stage that method looks at this same key, and
    // finding Cleared there keeps it from setting the stage back to Open.
    UserEncryptionUtil::set(UserEncryptionUtil::stageKey("KEY_STAGE_STATUS", n), Cleared);

    // Summed after this run's stars were stored, so the ranking includes them. What is ranked is
    // the stars of all stages together, not the score.
    long long starSum = 0;
    for (int stage = Util::kFirstStage; stage <= Util::kStageCount; ++stage)
        starSum += ResultScreen::storedStars(stage);
    CommonFunction::getInstance()->addRanking(
        clampToInt(starSum), AppSettings::instance().get(AppSettings::kLeaderboardId).c_str());

    m_stage = n;
    // The score without the time bonus; the trace in showClearScene reports this figure, while the
    // label shows the total.
    m_score = score;
    m_total = total;
    m_best = best;
    m_timeLeft = timeLeft;
    m_starCount = stars;

    unlockNextLevel();
}

void ClearScene::unlockNextLevel() {
    const int n = Util::selectedStage();
    // The last stage has no successor, so next is the stage itself and the status check below ends
    // the method.
    const int next = n < Util::kStageCount ? n + 1 : n;
    const std::string key = UserEncryptionUtil::stageKey("KEY_STAGE_STATUS", next);
    const int status = UserEncryptionUtil::get(key, Locked);
    if (status == Open || status == Cleared)
        return;
    // The map takes a value that is no status as locked; left as it is, the
    // next stage could never be reached.
    if (status != Locked)
        engine::Log::print("stage %d: unknown status %d, unlocked", next, status);
    UserEncryptionUtil::set(key, Open);
}

// --- showing -------------------------------------------------------------------

void ClearScene::showClearScene() {
    AudioManager::stopBGM();
    setVisible(true);
    engine::Trace::emit("result", {{"outcome", "clear"},
                                   {"stage", m_stage},
                                   {"score", m_score},
                                   {"timeLeft", m_timeLeft},
                                   {"stars", m_starCount}});

    m_retryItem->setPosition(m_retryHome);
    m_selectItem->setPosition(m_selectHome);
    m_homeItem->setPosition(m_homeHome);

    m_panel->setOpacity(0);
    m_panel->runAction(engine::FadeIn::create(0.5f));

    runDecorations();
    runFadeIns();
    runStars();

    AudioManager::stopBGM();
    // The music played so far is stopped in either case; the clear music starts only when the
    // sound setting is on.
    if (AudioManager::loadSoundSettings())
        AudioManager::playBGM(kClearMusic);

    CommonFunction::getInstance()->showAdfurikun(1);
    CommonFunction::getInstance()->showAdfurikun(2);

    ResultScreen::countResultScreen();
}

void ClearScene::runDecorations() {
    m_decorations[0]->runAction(swing(-30, 0.3f, 0.4f, 30, 0.3f, 0.2f));
    m_decorations[1]->runAction(pulse());
    m_decorations[2]->runAction(pulse());
    m_decorations[3]->runAction(swing(-40, 0.4f, 0.2f, 30, 0.4f, 0.4f));
}

void ClearScene::runFadeIns() {
    // Stars not won stay at this opacity, since runStars fades in only the first m_starCount of
    // them.
    m_starBacking->setOpacity(0);
    for (const auto& star : m_stars)
        star->setOpacity(0);
    // The casts give the list one element type, without which the loop could not deduce it from
    // the mixed node classes.
    for (engine::Node* node : {static_cast<engine::Node*>(m_levelHeading.get()),
                               static_cast<engine::Node*>(m_levelNumber.get()),
                               static_cast<engine::Node*>(m_scoreHeading.get()),
                               static_cast<engine::Node*>(m_bestNumber.get()),
                               static_cast<engine::Node*>(m_bestHeading.get()),
                               static_cast<engine::Node*>(m_scoreNumber.get())})
        hideThenFadeIn(node, 1.0f);

    for (engine::Node* button : {static_cast<engine::Node*>(m_nextItem.get()),
                                 static_cast<engine::Node*>(m_adItem.get())}) {
        button->setOpacity(0);
        // The button waits invisibly at three times its size. Fade and shrink are two actions
        // running side by side, each with the same 1.3 s delay and 0.5 s length, so both end at
        // 1.8 s.
        button->setScale(3.0f);
        button->runAction(fadeInAfter(1.3f));
        button->runAction(engine::Sequence::create(
            {engine::DelayTime::create(1.3f), engine::ScaleTo::create(0.5f, 1.0f)}));
    }

    hideThenFadeIn(m_retryItem.get(), 1.0f);
    hideThenFadeIn(m_homeItem.get(), 1.0f);
    hideThenFadeIn(m_selectItem.get(), 1.0f);
    hideThenFadeIn(m_rainbow.get(), 1.0f);
    hideThenFadeIn(m_scoreFrame.get(), 0.8f);

    m_badge->setOpacity(0);
    // A single sequence, so the badge animation starts only once the fade is over, at 1.5 s, and
    // plays its seven frames of 0.1 s once.
    m_badge->runAction(
        engine::Sequence::create({engine::DelayTime::create(1.0f), engine::FadeIn::create(0.5f),
                                  engine::Animate::create(m_bestScoreAnimation)}));
    m_shareSprite->setOpacity(0);
    m_shareSprite->runAction(fadeInAfter(1.0f));
    // Runs beside the fade, from the first moment. It cannot be a step in a sequence with it, as a
    // RepeatForever never ends; one round is four frames of 0.2 s.
    m_shareSprite->runAction(
        engine::RepeatForever::create(engine::Animate::create(m_shareAnimation)));

    m_starBacking->runAction(fadeInAfter(1.0f));
}

void ClearScene::runStars() {
    struct Flight {
        float from;
        float to;
    };
    static constexpr std::array<Flight, 3> kFlights{{{-192, -72}, {240, 0}, {-45, 75}}};
    // The second condition keeps the index inside the three stars and flights whatever the count
    // holds. With two stars won, only indices 0 and 1 fly in, both at once after 1 s.
    for (int i = 0; i < m_starCount && i < 3; ++i) {
        auto& star = m_stars[static_cast<std::size_t>(i)];
        star->setRotation(kFlights[i].from);
        star->setScale(0.1f);
        star->runAction(engine::Sequence::create(
            {engine::DelayTime::create(1.0f),
             engine::Spawn::create({engine::FadeIn::create(0.5f),
                                    engine::RotateTo::create(0.5f, kFlights[i].to),
                                    engine::ScaleTo::create(0.5f, 1.0f)})}));
    }
}

void ClearScene::hideClearScene() {
    // Takes back the two showAdfurikun calls of showClearScene, with the same numbers, so every
    // way off this screen has to pass through here. The music is left as it is.
    CommonFunction::getInstance()->hideAdfurikun(1);
    CommonFunction::getInstance()->hideAdfurikun(2);
    setVisible(false);
}

// --- buttons -------------------------------------------------------------------

void ClearScene::retryBtnClicked(engine::MenuItem* /*item*/) {
    AudioManager::playEff(kClickSound);
    hideClearScene();
    ScreenNavigator::show(ScreenNavigator::Screen::Game);
}

void ClearScene::selectStageBtnClicked(engine::MenuItem* /*item*/) {
    AudioManager::playEff(kClickSound);
    hideClearScene();
    ScreenNavigator::show(ScreenNavigator::Screen::StageMap);
}

void ClearScene::homeBtnClicked(engine::MenuItem* /*item*/) {
    AudioManager::playEff(kClickSound);
    hideClearScene();
    ScreenNavigator::show(ScreenNavigator::Screen::Title);
}

void ClearScene::btnCallback(engine::MenuItem* item) {
    AudioManager::playEff(kClickSound);
    // One handler serves three buttons and tells them apart by address. The ad wall and sharing
    // leave the result screen up; only the next button hides it.
    if (item == m_adItem.get()) {
        ResultScreen::showAdWall();
    } else if (item == m_nextItem.get()) {
        engine::Log::line("next");
        const int n = Util::selectedStage();
        // Stored before the game screen is asked for, so that it starts with the new stage. On the
        // last stage the number stays, and the button plays that stage again.
        UserEncryptionUtil::set("KEY_SELECTED_STAGE", n < Util::kStageCount ? n + 1 : n);
        hideClearScene();
        ScreenNavigator::show(ScreenNavigator::Screen::Game);
    } else if (item == m_shareItem.get()) {
        // The localized text holds the address without its scheme. The string is a named local, so
        // its characters stay valid through the call below but not beyond this branch.
        const std::string link = std::string("http://") + localizedString("SHARE_URL_AND");
        auto* host = CommonFunction::getInstance();
        // showGameShare takes no arguments, so what is to be shared must be set first.
        host->setGameShareInfo(localizedString("APP_NAME"), localizedString("SHARE_DESC"),
                               link.c_str(), "Icon@2x.png");
        host->showGameShare();
    }
}
