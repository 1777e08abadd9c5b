/*
 * Builds the layer shown over a paused attempt, with its score and stage number and buttons to
 * resume, retry or leave for the stage map or title. create() runs init(), which lays out the
 * panels and then the buttons, and schedules the per-frame update that copies m_score into the
 * score label. showMenu() and hideMenu() are a pair: they switch m_pauseFlag and visibility
 * together, and the first pauses the sound that the second brings back. Every button press arrives
 * in btnCallback(), which closes the menu first and, for all but resume, then freezes the attempt
 * and asks ScreenNavigator for the next screen.
 */
#include "play/PauseMenu.hpp"

#include <string>
#include <utility>

#include "engine/AudioEngine.hpp"
#include "engine/Director.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/CommonFunction.hpp"
#include "play/GameScene.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Game.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"

namespace {

constexpr const char* kButtonSound = "sounds/S232-03.mp3";

// "<base>_off.png" / "<base>_on.png", with "_en" before ".png" outside Japanese.
engine::RefPtr<engine::MenuItemImage> makeButton(const std::string& base, bool japanese,
                                                 engine::MenuCallback callback) {
    return engine::MenuItemImage::create(Util::localizedImage(base + "_off.png", japanese),
                                         Util::localizedImage(base + "_on.png", japanese),
                                         std::move(callback));
}

// The atlas is cut into cells of 18 by 22 starting at '0', so the text should hold digits only.
// The anchor at the middle of the left edge keeps the first digit in place while a growing number
// extends to the right.
engine::RefPtr<engine::LabelAtlas> makeNumberLabel(const std::string& text,
                                                   const std::string& atlas) {
    auto label = engine::LabelAtlas::create(text, atlas, 18, 22, '0');
    label->setAnchorPoint({0.0f, 0.5f});
    return label;
}

// Closing the menu lets the attempt underneath run on while the fade plays,
// and its board reports to whichever game scene is registered: after a
// retry, the new one. So the attempt that is being left stays frozen.
void abandonPlayUnder(const engine::Node& menu) {
    // The attempt is found through the parent node, so this works only while the menu is a direct
    // child of its GameScene. With any other parent, or none, nothing is frozen.
    if (auto* play = dynamic_cast<GameScene*>(menu.getParent()))
        play->abandonPlay();
}

} // namespace

engine::RefPtr<PauseMenu> PauseMenu::create() {
    auto menu = engine::makeRef<PauseMenu>();
    if (!menu->init())
        return nullptr;
    return menu;
}

bool PauseMenu::init() {
    // The pointer is borrowed from Game, which keeps ownership. Without a Game it is not set here,
    // and update() tests it before each use.
    if (Game* game = Game::getInstance())
        m_adManager = game->adManager.get();
    buildPanels();
    buildButtons();
    scheduleUpdate();
    return true;
}

void PauseMenu::buildPanels() {
    const engine::Vec2 c = Util::POINT_CENTER;
    const engine::Vec2 s = Util::POINT_SCREEN;

    auto backdrop = engine::Sprite::create("3.game/bg_zoom.png");
    backdrop->setPosition(c);
    // One factor for both axes fits the picture to the screen height and keeps its proportions: a
    // height of 480 on a 960 high screen gives 2. The test avoids dividing by zero when the
    // picture has no size.
    if (const float h = backdrop->getContentSize().height; h > 0)
        backdrop->setScale(s.y / h);
    addChild(backdrop, Util::LAYER_BG);

    auto frame = engine::Sprite::create(
        Util::localizedImage("3.game/pause_frame.png", Util::isApplicationJapanese()));
    frame->setPosition(c.x, c.y + 70);
    addChild(frame, Util::LAYER_BG);

    auto scorePanel = engine::Sprite::create("3.game/bg_score.png");
    scorePanel->setPosition(c.x, c.y + 15);
    addChild(scorePanel, Util::LAYER_UI);

    auto scoreHeading = engine::Sprite::create("3.game/text_head_socre.png");
    scoreHeading->setPosition(c.x, scorePanel->getPositionY());
    addChild(scoreHeading, Util::LAYER_UI);

    auto levelHeading = engine::Sprite::create("3.game/text_head_level.png");
    levelHeading->setPosition(c.x - 120, scorePanel->getPositionY());
    addChild(levelHeading, Util::LAYER_UI);

    // The digits are a placeholder that stays until update() finds m_score different from
    // m_scoreShown.
    m_scoreLabel = makeNumberLabel("11111", "3.game/number_head_socre.png");
    m_scoreLabel->setPosition(scoreHeading->getPositionX() + 25, scoreHeading->getPositionY());
    addChild(m_scoreLabel, Util::LAYER_UI);

    // The stage number is read once, while the menu is built, and is not refreshed later.
    m_levelLabel =
        makeNumberLabel(std::to_string(Util::selectedStage()), "3.game/number_head_level.png");
    m_levelLabel->setPosition(levelHeading->getPositionX() + 30, levelHeading->getPositionY());
    addChild(m_levelLabel, Util::LAYER_UI);
}

void PauseMenu::buildButtons() {
    const engine::Vec2 c = Util::POINT_CENTER;
    const bool japanese = Util::isApplicationJapanese();
    // Callbacks die with the menu items, which die with this layer.
    const auto callback = [this](engine::MenuItem* item) { btnCallback(item); };

    m_retryButton = makeButton("4.clear/btn_retry", japanese, callback);
    m_retryButton->setPosition(c.x - 140, c.y - 80);
    m_stageMapButton = makeButton("4.clear/btn_select", japanese, callback);
    m_stageMapButton->setPosition(c.x, c.y - 80);
    m_titleButton = makeButton("4.clear/btn_home", japanese, callback);
    m_titleButton->setPosition(c.x + 140, c.y - 80);
    m_resumeButton = makeButton("3.game/btn_resume", japanese, callback);
    m_resumeButton->setPosition(c.x, c.y + 120);

    auto menu =
        engine::Menu::create({m_retryButton, m_stageMapButton, m_titleButton, m_resumeButton});
    // With the menu at the origin, the button positions set above count directly in this layer's
    // coordinates.
    menu->setPosition(0, 0);
    addChild(menu, Util::LAYER_UI);
}

void PauseMenu::showMenu() {
    m_pauseFlag = true;
    setVisible(true);
    if (AudioManager::loadSoundSettings()) {
        auto* audio = engine::AudioEngine::getInstance();
        audio->pauseAllEffects();
        audio->pauseBackgroundMusic();
    }
    if (Game* game = Game::getInstance())
        game->showAdlantisAds();
}

void PauseMenu::hideMenu() {
    m_pauseFlag = false;
    setVisible(false);
    restoreMusic();
}

void PauseMenu::restoreMusic() {
    // After a trip to the background the paused tune is gone on some devices,
    // so the play's music starts again from its beginning.
    Game* hub = Game::getInstance();
    if (hub && hub->myDidEnterBackground) {
        // Clearing the flag makes the restart happen once; the next close takes the ordinary
        // resume path below.
        hub->myDidEnterBackground = 0;
        if (GameScene* scene = GameScene::getInstance()) {
            // A choice outside 0 to 2 yields null, and then no tune is started.
            if (const char* file = GameScene::bgmFileFor(scene->getBgmChoice()))
                AudioManager::playBGM(file);
        }
        return;
    }
    // The setting is read afresh, so sound that was switched off while the menu was up is not
    // resumed.
    if (AudioManager::loadSoundSettings()) {
        auto* audio = engine::AudioEngine::getInstance();
        audio->resumeAllEffects();
        audio->resumeBackgroundMusic();
    }
}

void PauseMenu::btnCallback(engine::MenuItem* item) {
    AudioManager::playEff(kButtonSound);
    if (item == m_resumeButton.get()) {
        hideMenu();
    } else if (item == m_retryButton.get()) {
        // Closing comes before the screen change because restoreMusic() asks the registered game
        // scene for its tune, and after show() that could already be the new attempt.
        hideMenu();
        abandonPlayUnder(*this);
        ScreenNavigator::show(ScreenNavigator::Screen::Game);
    } else if (item == m_stageMapButton.get()) {
        hideMenu();
        abandonPlayUnder(*this);
        ScreenNavigator::show(ScreenNavigator::Screen::StageMap);
    } else if (item == m_titleButton.get()) {
        hideMenu();
        abandonPlayUnder(*this);
        ScreenNavigator::show(ScreenNavigator::Screen::Title);
    }
}

void PauseMenu::update(float dt) {
    if (m_adManager)
        m_adManager->tick(dt, this);
    // Comparing first avoids building a string and setting the label on frames where the score has
    // not changed.
    if (m_scoreShown != m_score) {
        m_scoreLabel->setString(std::to_string(m_score));
        m_scoreShown = m_score;
    }
}
