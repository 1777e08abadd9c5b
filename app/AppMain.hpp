#pragma once

#include <functional>
#include <memory>

#include "engine/Application.hpp"
#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"

class Game;

// The application object: launch, background and foreground. One per process;
// it owns the service hub for its whole life and, at launch, tells the screen
// navigator how each screen is built.
class AppMain : public engine::Application {
public:
    using SceneFactory = std::function<engine::RefPtr<engine::Scene>()>;

    AppMain();
    ~AppMain() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    static AppMain* getInstance();

    // The runner's --start: the next launch runs this scene instead of the
    // splash. Used by one launch only; an empty factory (or one that gives no
    // scene) keeps the splash.
    static void setStartScene(SceneFactory factory);

    // The screens the navigator builds: title, help, stage map and game.
    static void registerScreens();

    // Its myDidEnterBackground is 1 when the application last went to the
    // background while a play was on screen.
    std::unique_ptr<Game> game;

private:
    static AppMain* _instance;
};
