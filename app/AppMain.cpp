/*
 * Carries the application from launch through background and foreground. Launch sets the search
 * path and the design resolution, initialises the hub and registers the screens, and then runs the
 * first scene. That scene comes from a factory kept in file-level state, so setStartScene has to
 * run before the launch it is meant for. Going to the background records in the hub whether a play
 * was on screen, and coming back reads that flag to choose between the play and the menu music.
 */
#include "app/AppMain.hpp"

#include <utility>

#include "app/HelpScene.hpp"
#include "app/SplashScene.hpp"
#include "app/TitleScene.hpp"
#include "engine/AudioEngine.hpp"
#include "engine/Director.hpp"
#include "engine/FileUtils.hpp"
#include "engine/Log.hpp"
#include "engine/View.hpp"
#include "online/ApplicationLogin.hpp"
#include "online/CommonFunction.hpp"
#include "play/GameScene.hpp"
#include "progress/StageMapScene.hpp"
#include "screen/AudioManager.hpp"
#include "screen/Game.hpp"
#include "screen/ScreenNavigator.hpp"

AppMain* AppMain::_instance = nullptr;

namespace {

constexpr float kDesignWidth = 640.0f;
constexpr float kDesignHeight = 960.0f;
constexpr float kResourceWidth = 640.0f;
// Frames at least this tall for their width keep the full design width.
constexpr float kFixedWidthAspect = 1.5f;
// TitleScene starts this same track when it is entered.
constexpr const char* kMenuMusic = "sounds/V708-08.mp3";

AppMain::SceneFactory s_startScene;

engine::RefPtr<engine::Scene> firstScene() {
    // Emptied before it is called, so the factory serves one launch even when it gives no scene.
    const AppMain::SceneFactory factory = std::exchange(s_startScene, nullptr);
    if (factory) {
        if (auto scene = factory())
            return scene;
    }
    return SplashScene::createScene();
}

} // namespace

AppMain::AppMain() {
    _instance = this;
    // _instance is set first, so getInstance() already answers while the hub is being constructed.
    game = std::make_unique<Game>();
}

AppMain::~AppMain() {
    // The hub goes while _instance is still set, so its teardown can still reach the application
    // object. The check below spares the factories of a newer AppMain that has taken over
    // _instance.
    game.reset();
    if (_instance == this) {
        _instance = nullptr;
        ScreenNavigator::clearFactories();
    }
    s_startScene = nullptr; // a factory never launched must not reach the next application
}

AppMain* AppMain::getInstance() {
    return _instance;
}

void AppMain::setStartScene(SceneFactory factory) {
    s_startScene = std::move(factory);
}

void AppMain::registerScreens() {
    using Screen = ScreenNavigator::Screen;
    ScreenNavigator::setFactory(Screen::Title, TitleScene::createScene);
    ScreenNavigator::setFactory(Screen::Help, HelpScene::createScene);
    ScreenNavigator::setFactory(Screen::StageMap, StageMapScene::createScene);
    ScreenNavigator::setFactory(Screen::Game, GameScene::createScene);
}

bool AppMain::applicationDidFinishLaunching() {
    auto* director = engine::Director::getInstance();
    engine::View* view = director->getView();
    const engine::Size frame = view->getFrameSize();

    engine::FileUtils::getInstance()->setSearchPaths({"hd"});
    view->setContentScaleFactor(kResourceWidth / kDesignWidth);

    // A 1080x1920 frame gives 1.78 and a 640x960 one exactly 1.5, both FixedWidth; 768x1024 gives
    // 1.33 and takes FixedHeight.
    const float aspect = frame.height / frame.width;
    const auto policy = aspect >= kFixedWidthAspect ? engine::ResolutionPolicy::FixedWidth
                                                    : engine::ResolutionPolicy::FixedHeight;
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, policy);

    director->setDisplayStats(false);
    director->setAnimationInterval(1.0 / 60);

    // Hub and factories come before the first scene: the title and help screens read the hub while
    // they are built, and the splash asks the navigator for the title.
    game->init();
    registerScreens();
    director->runWithScene(firstScene());
    return true;
}

void AppMain::applicationDidEnterBackground() {
    engine::Director::getInstance()->pause();
    if (AudioManager::loadSoundSettings()) {
        auto* audio = engine::AudioEngine::getInstance();
        audio->pauseAllEffects();
        audio->pauseBackgroundMusic();
    }
    CommonFunction::getInstance()->stopAidSDKLoading();

    // A live GameScene is not enough: with a title or stage map instance beside it, the flag
    // becomes 0.
    const bool playOnScreen = GameScene::getInstance() != nullptr &&
                              TitleScene::getInstance() == nullptr &&
                              StageMapScene::getInstance() == nullptr;
    if (game)
        game->myDidEnterBackground = playOnScreen ? 1 : 0;
}

namespace {

// A play was on screen when the application left: a running play is paused
// (its music stays stopped until the pause menu restarts it); one already
// suspended gets its paused sound back.
void returnToPlay(GameScene& play) {
    auto* audio = engine::AudioEngine::getInstance();
    if (play.isSuspended()) {
        if (AudioManager::loadSoundSettings()) {
            audio->resumeAllEffects();
            audio->resumeBackgroundMusic();
        }
        return;
    }
    if (AudioManager::loadSoundSettings()) {
        audio->stopAllEffects();
        audio->stopBackgroundMusic(false);
    }
    // A play whose clear or time-up has begun gets no pause, though its sound was stopped above.
    if (!play.isClearStarted() && !play.isTimeUpStarted())
        play.runPause();
}

} // namespace

void AppMain::applicationWillEnterForeground() {
    engine::Director::getInstance()->resume();
    // Without a hub the flag counts as 0, which leads to the menu branch.
    const int myDidEnterBackground = game ? game->myDidEnterBackground : 0;
    engine::Log::print("myDidEnterBackground:%d", myDidEnterBackground);

    if (myDidEnterBackground == 1) {
        // The game scene clears the flag when it goes, so it is normally there.
        if (GameScene* play = GameScene::getInstance())
            returnToPlay(*play);
    } else if (TitleScene::getInstance() != nullptr || StageMapScene::getInstance() != nullptr) {
        AudioManager::playBGM(kMenuMusic);
    }

    if (game && game->login)
        game->login->login();
    CommonFunction::getInstance()->startAidSDKLoading();
}
