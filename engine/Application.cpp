/*
 * Keeps the process-wide application state: the current instance, the language and the name. The
 * constructor registers the object and run launches it, turning failure into an exit code. The
 * language comes from an explicit setting first and from the environment otherwise.
 */
#include "engine/Application.hpp"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <optional>

#include "engine/Log.hpp"

namespace engine {

namespace {
Application* g_instance = nullptr;
std::optional<std::string> g_language;
std::string g_name;
// Host calls ask for the name on threads of their own.
std::atomic<bool> g_unnamedLogged{false};

// "ja_JP.UTF-8" → "ja"; nothing for "C", "POSIX" or an empty value.
std::optional<std::string> twoLetters(const std::string& value) {
    // "C" fails the length test; "POSIX" is named because its first letters would pass as "po".
    if (value.size() < 2 || value == "POSIX")
        return std::nullopt;
    // std::isalpha is undefined for negative values, which a plain char can hold.
    const auto a = static_cast<unsigned char>(value[0]);
    const auto b = static_cast<unsigned char>(value[1]);
    if (!std::isalpha(a) || !std::isalpha(b))
        return std::nullopt;
    return std::string{static_cast<char>(std::tolower(a)), static_cast<char>(std::tolower(b))};
}

// The first variable that yields a code wins: LC_ALL "C" with LANG "ja_JP.UTF-8" gives "ja".
std::string languageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LANG", "LANGUAGE"}) {
        const char* value = std::getenv(name);
        if (!value)
            continue;
        if (auto code = twoLetters(value))
            return *code;
    }
    return "en";
}
} // namespace

Application::Application() {
    g_instance = this;
}

Application::~Application() {
    // A newer application may have registered since; its pointer stays.
    if (g_instance == this)
        g_instance = nullptr;
}

int Application::run() {
    try {
        return applicationDidFinishLaunching() ? 0 : 1;
    } catch (const std::exception& e) {
        // An exception at launch ends as exit code 1, the same as a false answer.
        Log::print("launch failed: %s", e.what());
        return 1;
    }
}

Application* Application::getInstance() {
    return g_instance;
}

std::string Application::getCurrentLanguage() {
    return g_language ? *g_language : languageFromEnvironment();
}

void Application::setCurrentLanguage(const std::string& code) {
    // An empty or unusable code goes back to the environment's language.
    g_language = twoLetters(code);
}

void Application::setName(const std::string& name) {
    g_name = name;
    // Allows the log line again if the name is later emptied.
    g_unnamedLogged = false;
}

const std::string& Application::getName() {
    static const std::string unnamed = kUnnamed;
    if (!g_name.empty())
        return g_name;
    // exchange lets just one of several concurrent callers log.
    if (!g_unnamedLogged.exchange(true))
        Log::print("no application name was set: its files are named '%s'", kUnnamed);
    return unnamed;
}

} // namespace engine
