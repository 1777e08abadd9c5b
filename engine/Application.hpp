#pragma once

#include <string>

namespace engine {

// The game's application object: the engine calls it when launching has
// finished and around the background. One per process.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Called once by run(); answers whether launching succeeded.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // Starts the application: calls applicationDidFinishLaunching. The
    // platform (runner, Android renderer) drives the frames afterwards.
    int run();

    static Application* getInstance();

    // The device language as a two-letter code ("ja", "en", …).
    [[nodiscard]] static std::string getCurrentLanguage();
    [[nodiscard]] static bool isJapanese() { return getCurrentLanguage() == "ja"; }
    // Set by the platform; default from the environment (LANG / LC_ALL).
    static void setCurrentLanguage(const std::string& code);

    // The application's name: the folder of its default writable directory
    // and the name of its files there. Whoever launches the game sets it,
    // before the first path is computed. Until then it is kUnnamed, with one
    // log line the first time it is asked for, so that a forgotten name
    // shows itself instead of mixing its files with another program's. An
    // empty name goes back to unset.
    static constexpr const char* kUnnamed = "unnamed-application";
    static void setName(const std::string& name);
    [[nodiscard]] static const std::string& getName();
};

} // namespace engine
