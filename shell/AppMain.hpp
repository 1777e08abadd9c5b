#pragma once

#include <memory>

#include "engine/Application.hpp"

class Game;

// The application object: launch, background and foreground. One per process.
class AppMain : public engine::Application {
public:
    AppMain();
    ~AppMain() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    static AppMain* getInstance();

    std::unique_ptr<Game> game;
    // 1 when the application last went to the background while a play was on
    // screen; consumed by the pause menu, cleared by the game scene's teardown.
    int myDidEnterBackground = 0;

private:
    static AppMain* _instance;
};
