/*
 * Builds and runs the result layer for a time-up. create lays out the panel, headings, buttons and
 * numbers once; later rounds only change the label texts. For each time-up updateScene has to come
 * first, reading the stage and its stored scores into members and labels; showGameOverScene then
 * reveals the layer, traces those members and counts the screen. The select, home and retry
 * buttons hide the layer before switching screens, while the ad button leaves it up.
 */
#include "progress/GameOverScene.hpp"

#include <algorithm>
#include <string>

#include "engine/LabelAtlas.hpp"
#include "engine/Log.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "engine/Trace.hpp"
#include "online/CommonFunction.hpp"
#include "progress/ResultScreen.hpp"
#include "screen/AudioManager.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"

using engine::RefPtr;
using engine::Vec2;

namespace {

constexpr const char* kClickSound = "sounds/S232-03.mp3";
constexpr const char* kGameOverMusic = "sounds/SC-7803.mp3";

} // namespace

// Image names in the application language.
struct GameOverScene::Images {
    explicit Images(bool ja)
        : japanese(ja), panel(Util::localizedImage("4.clear/gameover_frame.png", ja)),
          selectOff(Util::localizedImage("4.clear/btn_select_off.png", ja)),
          selectOn(Util::localizedImage("4.clear/btn_select_on.png", ja)),
          homeOff(Util::localizedImage("4.clear/btn_home_off.png", ja)),
          homeOn(Util::localizedImage("4.clear/btn_home_on.png", ja)),
          retryOff(Util::localizedImage("4.clear/btn_next_off.png", ja)),
          retryOn(Util::localizedImage("4.clear/btn_next_on.png", ja)) {}

    // Kept beside the names because buildPanel passes it to addHeadings, which localises its own
    // pictures.
    bool japanese;
    std::string panel;
    std::string selectOff;
    std::string selectOn;
    std::string homeOff;
    std::string homeOn;
    // The retry button wears the clear screen's "next" artwork.
    std::string retryOff;
    std::string retryOn;
};

RefPtr<GameOverScene> GameOverScene::create() {
    auto layer = engine::makeRef<GameOverScene>();
    layer->initGameOverScene();
    return layer;
}

GameOverScene::GameOverScene() = default;
GameOverScene::~GameOverScene() = default;

// The order matters: buildButtons measures from m_panel, and buildNumbers needs the headings that
// buildPanel stores.
bool GameOverScene::initGameOverScene() {
    const Images images(Util::isApplicationJapanese());
    buildPanel(images);
    buildButtons(images);
    buildNumbers();
    return true;
}

void GameOverScene::buildPanel(const Images& images) {
    const Vec2 c = Util::POINT_CENTER;
    ResultScreen::addBackdrop(*this);

    m_panel = engine::Sprite::create(images.panel);
    m_panel->setPosition(c.x, c.y + 70);
    addChild(m_panel, Util::LAYER_BG);

    // Each part is placed from the one before, so moving the panel carries the rest along. A frame
    // 100 high has its centre 50 + 40 = 90 above the panel's, and the level heading sits 30 higher
    // still, at 120.
    m_scoreFrame = ResultScreen::addScoreFrame(*this, *m_panel);
    const auto headings =
        ResultScreen::addHeadings(*this, images.japanese, m_scoreFrame->getPositionY());
    m_levelHeading = headings.level;
    m_scoreHeading = headings.score;
    m_bestHeading = headings.best;
}

void GameOverScene::buildButtons(const Images& images) {
    const float cx = Util::POINT_CENTER.x;
    const float panelY = m_panel->getPositionY();
    const float panelHeight = m_panel->getContentSize().height;
    // Binds a member function to this layer as a menu callback. It captures a plain pointer, since
    // a RefPtr would let the layer and its own buttons keep each other alive.
    const auto onMenu = [this](void (GameOverScene::*handler)(engine::MenuItem*)) {
        return [this, handler](engine::MenuItem* item) { (this->*handler)(item); };
    };

    m_selectItem = engine::MenuItemImage::create(images.selectOff, images.selectOn,
                                                 onMenu(&GameOverScene::selectStageBtnClicked));
    m_selectItem->setPosition(cx - 100, panelY - 200);

    m_homeItem = engine::MenuItemImage::create(images.homeOff, images.homeOn,
                                               onMenu(&GameOverScene::homeBtnClicked));
    m_homeItem->setPosition(cx + 100, panelY - 200);

    m_adItem = engine::MenuItemImage::create("4.clear/btn_ad_off.png", "4.clear/btn_ad_on.png",
                                             onMenu(&GameOverScene::btnCallback));
    // Sets the button's top edge against the panel's bottom edge, both being placed by their
    // centres: a panel 400 high and a button 60 high give 200 + 30 = 230 below the panel's centre.
    m_adItem->setPosition(cx, panelY - panelHeight / 2 - m_adItem->getContentSize().height / 2);

    // The retry button wears the next button's pictures.
    m_retryItem = engine::MenuItemImage::create(images.retryOff, images.retryOn,
                                                onMenu(&GameOverScene::btnCallback));
    m_retryItem->setName("retry");
    m_retryItem->setPosition(cx, panelY - 40);

    auto menu = engine::Menu::create({m_selectItem, m_homeItem, m_retryItem});
    // The item positions above are in layer coordinates, which holds only while the menu sits at
    // the origin.
    menu->setPosition(0, 0);
    addChild(menu, Util::LAYER_UI);

    auto adMenu = engine::Menu::create({m_adItem});
    adMenu->setPosition(0, 0);
    addChild(adMenu, Util::LAYER_UI);
}

void GameOverScene::buildNumbers() {
    const auto numbers = ResultScreen::addNumbers(
        *this, {m_levelHeading, m_scoreHeading, m_bestHeading}, Util::LAYER_UI);
    m_levelNumber = numbers.level;
    m_scoreNumber = numbers.score;
    m_bestNumber = numbers.best;
}

void GameOverScene::updateScene() {
    const int n = Util::selectedStage();
    const int score =
        UserEncryptionUtil::get(UserEncryptionUtil::stageKey("KEY_STAGE_SCORE", n), 0);
    const int best =
        UserEncryptionUtil::get(UserEncryptionUtil::stageKey("KEY_STAGE_HIGHEST_SCORE", n), 0);

    // A time-up records nothing: the larger number is only shown.
    m_stage = n;
    m_score = score;
    // With 5000 stored and 6200 just scored the label reads 6200, but the store still holds 5000
    // afterwards.
    m_best = std::max(best, score);
    m_levelNumber->setString(std::to_string(n));
    m_scoreNumber->setString(std::to_string(score));
    m_bestNumber->setString(std::to_string(m_best));
}

void GameOverScene::showGameOverScene() {
    AudioManager::stopBGM();
    setVisible(true);
    // Stage and score come from the last updateScene; without one the initial 1 and 0 would be
    // traced. Time left and stars are fixed at 0, as the timer has run out.
    engine::Trace::emit("result", {{"outcome", "timeup"},
                                   {"stage", m_stage},
                                   {"score", m_score},
                                   {"timeLeft", 0},
                                   {"stars", 0}});
    AudioManager::stopBGM();
    if (AudioManager::loadSoundSettings())
        AudioManager::playBGM(kGameOverMusic);

    // Counts once per call, so showing the layer twice for one time-up would bring the next
    // full-screen ad forward.
    ResultScreen::countResultScreen();
}

// Shared by the three buttons that leave this layer, so that ad slots 1 and 2 go away together
// with it.
void GameOverScene::hideGameOverScene() {
    CommonFunction::getInstance()->hideAdfurikun(1);
    CommonFunction::getInstance()->hideAdfurikun(2);
    setVisible(false);
}

void GameOverScene::selectStageBtnClicked(engine::MenuItem* /*item*/) {
    AudioManager::playEff(kClickSound);
    AudioManager::stopBGM();
    hideGameOverScene();
    ScreenNavigator::show(ScreenNavigator::Screen::StageMap);
}

void GameOverScene::homeBtnClicked(engine::MenuItem* /*item*/) {
    AudioManager::playEff(kClickSound);
    hideGameOverScene();
    ScreenNavigator::show(ScreenNavigator::Screen::Title);
}

// Tells its buttons apart by pointer, so another button using this handler needs a branch of its
// own; an unknown item does nothing.
void GameOverScene::btnCallback(engine::MenuItem* item) {
    // Neither of these buttons clicks.
    if (item == m_adItem.get()) {
        ResultScreen::showAdWall();
    } else if (item == m_retryItem.get()) {
        engine::Log::line("retry");
        hideGameOverScene();
        ScreenNavigator::show(ScreenNavigator::Screen::Game);
    }
}
