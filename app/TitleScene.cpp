// The title screen. Sections: building (the layer's nodes, in drawing
// order); screen life (entering, the frame step); strip motion (arrow
// rotation, wrap-around while dragging); touches (the layer's own hit testing
// of the strip); buttons; positions for scripts.
#include "app/TitleScene.hpp"

#include <cmath>
#include <string>

#include "engine/Actions.hpp"
#include "engine/Application.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/Menu.hpp"
#include "engine/MenuItemImage.hpp"
#include "engine/Sprite.hpp"
#include "engine/SpriteFrameCache.hpp"
#include "engine/Touch.hpp"
#include "online/AdvertisementManager.hpp"
#include "online/AppSettings.hpp"
#include "online/CommonFunction.hpp"
#include "online/Leaderboard.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Game.hpp"
#include "screen/LocalizedString.hpp"
#include "screen/ScreenNavigator.hpp"
#include "screen/Util.hpp"

// Set by the constructor and cleared by deinit. AppMain tests it to learn whether the title is up
// when the application leaves or returns.
TitleScene* TitleScene::_instance = nullptr;

namespace {

constexpr const char* kSheet = "1.home/tellumbo_home.plist";
constexpr const char* kMenuMusic = "sounds/V708-08.mp3";
constexpr const char* kClick = "sounds/S232-03.mp3";
// The bar, the strip buttons and the arrows are all centred on this height.
constexpr float kBarY = 160.0f;

// Null without a hub. The constructor keeps the result, so every later use of adManager tests it
// first.
AdvertisementManager* hubAdManager() {
    const Game* hub = Game::getInstance();
    return hub ? hub->adManager.get() : nullptr;
}

Leaderboard* hubLeaderboard() {
    const Game* hub = Game::getInstance();
    return hub ? hub->leaderboard.get() : nullptr;
}

// Both ends are included; a `first` above `last` gives an empty list, which loopingSprite cannot
// take because it reads the first name.
std::vector<std::string> numberedRange(const char* prefix, int first, int last) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n)
        names.push_back(Util::numberedFrame(prefix, n));
    return names;
}

engine::RefPtr<engine::Animate> animateFrames(const std::vector<std::string>& names, float delay) {
    return engine::Animate::create(engine::Animation::createWithFrameNames(names, delay));
}

// A sprite on the first frame of `names`, cycling through all of them forever.
engine::RefPtr<engine::Sprite> loopingSprite(const std::vector<std::string>& names, float delay) {
    auto sprite = engine::Sprite::createWithSpriteFrameName(names.front());
    sprite->runAction(engine::RepeatForever::create(animateFrames(names, delay)));
    return sprite;
}

// Strictly inside: a point on the edge of a box belongs to neither neighbour.
bool strictlyInside(const engine::Vec2& centre, float halfWidth, float halfHeight,
                    const engine::Vec2& p) {
    return p.x > centre.x - halfWidth && p.x < centre.x + halfWidth &&
           p.y > centre.y - halfHeight && p.y < centre.y + halfHeight;
}

bool boxContains(const engine::Node& node, const engine::Vec2& p) {
    const engine::Size size = node.getContentSize();
    // Position counts as the centre, and the scaled size is halved to each side. The point must be
    // in the coordinates of the node's parent; the button menu sits at (0, 0), so touch locations
    // can be compared with strip positions directly.
    return strictlyInside(node.getPosition(), size.width * node.getScaleX() * 0.5f,
                          size.height * node.getScaleY() * 0.5f, p);
}

engine::Vec2 worldPosition(const engine::Node* node) {
    // A node not built yet gives a default point, and a node without a parent gives its own
    // position.
    if (node == nullptr)
        return {};
    const engine::Node* parent = node->getParent();
    return parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
}

void playClick() {
    AudioManager::playEff(kClick);
}

// The screens behind the start and help buttons show the banner only.
void leaveForBannerScreen(AdvertisementManager* ads) {
    if (ads == nullptr)
        return;
    // These reverse the switches that onEnter sets, which is why onEnter has to set them again on
    // every return to the title.
    ads->setCanShowWebViewIconAds(false);
    ads->setcanShowIconAds(false);
    ads->setCanShowHouseAds(false);
    ads->setcanShowDialogAds(false);
    ads->setCanShowBannerAds(true);
}

} // namespace

// Strip image names: the device language picks the plain or the "_en" frame.
struct TitleScene::Images {
    bool japanese = false;

    [[nodiscard]] std::string frame(const std::string& base) const {
        // The extension is added here, so callers pass the base with its "_off" or "_on" ending
        // and no ".png".
        return Util::localizedImage(base + ".png", japanese);
    }
};

// The twelve bar buttons before they are put in strip order; index = copy.
struct TitleScene::Buttons {
    std::array<engine::RefPtr<engine::MenuItemImage>, 2> leaderboard;
    std::array<engine::RefPtr<engine::MenuItemImage>, 2> help;
    std::array<engine::RefPtr<engine::MenuItemImage>, 2> share;
    std::array<engine::RefPtr<engine::MenuItemImage>, 2> moreApps;
    std::array<engine::RefPtr<engine::MenuItemImage>, 2> sound;
    std::array<engine::RefPtr<engine::MenuItemImage>, 2> mute;
};

engine::RefPtr<engine::Scene> TitleScene::createScene() {
    auto scene = engine::Scene::create();
    scene->addChild(engine::makeRef<TitleScene>());
    return scene;
}

TitleScene* TitleScene::getInstance() {
    return _instance;
}

TitleScene::TitleScene() {
    _instance = this;
    stripItems.clear();
    // The sheet has to be loaded before anything is built, as the start button, the bar buttons,
    // the characters and the logo look their frames up by name.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kSheet);
    adManager = hubAdManager();
    const bool soundOn = AudioManager::loadSoundSettings();
    const Images images{engine::Application::isJapanese()};

    buildBackground();
    const auto start = makeStartButton();
    const Buttons buttons = makeButtons(images);
    // Needs soundItems and muteItems, which makeButtons has just filled.
    showSoundItems(soundOn);

    auto menu = engine::Menu::create({start});
    menu->setPosition(0, 0);
    // All twelve buttons are drawn by this menu, although the strip takes only ten: the mute pair
    // has no slot of its own.
    for (const auto* group : {&buttons.help, &buttons.share, &buttons.moreApps,
                              &buttons.leaderboard, &buttons.sound, &buttons.mute}) {
        for (const auto& item : *group)
            menu->addItem(item);
    }
    addChild(menu, Util::LAYER_UI + 1);
    setTouchEnabled(true);
    setKeypadEnabled(true);
    scheduleUpdate();

    buildCharacters();
    buildLogo();
    layOutStrip(buttons);
    // Only after layOutStrip do the sound buttons have their final places for the mute buttons to
    // copy. The mute buttons are disabled for good, since a tap on that slot is answered by the
    // sound button in the strip, whichever of the two is visible.
    for (std::size_t copy = 0; copy < muteItems.size(); ++copy) {
        muteItems[copy]->setPosition(soundItems[copy]->getPosition());
        muteItems[copy]->setEnabled(false);
    }
    buildArrows();
}

TitleScene::~TitleScene() {
    deinit();
}

// May run ahead of the destructor, which calls it again: the second run finds the instance
// released and the strip empty.
void TitleScene::deinit() {
    // A newer title screen may already have registered; leave it alone.
    if (_instance == this)
        _instance = nullptr;
    stripItems.clear();
}

// --- building ---------------------------------------------------------------

void TitleScene::buildBackground() {
    const float cx = Util::POINT_CENTER.x;
    auto bg = engine::Sprite::create("1.home/bg_home.png");
    bg->setPosition(cx, bg->getContentSize().height * 0.5f);
    addChild(bg, Util::LAYER_BG);
    background = bg.get();

    auto bar = engine::Sprite::create("1.home/bg_btn.png");
    bar->setPosition(cx, kBarY);
    // Without artwork the bar has no width to stretch.
    if (const float width = bar->getContentSize().width; width > 0)
        bar->setScaleX(Util::POINT_SCREEN.x / width);
    addChild(bar, Util::LAYER_UI);
    buttonBar = bar.get();
}

engine::RefPtr<engine::MenuItemImage> TitleScene::makeStartButton() {
    const auto frames = numberedRange("btn_start_", 1, 5);
    // Normal and pressed run the same animation: pressing shows no change.
    auto item = engine::makeRef<engine::MenuItemImage>(
        loopingSprite(frames, 0.1f), loopingSprite(frames, 0.1f),
        [this](engine::MenuItem* sender) { startBtnCallback(sender); });
    item->setPosition(Util::POINT_CENTER.x, 500);
    startItem = item.get();
    return item;
}

TitleScene::Buttons TitleScene::makeButtons(const Images& images) {
    const float cx = Util::POINT_CENTER.x;
    // The item's callback copies `operation` and `this`, so it stays valid after `make` and its
    // by-reference captures are gone.
    const auto make = [&](const char* base, float x, int tag,
                          void (TitleScene::*operation)(engine::MenuItem*)) {
        auto item = engine::MenuItemImage::createWithSpriteFrameNames(
            images.frame(std::string(base) + "_off"), images.frame(std::string(base) + "_on"),
            [this, operation](engine::MenuItem* sender) { (this->*operation)(sender); });
        item->setPosition(x, kBarY);
        item->setTag(tag);
        return item;
    };

    // The x values below are provisional: layOutStrip replaces them for the strip's ten buttons
    // and the constructor for the mute pair. The height and the tag stay, and the tag is what a
    // tap is dispatched by.
    Buttons buttons;
    for (std::size_t copy = 0; copy < 2; ++copy) {
        buttons.help[copy] = make("btn_help", cx - 230, kTagHelp, &TitleScene::helpBtnCallback);
        buttons.share[copy] = make("btn_sns", cx - 75, kTagShare, &TitleScene::shareBtnCallback);
        buttons.moreApps[copy] =
            make("btn_moreapps", cx + 75, kTagMoreApps, &TitleScene::moreAppsBtnCallback);
        buttons.leaderboard[copy] =
            make("btn_ranking", cx + 230, kTagLeaderboard, &TitleScene::gameCenterBtnCallback);
    }
    // Sound and mute share a tag and a callback, because soundBtnCallback decides from the saved
    // setting and not from the button pressed.
    for (std::size_t copy = 0; copy < 2; ++copy) {
        buttons.sound[copy] = make("btn_sound", cx + 300, kTagSound, &TitleScene::soundBtnCallback);
        buttons.mute[copy] = make("btn_mute", cx + 300, kTagSound, &TitleScene::soundBtnCallback);
        soundItems[copy] = buttons.sound[copy].get();
        muteItems[copy] = buttons.mute[copy].get();
    }
    return buttons;
}

void TitleScene::buildCharacters() {
    const float cx = Util::POINT_CENTER.x;
    // Frame 11 of this character is not part of its loop.
    auto nosukeFrames = numberedRange("obj_nosuke_", 1, 9);
    nosukeFrames.push_back(Util::numberedFrame("obj_nosuke_", 10));
    nosukeFrames.push_back(Util::numberedFrame("obj_nosuke_", 12));
    auto nosuke = loopingSprite(nosukeFrames, 0.2f);
    nosuke->setPosition(cx + 210, 230);
    // One level below the bar and the logo, so the characters are drawn behind them.
    addChild(nosuke, Util::LAYER_UI - 1);

    auto rassie = loopingSprite(numberedRange("obj_rassie_", 1, 8), 0.2f);
    rassie->setPosition(cx, 230);
    addChild(rassie, Util::LAYER_UI - 1);
}

void TitleScene::buildLogo() {
    const float cx = Util::POINT_CENTER.x;
    // The logo hangs from the background's centre, so buildBackground must have run. A background
    // 960 high has its centre at 480, which puts the logo at 640 and the sparkle at 630.
    const float bgY = background->getPositionY();

    auto logoFrames = numberedRange("obj_logo_", 1, 9);
    // Five more copies of frame 1 after frame 9 make fourteen entries. The run therefore ends at
    // rest on the frame that the two-second wait goes on showing.
    logoFrames.insert(logoFrames.end(), 5, Util::numberedFrame("obj_logo_", 1));
    auto logo = engine::Sprite::createWithSpriteFrameName(logoFrames.front());
    logo->setPosition(cx, bgY + 160);
    addChild(logo, Util::LAYER_UI);
    logo->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::DelayTime::create(2.0f), animateFrames(logoFrames, 0.1f)})));

    auto sparkle = loopingSprite(numberedRange("obj_logo_spore_", 1, 8), 0.2f);
    sparkle->setPosition(cx, bgY + 150);
    addChild(sparkle, Util::LAYER_UI - 1);
}

void TitleScene::layOutStrip(const Buttons& buttons) {
    // The two copies of each button stand five slots apart, so any five neighbours in the strip
    // are five different buttons. Carrying an item from one end to the other keeps this true.
    stripItems = {buttons.leaderboard[1], buttons.help[0],     buttons.sound[0],
                  buttons.share[0],       buttons.moreApps[0], buttons.leaderboard[0],
                  buttons.help[1],        buttons.sound[1],    buttons.share[1],
                  buttons.moreApps[1]};
    const float cx = Util::POINT_CENTER.x;
    const int n = static_cast<int>(stripItems.size());
    for (int i = 0; i < n; ++i) {
        engine::MenuItemImage& item = *stripItems[i];
        const float w = item.getContentSize().width;
        // The strip is centred on the screen and reaches past both edges. With a width of 120, a
        // gap of 10 and a centre of 320, stripWidth is 1300 and the first centre is 320 - 650 + 60
        // = -270; the others follow every 130 up to 900. Each x uses the item's own width, so even
        // spacing relies on equal widths.
        const int stripWidth = static_cast<int>((w + kStripGap) * n);
        const float x = cx - static_cast<float>(stripWidth / 2) + (w + kStripGap) * i + w * 0.5f;
        item.setPosition(x, item.getPositionY());
        // A slot belongs to an index, not to a button: the slots stay put while the strip's order
        // changes, and the slide code brings each item to the slot of its current index.
        homePositions[i] = item.getPosition();
        // The layer does the hit testing; the menu must never fire these.
        item.setEnabled(false);
    }
}

void TitleScene::buildArrows() {
    auto left = engine::MenuItemImage::createWithSpriteFrameNames(
        "icon_left.png", "icon_left.png",
        [this](engine::MenuItem* sender) { btnCallback(sender); });
    left->setPosition(Util::POINT_SCREEN.x - 40, kBarY);
    auto right = engine::MenuItemImage::createWithSpriteFrameNames(
        "icon_right.png", "icon_right.png",
        [this](engine::MenuItem* sender) { btnCallback(sender); });
    right->setPosition(40, kBarY);
    // Kept so that btnCallback can tell the arrows apart by comparing the sender.
    leftArrow = left.get();
    rightArrow = right.get();

    auto menu = engine::Menu::create({left, right});
    menu->setPosition(0, 0);
    // Well above the button menu, so the strip passes behind the arrows.
    addChild(menu, Util::LAYER_UI + 20);
}

// --- screen life ------------------------------------------------------------

void TitleScene::onEnter() {
    engine::Layer::onEnter();
    // Set on every entry, because leaving for another screen has turned these around.
    if (adManager != nullptr) {
        adManager->setCanShowWebViewIconAds(true);
        adManager->setcanShowIconAds(true);
        adManager->setCanShowHouseAds(true);
        adManager->setcanShowDialogAds(true);
        adManager->setCanShowBannerAds(false);
        adManager->setWebViewIconsGravity(0);
    }
    // Whatever the previous screen left playing is stopped before the title's track starts.
    AudioManager::stopBGM();
    AudioManager::playBGM(kMenuMusic);
}

void TitleScene::update(float dt) {
    if (adManager != nullptr) {
        adManager->tick(dt, this);
        adManager->setCanShowBannerAds(false);
    }
    // An arrow's slide runs first, then the wrap-around of a drag, and the mute buttons follow
    // last; placed any earlier, they would trail the sound buttons by a frame.
    if (movingLeft)
        slideLeft(dt);
    else if (movingRight)
        slideRight(dt);
    if (dragging)
        wrapStrip();
    for (std::size_t copy = 0; copy < muteItems.size(); ++copy)
        muteItems[copy]->setPosition(soundItems[copy]->getPosition());
    if (adManager != nullptr)
        adManager->setcanShowIconAds(true);
}

// --- strip motion -----------------------------------------------------------

// An item still short of its slot travels on; one that went past snaps back,
// so every item ends exactly on its slot.
void TitleScene::slideLeft(float dt) {
    // An item may overshoot for one frame. With its slot at 90 and a step of 20, an item at 100
    // moves to 80, and the next call finds it below 90 and puts it on 90. Items already on their
    // slots are left alone.
    for (std::size_t i = 0; i < stripItems.size(); ++i) {
        engine::MenuItemImage& item = *stripItems[i];
        if (item.getPositionX() > homePositions[i].x)
            item.setPositionX(item.getPositionX() - kSlideSpeed * dt);
        else if (item.getPositionX() < homePositions[i].x)
            item.setPosition(homePositions[i]);
    }
    // Stays true until a call ends with every item on its slot, which takes in the frame that
    // snaps the last one back.
    movingLeft = anyOffHome();
}

void TitleScene::slideRight(float dt) {
    // The mirror of slideLeft. Each item is compared with its own slot only, so the backward order
    // does not affect the result.
    for (std::size_t i = stripItems.size(); i-- > 0;) {
        engine::MenuItemImage& item = *stripItems[i];
        if (item.getPositionX() < homePositions[i].x)
            item.setPositionX(item.getPositionX() + kSlideSpeed * dt);
        else if (item.getPositionX() > homePositions[i].x)
            item.setPosition(homePositions[i]);
    }
    movingRight = anyOffHome();
}

bool TitleScene::anyOffHome() const {
    for (std::size_t i = 0; i < stripItems.size(); ++i) {
        // The test can rely on equality because the snap copies the slot itself instead of adding
        // up steps.
        if (!(stripItems[i]->getPosition() == homePositions[i]))
            return true;
    }
    return false;
}

// Keeps a dragged strip endless: the first item found past either end is
// carried over to the other end, one per frame.
void TitleScene::wrapStrip() {
    // The search only settles the direction and the pitch; what moves is the front or the back
    // entry, which is the outermost one as the strip is kept in order from left to right.
    enum class Wrap { None, FrontToBack, BackToFront };
    Wrap wrap = Wrap::None;
    float pitch = 0;
    for (const auto& item : stripItems) {
        const float w = item->getContentSize().width;
        // An item has to be more than one full pitch beyond the end slot. With the first slot at
        // -270 and a pitch of 130 the limit is -400: a front item at -405 is carried over, and
        // with the last item at 765 it lands at 895.
        if (item->getPositionX() < homePositions.front().x - w - kStripGap)
            wrap = Wrap::FrontToBack;
        else if (item->getPositionX() > homePositions.back().x + w + kStripGap)
            wrap = Wrap::BackToFront;
        if (wrap != Wrap::None) {
            pitch = w + kStripGap;
            break;
        }
    }

    if (wrap == Wrap::FrontToBack) {
        // A copy of the pointer, since a reference into the vector would not survive the erase.
        auto front = stripItems.front();
        stripItems.erase(stripItems.begin());
        stripItems.push_back(front);
        // After the push the second to last entry is the old end. Placing the item by that
        // neighbour, not by a slot, keeps the spacing even in mid-drag.
        const float x = stripItems[stripItems.size() - 2]->getPositionX() + pitch;
        front->setPosition(x, front->getPositionY());
    } else if (wrap == Wrap::BackToFront) {
        auto back = stripItems.back();
        stripItems.pop_back();
        stripItems.insert(stripItems.begin(), back);
        // Entry 1 is the old front, now to the right of the carried item.
        const float x = stripItems[1]->getPositionX() - pitch;
        back->setPosition(x, back->getPositionY());
    }
}

// Turns the strip by one place. The end item jumps straight to the slot at the other end, and
// every other item now has an index one away from before, so its slot lies one pitch off and
// update slides it there. Direction 1 moves the strip right and 2 moves it left; any other value
// only stops a running slide.
void TitleScene::switchBtnPage(int direction) {
    // Both are cleared first so that at most one is ever set.
    movingLeft = false;
    movingRight = false;
    if (direction == 1) {
        auto last = stripItems.back();
        stripItems.pop_back();
        stripItems.insert(stripItems.begin(), last);
        last->setPosition(homePositions.front());
        movingRight = true;
    } else if (direction == 2) {
        auto first = stripItems.front();
        stripItems.erase(stripItems.begin());
        stripItems.push_back(first);
        first->setPosition(homePositions.back());
        movingLeft = true;
    }
}

// --- touches ----------------------------------------------------------------

bool TitleScene::isOnBar(const engine::Vec2& point) const {
    // buildBackground stretches the bar in x only, so its height needs no scale. A bar of zero
    // width contains no point, and then no drag can start.
    const engine::Size size = buttonBar->getContentSize();
    return strictlyInside(buttonBar->getPosition(), size.width * buttonBar->getScaleX() * 0.5f,
                          size.height * 0.5f, point);
}

void TitleScene::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    for (const engine::Touch* touch : touches) {
        const engine::Vec2 location = touch->getLocation();
        // One start point and one last point serve all fingers, so the latest finger to land sets
        // both.
        touchStart = location;
        lastTouch = location;
        if (isOnBar(location))
            touchOnBar = true;
    }
}

void TitleScene::onTouchesMoved(const std::vector<engine::Touch*>& touches) {
    if (!touchOnBar)
        return;
    for (const engine::Touch* touch : touches) {
        const engine::Vec2 location = touch->getLocation();
        // Positive when the finger goes left: from 300 to 280 gives 20, and an item at 400 moves
        // to 380.
        const float dx = lastTouch.x - location.x;
        for (const auto& item : stripItems)
            item->setPosition(item->getPositionX() - dx, item->getPositionY());
        lastTouch = location;
        // Measured from where the touch began, so a slow drag of many small moves counts too. The
        // strip follows the finger even below the threshold, but lifting then still counts as a
        // tap. Once set, the flag holds until the touch ends.
        if (std::fabs(touchStart.x - lastTouch.x) > kDragThreshold)
            dragging = true;
    }
}

void TitleScene::onTouchesEnded(const std::vector<engine::Touch*>& touches) {
    touchOnBar = false;
    if (!dragging) {
        // A tap is judged by where the finger lifts, with no need for it to have landed on the
        // bar. Only the first touch that hits a button acts, so one event cannot set off two.
        for (const engine::Touch* touch : touches) {
            if (engine::MenuItemImage* item = stripItemAt(touch->getLocation())) {
                dispatchStripTag(item->getTag(), item);
                break;
            }
        }
    }
    // The strip stays where it was let go; the next arrow press slides it back onto its slots.
    dragging = false;
}

engine::MenuItemImage* TitleScene::stripItemAt(const engine::Vec2& point) const {
    // Visibility is not looked at, so the sound button is found even while the mute picture covers
    // for it. A point in the gap between two buttons finds nothing.
    for (const auto& item : stripItems) {
        if (boxContains(*item, point))
            return item.get();
    }
    return nullptr;
}

// Stands in for the menu, whose strip items are disabled. The handlers below ignore the item they
// are given, and an unknown tag does nothing.
void TitleScene::dispatchStripTag(int tag, engine::MenuItem* item) {
    switch (tag) {
    case kTagLeaderboard:
        gameCenterBtnCallback(item);
        break;
    case kTagHelp:
        helpBtnCallback(item);
        break;
    case kTagSound:
        soundBtnCallback(item);
        break;
    case kTagShare:
        shareBtnCallback(item);
        break;
    case kTagMoreApps:
        moreAppsBtnCallback(item);
        break;
    default:
        break;
    }
}

void TitleScene::onKeyBackClicked() {
    auto* host = CommonFunction::getInstance();
    // An open web view takes the key for itself; the dialog is offered only when none is showing.
    if (host->isWebViewVisible())
        host->hideWebView();
    else
        host->showAidSDKDialog();
}

// --- buttons ----------------------------------------------------------------

void TitleScene::btnCallback(engine::MenuItem* item) {
    // A press during a rotation is dropped, not queued.
    if (movingLeft || movingRight)
        return;
    // Comes after the check above, so a dropped press makes no sound either.
    playClick();
    if (item == leftArrow) {
        switchBtnPage(1);
        engine::Log::print("left btn clicked");
    } else if (item == rightArrow) {
        switchBtnPage(2);
        engine::Log::print("right btn clicked");
    }
}

void TitleScene::startBtnCallback(engine::MenuItem*) {
    playClick();
    // The ad switches are set before the navigator is asked for the next screen, and nothing of
    // this layer is used after that request.
    leaveForBannerScreen(adManager);
    ScreenNavigator::show(ScreenNavigator::Screen::StageMap);
}

void TitleScene::helpBtnCallback(engine::MenuItem*) {
    playClick();
    leaveForBannerScreen(adManager);
    ScreenNavigator::show(ScreenNavigator::Screen::Help);
}

void TitleScene::gameCenterBtnCallback(engine::MenuItem*) {
    playClick();
    Leaderboard* leaderboard = hubLeaderboard();
    // The click has already sounded; without a leaderboard service nothing more happens.
    if (leaderboard == nullptr)
        return;
    // When signed out, this press only starts the sign-in; nothing here opens the leaderboard
    // afterwards.
    if (leaderboard->hasSignedInGooglePlayServices())
        leaderboard->showLeaderboard(
            AppSettings::instance().get(AppSettings::kLeaderboardId).c_str());
    else
        leaderboard->signInGooglePlayServices();
}

void TitleScene::shareBtnCallback(engine::MenuItem*) {
    playClick();
    // The localised text must hold the address without its scheme, which is added here. `link` is
    // a local so that its characters stay valid through the call below.
    const std::string link = std::string("http://") + localizedString("SHARE_URL_AND");
    auto* host = CommonFunction::getInstance();
    host->setGameShareInfo(localizedString("APP_NAME"), localizedString("SHARE_DESC"), link.c_str(),
                           "Icon@2x.png");
    host->showGameShare();
}

void TitleScene::moreAppsBtnCallback(engine::MenuItem*) {
    playClick();
    const std::string link = std::string("http://") + localizedString("MOREAPP_URL_AND");
    CommonFunction::getInstance()->OpenURL(link.c_str(), true);
}

void TitleScene::soundBtnCallback(engine::MenuItem*) {
    // The saved setting decides which way to switch. Turning sound off makes no click; turning it
    // on does.
    if (AudioManager::loadSoundSettings()) {
        showSoundItems(false);
        engine::AudioEngine::getInstance()->stopAllEffects();
        AudioManager::stopBGM();
        AudioManager::saveSoundSettings(false);
    } else {
        // Saved first, so the setting already reads as on when the music and the click are
        // started.
        AudioManager::saveSoundSettings(true);
        AudioManager::playBGM(kMenuMusic);
        playClick();
        showSoundItems(true);
    }
    // Runs after either branch, so each press of the button leads here.
    CommonFunction::getInstance()->showAppExTrade(
        AppSettings::instance().getInt(AppSettings::kAppExTradeShowParam));
}

void TitleScene::showSoundItems(bool on) {
    // Exactly one button of each pair is shown. This changes only what is drawn: the slot goes on
    // answering taps through the sound button.
    for (std::size_t copy = 0; copy < soundItems.size(); ++copy) {
        soundItems[copy]->setVisible(on);
        muteItems[copy]->setVisible(!on);
    }
}

// --- positions for scripts ---------------------------------------------------

engine::Vec2 TitleScene::getStartButtonPosition() const {
    return worldPosition(startItem);
}
engine::Vec2 TitleScene::getLeftArrowPosition() const {
    return worldPosition(leftArrow);
}
engine::Vec2 TitleScene::getRightArrowPosition() const {
    return worldPosition(rightArrow);
}

std::optional<engine::Vec2> TitleScene::getStripButtonPosition(int tag) const {
    // Of a button's two copies, the first in strip order whose centre lies strictly between the
    // screen's side edges is returned. With copies at -270 and 380 on a screen 640 wide, the first
    // is skipped and 380 is given. The result is empty when neither copy is on screen or no item
    // has the tag.
    for (const auto& item : stripItems) {
        if (item->getTag() != tag)
            continue;
        const engine::Vec2 p = worldPosition(item.get());
        if (p.x > 0 && p.x < Util::POINT_SCREEN.x)
            return p;
    }
    return std::nullopt;
}
