// GameScene: one attempt at one stage.
//
// Sections:
//   [factory and registration]
//   [building the screen]
//   [starting, buttons, pause]
//   [frame step]
//   [scoring and board callbacks]
//   [touches]
//   [short help and item help]
//   [effects]
//   [end of play and teardown]
//   [state for the shell, the runner and tests]
#include "play/GameScene.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/Actions.hpp"
#include "engine/Animation.hpp"
#include "engine/LabelAtlas.hpp"
#include "engine/LabelTTF.hpp"
#include "engine/Log.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/ProgressTimer.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/TextureCache.hpp"
#include "engine/Touch.hpp"
#include "online/AdvertisementManager.hpp"
#include "play/Boss.hpp"
#include "play/FrameRun.hpp"
#include "play/PauseMenu.hpp"
#include "play/Puyo.hpp"
#include "play/PuyoManager.hpp"
#include "play/SwipeDirection.hpp"
#include "progress/ClearScene.hpp"
#include "progress/GameOverScene.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Game.hpp"
#include "screen/Util.hpp"
#include "store/UserEncryptionUtil.hpp"

namespace {

// The full clock, and also what the time bar counts as 100 percent.
constexpr float kStageSeconds = 300.0f;
constexpr float kWarningSeconds = 20.0f;
constexpr float kTimeGemSeconds = 5.0f;
constexpr int kAttackSprites = 40;

// Touch points come from outside (the host, the runner's script) and may lie
// far off the screen; a coordinate beyond int is no nearer any gem than the
// end of int's range, and converting it as it is would be undefined.
int boardCoordinate(float v) {
    // Written as a negation because a comparison with NaN is false, so NaN takes this branch and
    // never reaches the cast.
    if (!(v > static_cast<float>(INT_MIN))) {
        return INT_MIN; // NaN too
    }
    // INT_MAX has no exact float and rounds up to 2147483648, which is one too many for an int.
    // The test therefore needs >=, since with > that very value would reach the cast.
    if (v >= static_cast<float>(INT_MAX)) {
        return INT_MAX;
    }
    return static_cast<int>(v);
}

constexpr const char* kButtonSound = "sounds/S232-03.mp3";
constexpr const char* kSpecialTapSound = "sounds/S232-21.mp3";
constexpr const char* kHelpFont = "Marker Felt.ttf";

// One help bubble: the key under which it is marked as seen, its text, and the sprite frame of its
// icon. The table below is indexed by kind - 1.
struct ItemHelp {
    const char* key;
    const char* text;
    const char* frame;
};

// Kinds 1 time, 2 multi, 3 horizontal, 4 vertical.
constexpr ItemHelp kItemHelps[4] = {
    {"KEY_ITEM_HELP_SHOW_TIME", "をタップすると時間が少し回復しますぞ！", "jewel_time_01.png"},
    {"KEY_ITEM_HELP_SHOW_MULTI", "をタップするとランダムで1種類が全て消えますぞ！",
     "jewel_pants_01.png"},
    {"KEY_ITEM_HELP_SHOW_HORIZONTAL", "をタップすると横方向一列が全て消えますぞ！",
     "jewel_right_s_01.png"},
    {"KEY_ITEM_HELP_SHOW_VERTICAL", "をタップすると縦方向一列が全て消えますぞ！",
     "jewel_right_l_01.png"},
};

// The scene that registered last. During a change of scene the old one may outlive the new one's
// registration, so deinit() clears this only if it still points to itself.
GameScene* s_instance = nullptr;

void releaseUnusedCaches() {
    // Frames hold their textures, so frames go first.
    engine::SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
    engine::TextureCache::getInstance()->removeUnusedTextures();
}

// Anchored at the left middle, so the number keeps its left edge and grows to the right as it
// gains digits.
engine::RefPtr<engine::LabelAtlas> makeNumberLabel(const std::string& text,
                                                   const std::string& atlas) {
    auto label = engine::LabelAtlas::create(text, atlas, 18, 22, '0');
    label->setAnchorPoint({0.0f, 0.5f});
    return label;
}

engine::RefPtr<engine::LabelTTF> makeHelpLabel(const std::string& text, const engine::Size& box) {
    return engine::LabelTTF::create(text, kHelpFont, 30, box, engine::TextAlignment::Left);
}

} // namespace

// [factory and registration] ------------------------------------------------

engine::RefPtr<engine::Scene> GameScene::createScene() {
    engine::Log::line("ingggg");
    auto scene = engine::Scene::create();
    auto layer = engine::makeRef<GameScene>();
    // The constructor does no more than register the instance; the board and everything on screen
    // are made by init().
    layer->init();
    scene->addChild(layer);
    return scene;
}

GameScene* GameScene::getInstance() {
    return s_instance;
}

// Choices 0 to 2 are what gameStart() draws; any other value gives null.
const char* GameScene::bgmFileFor(int choice) {
    switch (choice) {
    case 0:
        return "sounds/439-16.mp3";
    case 1:
        return "sounds/MIX1-224.mp3";
    case 2:
        return "sounds/426-06.mp3";
    default:
        return nullptr;
    }
}

// Registers before init() runs, so that getInstance() already answers while the board and the
// overlays are being built.
GameScene::GameScene() {
    s_instance = this;
}

// deinit() may have run before; its own flag turns the second call into a no-op.
GameScene::~GameScene() {
    deinit();
}

// [building the screen] -----------------------------------------------------

bool GameScene::init() {
    releaseUnusedCaches();
    setTouchEnabled(true);
    setTouchMode(engine::TouchMode::AllAtOnce);
    setTouchPriority(0);
    setKeypadEnabled(true);
    s_instance = this;
    effectNodes.clear();
    myLevel = Util::selectedStage();
    engine::Log::print("myLevel:%d", myLevel);
    if (Game* hub = Game::getInstance())
        adManager = hub->adManager.get();

    // The order matters: the overlays place the boss by the time bar, and the reset needs the time
    // bar, the board manager and the boss. The help picture must exist before showStartPicture()
    // below touches it.
    buildHud();
    buildOverlays();
    resetGameData();
    buildHelpPicture();

    // Stage 1 waits for the start button under the help picture. Later stages hide both and start
    // by themselves after half a second.
    if (myLevel > 1) {
        showStartPicture(false);
        // The action dies with this layer, so the bare pointer cannot dangle.
        runAction(engine::Sequence::create(
            {engine::DelayTime::create(0.5f), engine::CallFunc::create([this] { gameStart(); })}));
    }
    return true;
}

// What stays on screen throughout play: the background, the score and level
// read-outs, the help and pause buttons and the time bar.
void GameScene::buildHud() {
    const engine::Vec2 c = Util::POINT_CENTER;
    const engine::Vec2 s = Util::POINT_SCREEN;
    const int ui = Util::LAYER_UI;

    auto background = engine::Sprite::create("3.game/bg_game.png");
    background->setAnchorPoint({0.5f, 0.0f});
    background->setPosition(c.x, 0);
    addChild(background, Util::LAYER_BG);

    auto scorePanel = engine::Sprite::create("3.game/bg_score.png");
    scorePanel->setPosition(c.x, 920);
    addChild(scorePanel, ui);
    const float barY = scorePanel->getPositionY();

    auto scoreHeading = engine::Sprite::create("3.game/text_head_socre.png");
    scoreHeading->setPosition(c.x, barY);
    addChild(scoreHeading, ui);

    auto levelHeading = engine::Sprite::create("3.game/text_head_level.png");
    levelHeading->setPosition(c.x - 120, barY);
    addChild(levelHeading, ui);

    scoreLabel = makeNumberLabel("0", "3.game/number_head_socre.png");
    scoreLabel->setPosition(scoreHeading->getPositionX() + 25, scoreHeading->getPositionY());
    addChild(scoreLabel, ui);

    levelLabel = makeNumberLabel(std::to_string(myLevel), "3.game/number_head_level.png");
    levelLabel->setPosition(levelHeading->getPositionX() + 30, levelHeading->getPositionY());
    addChild(levelLabel, ui);

    // Both buttons share one handler, which tells them apart by comparing pointers.
    const auto callback = [this](engine::MenuItem* item) { btnCallBack(item); };
    helpButton = engine::MenuItemImage::create("3.game/btn_help_off.png", "3.game/btn_help_on.png",
                                               callback);
    helpButton->setPosition(s.x - helpButton->getContentSize().width, barY);
    pauseButton = engine::MenuItemImage::create("3.game/btn_stop_off.png", "3.game/btn_stop_on.png",
                                                callback);
    pauseButton->setPosition(pauseButton->getContentSize().width, barY);
    auto menu = engine::Menu::create({helpButton, pauseButton});
    menu->setPosition(0, 0);
    addChild(menu, ui + 100);
    buildTimeBar();
}

// The bar that empties as the clock runs, its frame and caption, and the
// holder of its effects.
void GameScene::buildTimeBar() {
    const int ui = Util::LAYER_UI;
    auto timeFrame = engine::Sprite::create("3.game/bg_timebar.png");
    timeFrame->setPosition(Util::POINT_CENTER.x, 765);
    addChild(timeFrame, ui);

    timeBar = engine::ProgressTimer::create(engine::Sprite::create("3.game/timebar.png"));
    timeBar->setType(engine::ProgressTimerType::Bar);
    // The midpoint at x 0 pins the left end and the change rate limits the change to the width, so
    // the bar shrinks from right to left.
    timeBar->setMidpoint({0.0f, 0.5f});
    timeBar->setBarChangeRate({1.0f, 0.0f});
    timeBar->setPercentage(100);
    timeBar->setPosition(timeFrame->getPosition());
    addChild(timeBar, ui);

    // An empty sprite that shows nothing itself. Effects are added as its children, so that
    // removeTimeEffect() can clear them without keeping a list.
    timeEffectHolder = engine::Sprite::create();
    timeEffectHolder->setPosition(timeFrame->getPositionX(), timeFrame->getPositionY() + 45);
    addChild(timeEffectHolder, ui + 50);

    auto timeCaption = engine::Sprite::create("3.game/text_time.png");
    timeCaption->setPosition(timeCaption->getContentSize().width,
                             timeBar->getPositionY() + timeCaption->getContentSize().height);
    addChild(timeCaption, ui);
}

// The board, and what play keeps hidden until it is needed: the clear and
// game-over layers, the pause menu, the no-more-moves picture; and the boss.
void GameScene::buildOverlays() {
    const engine::Vec2 c = Util::POINT_CENTER;
    const int ui = Util::LAYER_UI;

    // Made empty here; resetGameData() fills the board.
    puyoManager = std::make_unique<PuyoManager>();

    clearScene = ClearScene::create();
    addChild(clearScene, ui + 200);
    clearScene->hideClearScene();

    gameOverScene = GameOverScene::create();
    addChild(gameOverScene, ui + 200);
    gameOverScene->hideGameOverScene();

    pauseMenu = PauseMenu::create();
    addChild(pauseMenu, Util::LAYER_PAUSE + 5000);
    pauseMenu->hideMenu();

    noMoreSprite = engine::Sprite::create("3.game/obj_nomoremoves.png");
    // Hidden by opacity and not by visibility, because doNoMore() shows it by setting 255 and lets
    // a fade bring it back to 0.
    noMoreSprite->setOpacity(0);
    noMoreSprite->setPosition(c);
    addChild(noMoreSprite, ui + 100);

    boss = Boss::create();
    // The position must be set before setUpBoss(), which starts the idle loop: it applies to
    // sprites made afterwards.
    boss->setPos(c.x, timeBar->getPositionY() + 40);
    boss->setUpBoss(this);
    addChild(boss, ui);
}

// The help picture with the start button that ends it, shown before play
// begins, and the clear title.
void GameScene::buildHelpPicture() {
    const engine::Vec2 c = Util::POINT_CENTER;
    const int ui = Util::LAYER_UI;
    const bool japanese = Util::isApplicationJapanese();

    helpPicture = engine::Sprite::create("5_help/obj_help.png");
    // Half the height plus 200 puts the picture's bottom edge at y 200 whatever its height.
    helpPicture->setPosition(c.x, helpPicture->getContentSize().height * 0.5f + 200);
    addChild(helpPicture, ui + 500);

    startButton = engine::MenuItemImage::create(
        Util::localizedImage("3.game/btn_gamestart_off.png", japanese),
        Util::localizedImage("3.game/btn_gamestart_on.png", japanese),
        [this](engine::MenuItem* item) { btnCallBack(item); });
    // Half a button height below the picture's bottom edge, so the two touch: with that edge at
    // 200 and a button 80 high, the centre lies at 160.
    startButton->setPosition(helpPicture->getPositionX(),
                             helpPicture->getPositionY() -
                                 helpPicture->getContentSize().height * 0.5f -
                                 startButton->getContentSize().height * 0.5f);
    auto menu = engine::Menu::create({startButton});
    menu->setPosition(0, 0);
    addChild(menu, ui + 500);

    clearText = engine::Sprite::create(Util::localizedImage("3.game/obj_text_clear.png", japanese));
    // Stays hidden until runClearCheck() slides it in. Its position at the centre is the point
    // that slide is measured from.
    clearText->setVisible(false);
    clearText->setPosition(c);
    addChild(clearText, ui + 500);
}

// Picture and button are shown and hidden together; isWaitingForStart() requires both to be
// visible.
void GameScene::showStartPicture(bool shown) {
    helpPicture->setVisible(shown);
    startButton->setVisible(shown);
    // A hidden start button lies over the board; it must not take its touches.
    startButton->setEnabled(shown);
}

void GameScene::resetGameData() {
    releaseUnusedCaches();
    if (AudioManager::loadSoundSettings())
        AudioManager::stopBGM();
    chainCount = 0;
    score = 0;
    suspended = false;
    ended = false;
    timeUpStarted = false;
    shortHelpDone = false;
    puyoManager->reset();
    puyoManager->initGameBoard(this);
    // A selection is a bare pointer to a gem of the board that has just been set up anew, so it is
    // dropped along with the old contents.
    clearSelection();
    clearStarted = false;
    timeBar->setPercentage(100);
    timeRemaining = kStageSeconds;
    // The boss raises these flags and does not know when a new play begins. One left standing
    // would make the clear or time-up check open its result screen without waiting for the
    // animation.
    boss->clearEnd = false;
    boss->gameOverEnd = false;
}

// [starting, buttons, pause] ------------------------------------------------

void GameScene::gameStart() {
    // Two ways lead here. After the help button, suspended is set and the hidden gems come back
    // while the music plays on; at the first start a tune is drawn instead.
    if (suspended) {
        suspended = false;
        puyoManager->showAllPuyo();
    } else {
        // lrand48() is never negative, so the remainder is 0, 1 or 2, as bgmFileFor() expects.
        bgmChoice = static_cast<int>(lrand48() % 3);
        AudioManager::playBGM(bgmFileFor(bgmChoice));
    }
    boss->showNormalAnimation();
    // Also restarts the frame step that the help button had stopped.
    scheduleUpdate();
    // From here on acceptsInput() lets the help and pause buttons through.
    started = true;
}

void GameScene::btnCallBack(engine::MenuItem* item) {
    // Played before the press is judged, so a press that is then refused still clicks.
    AudioManager::playEff(kButtonSound);
    // Handled ahead of acceptsInput(), which would refuse it: the button is pressed before play
    // has started or while the help has it suspended. The code below then finds neither of its two
    // buttons and does nothing.
    if (item == startButton.get()) {
        showStartPicture(false);
        gameStart();
    }
    if (!acceptsInput(Input::Button))
        return;
    if (item == helpButton.get()) {
        // Without the frame step the clock and the board stand still. The suspended flag tells
        // gameStart() that it is resuming and must not pick a new tune.
        unscheduleUpdate();
        suspended = true;
        puyoManager->hideAllPuyo();
        showStartPicture(true);
    } else if (item == pauseButton.get()) {
        runPause();
    }
}

void GameScene::runPause() {
    if (pauseMenu->getPauseFlag())
        return;
    pauseMenu->updateScore(score);
    pauseMenu->showMenu();
    // Unlike the help button this leaves the frame step scheduled. update() returns early while
    // the pause flag is up, and its first pass after the menu closes clears suspended and brings
    // the gems back.
    suspended = true;
    puyoManager->hideAllPuyo();
}

void GameScene::abandonPlay() {
    // Stops the frame step's work and all play input. Nothing in this class sets it back, so an
    // abandoned play cannot be resumed.
    m_abandoned = true;
    // The fade shows the board as it stands, gems included.
    if (suspended) {
        suspended = false;
        puyoManager->showAllPuyo();
    }
}

// [frame step] --------------------------------------------------------------

void GameScene::update(float dt) {
    // One request is looked at per frame, the lowest kind first. With 2 and 4 pending, 2 comes up
    // and 4 waits until that bubble is dismissed. A kind the player has seen before merely loses
    // its mark, and the next frame moves on.
    for (int kind = 1; kind <= 4 && !itemHelpShown; ++kind) {
        if (itemHelpPending[kind - 1]) {
            addItemHelp(kind);
            break;
        }
    }
    // Keeps the clock, the board and the ads from advancing once play is over, is being left or is
    // paused.
    if (ended || m_abandoned || pauseMenu->getPauseFlag())
        return;
    if (suspended) {
        suspended = false;
        puyoManager->showAllPuyo();
    }
    if (adManager)
        adManager->setCanShowBannerAds(true);
    // Clear is looked at before time-up. If both could end play in the same frame, gameClear()
    // sets ended and runTimeUpCheck() then returns, so the clear wins.
    runClearCheck();
    runTimer(dt);
    // 150 seconds left give 50 percent.
    timeBar->setPercentage(timeRemaining / kStageSeconds * 100.0f);
    runTimeUpCheck();
    // Sounds once. A time gem that lifts the clock back above 20 seconds does not arm it again.
    if (!warningPlayed && timeRemaining <= kWarningSeconds) {
        warningPlayed = true;
        AudioManager::playEff("sounds/S231-60.mp3");
    }
    puyoManager->update(dt);
    // The board deletes gems that have finished breaking and may reuse their
    // memory for the next new gem; a selection left pointing there would
    // then read a stranger, so it is dropped in the frame its gem goes.
    if (selectedPuyo && !isSelectedStillInPlace()) {
        selectedPuyo = nullptr;
        // Remembers that the player still believes a gem is chosen. The next touch on an available
        // gem is used up to clear this mark instead of selecting or swapping.
        m_selectionLost = true;
    }
    if (adManager)
        adManager->tick(dt, this);
    // The label is rebuilt only when the number has changed, not in each frame.
    if (m_scoreShown != score) {
        scoreLabel->setString(std::to_string(score));
        m_scoreShown = score;
    }
    removeFinishedEffects();
}

void GameScene::runClearCheck() {
    // Called in each frame and works in two steps: the first pass with nothing dirty and the board
    // ready starts the clear sequence, later passes wait for the boss to raise clearEnd and then
    // open the result.
    if (puyoManager->getDirtyCount() > 0 || ended || !puyoManager->isReadyToEnd())
        return;
    if (boss->clearEnd) {
        gameClear();
        return;
    }
    if (clearStarted)
        return;
    AudioManager::playEff("sounds/S282-64.mp3");
    clearStarted = true;
    boss->showClearAnimation();
    clearText->setVisible(true);
    const engine::Vec2 home = clearText->getPosition();
    // Starts one text width to the right of the centre and slides in from there within half a
    // second.
    clearText->setPosition(home.x + clearText->getContentSize().width, home.y);
    clearText->runAction(engine::MoveTo::create(0.5f, Util::POINT_CENTER));
}

void GameScene::runTimer(float dt) {
    // The clock stands still only while the first board has landed and the
    // short help of stages 1 … 3 waits to be dismissed.
    if (shortHelpDone || !puyoManager->checkAllPuyoInPosition()) {
        timeRemaining -= dt;
    } else if (!shortHelpShown) {
        // Set before the call so that it is made once: CheckShortHelp() adds nodes, and a second
        // call would add them again.
        shortHelpShown = true;
        CheckShortHelp();
    }
}

void GameScene::runTimeUpCheck() {
    // The clock may run below zero while the board is still busy. Play input stays open during
    // that time, so a time gem tapped then can lift the clock above zero again and avert the end.
    if (timeRemaining > 0 || ended || !puyoManager->isReadyToEnd())
        return;
    if (boss->gameOverEnd) {
        gameOver();
        return;
    }
    // The animation has been started and its two seconds are still running.
    if (timeUpStarted)
        return;
    AudioManager::playEff("sounds/S231-73.mp3");
    timeUpStarted = true;
    boss->showGameOverAnimation();
}

void GameScene::removeFinishedEffects() {
    // Finished nodes are moved to the back first, then detached: the list is
    // never changed while it is walked.
    const auto finished =
        std::stable_partition(effectNodes.begin(), effectNodes.end(), [](const auto& node) {
            // A node counts as finished once no action runs on it, so anything put in this list
            // needs an action that ends.
            return node->getNumberOfRunningActions() > 0;
        });
    for (auto it = finished; it != effectNodes.end(); ++it) {
        (*it)->stopAllActions();
        (*it)->removeFromParent();
    }
    effectNodes.erase(finished, effectNodes.end());
}

// [scoring and board callbacks] ---------------------------------------------

void GameScene::addTime(float seconds) {
    // There is no upper limit: a time gem tapped at 298 seconds gives 303.
    timeRemaining += seconds;
}

// Replaces the selection and also forgets a lost one, so the next touch is taken normally.
void GameScene::setSelectedPuyo(Puyo* puyo) {
    selectedPuyo = puyo;
    m_selectionLost = false;
}

void GameScene::resetChainCount() {
    chainCount = 0;
}

void GameScene::incChainCount() {
    ++chainCount;
}

void GameScene::incScore(int points) {
    score += points;
}

void GameScene::doCombineCalculation(int count, bool /*flag*/, int /*index*/) {
    // Raised before it is used, so the first group of a chain counts once. Three gems give 10 * 3
    // * 1 = 30, and a group of four right after them gives 10 * 4 * 2 = 80. The chain grows until
    // resetChainCount() is called.
    ++chainCount;
    score += 10 * count * chainCount;
    clearedCount += count;
}

void GameScene::doNoMore() {
    ++m_reshuffles;
    // Throws the gems away and holds the refill back for one second, the same second for which the
    // picture below stays fully visible.
    puyoManager->clearAllPuyos();
    puyoManager->setRefillDelay(1.0f);
    // Groups formed by the new gems start again at a factor of one.
    resetChainCount();
    noMoreSprite->setOpacity(255);
    noMoreSprite->runAction(
        engine::Sequence::create({engine::DelayTime::create(1.0f), engine::FadeOut::create(0.1f)}));
    AudioManager::playEff("sounds/S071-0806.mp3");
}

// [touches] -----------------------------------------------------------------

bool GameScene::acceptsInput(Input input) const {
    // Nothing reaches play once it has ended or is being left, while the
    // pause menu or a help hides the gems, or once the clear or time-up
    // sequence has begun.
    if (ended || m_abandoned || suspended || timeUpStarted || clearStarted ||
        pauseMenu->getPauseFlag())
        return false;
    switch (input) {
    case Input::BoardTouch:
        // The help bubbles hold the board until a touch ends on them; the
        // short help is only done once play has started.
        return !itemHelpShown && shortHelpDone;
    case Input::TouchEnd:
        // onTouchesEnded() has dealt with both kinds of help before it asks, so nothing more needs
        // checking here.
        return true;
    case Input::Button:
        // Before the start, help or pause would set suspended, and gameStart() would then take its
        // resuming path and play no music.
        return started;
    }
    return false;
}

void GameScene::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    if (!acceptsInput(Input::BoardTouch))
        return;
    for (const engine::Touch* touch : touches) {
        // The first touch answered with false ends the handling of this event; the touches after
        // it are ignored.
        if (!handleTouchBegan(touch->getLocation()))
            return;
    }
}

// Needs a selection: a null pointer would match an empty cell and then be read. The gem must also
// agree with the cell it was found in, so one whose own i and j name another cell counts as out of
// place.
bool GameScene::isSelectedStillInPlace() const {
    // The board deletes gems that have finished breaking, so the selection is
    // looked up by address before it is read.
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            if (puyoManager->getObject(i, j) == selectedPuyo)
                return selectedPuyo->i == i && selectedPuyo->j == j;
        }
    }
    return false;
}

void GameScene::clearSelection() {
    selectedPuyo = nullptr;
    m_selectionLost = false;
}

bool GameScene::handleTouchBegan(const engine::Vec2& location) {
    // Recorded before anything can fail, because the end of the touch measures its swipe from this
    // point even if nothing was selected.
    touchBeganAt = location;
    Puyo* touched =
        puyoManager->getObjectByXY(boardCoordinate(location.x), boardCoordinate(location.y));
    if (!touched || !puyoManager->isBoardAvailableByIJ(touched->i, touched->j))
        return false;
    // Tested before the missing selection below, which would otherwise take this touch as a first
    // one.
    if (m_selectionLost) {
        clearSelection();
        return false;
    }
    if (!selectedPuyo) {
        actOnPuyo(touched);
        return true;
    }
    // A second tap on the chosen gem leaves it chosen.
    if (touched == selectedPuyo)
        return true;
    // Checked again although update() does so too, because the selected gem is about to be handed
    // to the board.
    if (!isSelectedStillInPlace()) {
        clearSelection();
        return false;
    }
    // When the board refuses the swap, the touched gem takes the place of the old selection, or
    // goes off if it is a special one.
    if (puyoManager->doSwapPuyo(selectedPuyo, touched))
        clearSelection();
    else
        actOnPuyo(touched);
    return true;
}

// Special gems act on the first tap and are never selected this way; a plain gem becomes the
// selection and waits for a second tap or a swipe.
void GameScene::actOnPuyo(Puyo* puyo) {
    switch (puyo->specialKind) {
    case Puyo::kindTime:
        AudioManager::playEff(kSpecialTapSound);
        addTime(kTimeGemSeconds);
        showTimeBonusEffect();
        puyo->combine();
        return;
    case Puyo::kindMulti:
        AudioManager::playEff(kSpecialTapSound);
        for (int n = 0; n < kAttackSprites; ++n)
            createChain();
        boss->showChainAnimation();
        // combine() has to leave the gem alive, since its cell is read from it on the next line.
        puyo->combine();
        puyoManager->useSpecialPuyo(puyo->i, puyo->j);
        return;
    case Puyo::kindHorizontal:
    case Puyo::kindVertical:
        AudioManager::playEff(kSpecialTapSound);
        puyo->combine();
        puyoManager->useSpecialPuyo(puyo->i, puyo->j);
        return;
    default:
        // The lost mark needs no reset here: handleTouchBegan() does not come this far while it is
        // set.
        selectedPuyo = puyo;
        return;
    }
}

void GameScene::onTouchesEnded(const std::vector<engine::Touch*>& touches) {
    // Both kinds of help are dismissed ahead of acceptsInput(), and the touch that does so is used
    // up. Setting shortHelpDone also lets the clock run and opens the board to touches.
    if (shortHelpShown && !shortHelpDone) {
        shortHelpDone = true;
        shortHelpLabel->setVisible(false);
        helpPanel->setVisible(false);
        return;
    }
    if (itemHelpShown) {
        dismissItemHelp();
        return;
    }
    if (!acceptsInput(Input::TouchEnd))
        return;
    for (const engine::Touch* touch : touches) {
        touchEndedAt = touch->getLocation();
        if (!handleSwipe(touchBeganAt, touchEndedAt))
            return;
    }
}

bool GameScene::handleSwipe(const engine::Vec2& begin, const engine::Vec2& end) {
    // A tap only selects (touch began did that); a second tap swaps there.
    if (SwipeDirection::isTap(begin, end))
        return true;
    // The gem is looked up from where the finger went down, not taken from the selection, so a
    // swipe does not depend on what the beginning of the touch selected.
    Puyo* mover = puyoManager->getObjectByXY(boardCoordinate(begin.x), boardCoordinate(begin.y));
    if (!mover)
        return false;
    const SwipeDirection::Step step = SwipeDirection::of(begin, end);
    // The step leads from the gem's own cell to the one it is to trade places with.
    const int ti = mover->i + step.di;
    const int tj = mover->j + step.dj;
    Puyo* target = puyoManager->getObject(ti, tj);
    if (!target || !puyoManager->isBoardAvailableByIJ(ti, tj))
        return false;
    puyoManager->doSwapPuyo(mover, target);
    // The selection goes whether or not the board accepted the swap, so a swipe never leaves a gem
    // chosen.
    clearSelection();
    return true;
}

// [short help and item help] ------------------------------------------------

void GameScene::CheckShortHelp() {
    const engine::Vec2 c = Util::POINT_CENTER;
    const int z = Util::LAYER_UI + 5000;
    const char* text = myLevel == 1 ? "全てのパネルの背景をきれいにするのですぞ！"
                       : myLevel == 2 ? "モアイは隣のパネルを消すと一緒に消すことができますぞ！"
                                      : "黒い背景は2回消さないと綺麗になりませんぞ！";

    // The panel is made on all stages, not just the first three, because the item help shares it
    // and addItemHelp() waits for it to exist.
    helpPanel = engine::Sprite::create("3.game/bg_game_help_s.png");
    helpPanel->setPosition(c);
    helpPanel->setVisible(false);
    addChild(helpPanel, z);

    shortHelpLabel = makeHelpLabel(text, {450, 180});
    shortHelpLabel->setPosition(helpPanel->getPosition());
    shortHelpLabel->setVisible(false);
    addChild(shortHelpLabel, z);

    // The text chosen above for a later stage is never seen: both nodes stay hidden and the help
    // counts as dismissed.
    if (myLevel > 3) {
        shortHelpDone = true;
    } else {
        helpPanel->setVisible(true);
        shortHelpLabel->setVisible(true);
    }

    // The text is a filler that addItemHelp() replaces before the label is shown. The shift to the
    // right leaves room for the icon.
    itemHelpLabel = makeHelpLabel("をタップすると横方向一列が全て消えますぞ！", {370, 180});
    itemHelpLabel->setPosition(c.x + 50, c.y);
    itemHelpLabel->setVisible(false);
    addChild(itemHelpLabel, z);
}

void GameScene::showItemHelp(int kind) {
    if (kind < 1 || kind > 4)
        return;
    // Only notes the request; update() brings the bubble up on a later pass. The range test above
    // protects the array of four.
    itemHelpPending[kind - 1] = true;
}

void GameScene::addItemHelp(int kind) {
    // Before the first board has landed there is no panel yet. The request stays pending and is
    // tried again in the next frame.
    if (kind < 1 || kind > 4 || !helpPanel)
        return;
    const ItemHelp& help = kItemHelps[kind - 1];
    // A stored value other than 0 means this bubble has been shown before, so the request is
    // dropped.
    if (UserEncryptionUtil::get(help.key, 0) != 0) {
        itemHelpPending[kind - 1] = false;
        return;
    }
    // Keeps update() from bringing up another bubble and closes the board to touches until
    // dismissItemHelp().
    itemHelpShown = true;
    suspended = true;
    helpPanel->setVisible(true);
    itemHelpLabel->setString(help.text);
    itemHelpLabel->setVisible(true);

    itemHelpIcon = engine::Sprite::createWithSpriteFrameName(help.frame);
    const engine::Size panel = helpPanel->getContentSize();
    const engine::Size icon = itemHelpIcon->getContentSize();
    // Icon positions count from the panel's lower left corner, as the icon is its child. For a
    // panel 200 high and an icon 80 high, kinds 1 and 2 lie at 100 + 40 = 140 and the others at
    // 100 + 20 + 20 = 140; for other icon heights they differ.
    const float centreY = panel.height * 0.5f;
    switch (kind) {
    case 1:
    case 2:
        itemHelpIcon->setPosition(90, centreY + icon.height * 0.5f);
        break;
    case 3:
        itemHelpIcon->setPosition(90, centreY + icon.height * 0.25f + 20);
        break;
    default:
        itemHelpIcon->setPosition(icon.width * 0.5f, centreY + icon.height * 0.25f + 20);
        break;
    }
    helpPanel->addChild(itemHelpIcon);

    itemHelpPending[kind - 1] = false;
    // Marked as seen when it is shown, not when it is dismissed, so leaving play in between does
    // not bring it back.
    UserEncryptionUtil::set(help.key, 1);
}

void GameScene::dismissItemHelp() {
    itemHelpShown = false;
    suspended = false;
    helpPanel->setVisible(false);
    itemHelpLabel->setVisible(false);
    if (itemHelpIcon) {
        // The icon is made anew for each bubble and must leave the panel, or the next one would
        // lie on top of it. Panel and label are kept.
        itemHelpIcon->removeFromParent();
        itemHelpIcon = nullptr;
    }
}

// [effects] -----------------------------------------------------------------

void GameScene::showTimeBonusEffect() {
    AudioManager::playEff("sounds/S302-24.mp3");
    // Static, so the names and the cache key are put together at the first call and used again by
    // later scenes.
    static const FrameRun timeBonus("obj_bubble_timeber", 1, 6, 0.1f);
    const auto animation = timeBonus.animation();
    auto bubble = engine::Sprite::createWithSpriteFrame(animation->getFrames().front());
    timeEffectHolder->addChild(bubble);
    // This loop never ends by itself; the timed callback below takes the bubble away after three
    // seconds. The callback runs as an action of this layer and goes when the layer does.
    bubble->runAction(engine::RepeatForever::create(engine::Animate::create(animation)));
    runAction(engine::Sequence::create({engine::DelayTime::create(3.0f),
                                        engine::CallFunc::create([this] { removeTimeEffect(); })}));
}

void GameScene::removeTimeEffect() {
    // Empties the whole holder, so bubbles that are up together go together.
    timeEffectHolder->removeAllChildren();
}

void GameScene::createChain() {
    // The sheet must be in the cache before the run's animation is built, because its frames are
    // looked up by name.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
        "3.game/tellumbo_pants_attack.plist");
    static const FrameRun attackRun("obj_attack_pants", 1, 11, 0.1f);
    const auto animation = attackRun.animation();
    auto attack = engine::Sprite::createWithSpriteFrame(animation->getFrames().front());
    attack->setPosition(boss->getPos());
    addChild(attack, Util::LAYER_UI + 200);
    attack->runAction(engine::Animate::create(animation));
    // Eleven frames of 0.1 seconds last 1.1 seconds. After that no action runs on the sprite, and
    // removeFinishedEffects() takes it off the screen.
    effectNodes.push_back(attack);
}

// [end of play and teardown] ------------------------------------------------

void GameScene::writeStageScore() {
    const int stage = Util::selectedStage();
    // Stored without a look at the previous value, so under this key the latest play's score
    // replaces an earlier one.
    UserEncryptionUtil::set(UserEncryptionUtil::stageKey("KEY_STAGE_SCORE", stage), score);
}

void GameScene::gameClear() {
    timeBar->stopAllActions();
    releaseUnusedCaches();
    clearText->setVisible(false);
    // The results are stored before updateScene() is called below, so whatever it reads from
    // storage already belongs to this play.
    writeStageScore();
    // The cast drops the fraction: 12.9 seconds are stored as 12.
    UserEncryptionUtil::set("KEY_GAME_TIME_REMAINING", static_cast<int>(timeRemaining));
    // Stops further frame steps and input, so the result screen is opened once.
    ended = true;
    clearScene->updateScene();
    clearScene->showClearScene();
}

void GameScene::gameOver() {
    timeBar->stopAllActions();
    releaseUnusedCaches();
    // Here the score alone is stored; the remaining time is written for a clear only.
    writeStageScore();
    ended = true;
    gameOverScene->updateScene();
    gameOverScene->showGameOverScene();
}

void GameScene::deinit() {
    // The destructor calls this as well, so an earlier explicit call must not lead to a second
    // teardown.
    if (m_deinitDone)
        return;
    m_deinitDone = true;
    // The selection points into the board, so it is dropped before the board is destroyed.
    clearSelection();
    if (puyoManager) {
        puyoManager->deinit();
        puyoManager.reset();
    }
    clearScene = nullptr;
    gameOverScene = nullptr;
    if (Game* hub = Game::getInstance())
        hub->myDidEnterBackground = 0;
    // A newer scene may already have registered itself during the fade.
    if (s_instance == this)
        s_instance = nullptr;
}

// [state for the shell, the runner and tests] -------------------------------

bool GameScene::isSuspended() const {
    return suspended;
}
bool GameScene::isClearStarted() const {
    return clearStarted;
}
bool GameScene::isTimeUpStarted() const {
    return timeUpStarted;
}
bool GameScene::isEnded() const {
    return ended;
}
int GameScene::getBgmChoice() const {
    return bgmChoice;
}
int GameScene::getScore() const {
    return score;
}
int GameScene::getChainCount() const {
    return chainCount;
}
int GameScene::getLevel() const {
    return myLevel;
}
float GameScene::getTimeRemaining() const {
    return timeRemaining;
}
// The scene keeps ownership. The pointer is null before init() and again after deinit().
PuyoManager* GameScene::getPuyoManager() const {
    return puyoManager.get();
}

// True at the start of stage 1 and whenever the help button has brought the picture back.
bool GameScene::isWaitingForStart() const {
    return helpPicture && startButton && helpPicture->isVisible() && startButton->isVisible();
}

engine::Vec2 GameScene::getStartButtonPosition() const {
    if (!startButton)
        return {};
    const engine::Node* parent = startButton->getParent();
    // The button's position is relative to its menu, so it is converted to world coordinates,
    // ready to be used as a touch point.
    return parent ? parent->convertToWorldSpace(startButton->getPosition())
                  : startButton->getPosition();
}

bool GameScene::isShortHelpUp() const {
    // Above stage 3 both flags are set within the same call, so this is not seen as true there.
    return shortHelpShown && !shortHelpDone;
}

bool GameScene::isItemHelpUp() const {
    return itemHelpShown;
}
