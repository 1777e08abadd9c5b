/*
 * Keeps one scene builder per screen in a process-wide table indexed by the enum's value, and
 * turns a request for a screen into a scene change. A request finds the slot, runs the builder and
 * hands its scene to the director, so a builder must be registered before its screen is asked for.
 */
#include "screen/ScreenNavigator.hpp"

#include <array>
#include <utility>

#include "engine/Director.hpp"
#include "engine/Log.hpp"
#include "engine/TransitionFade.hpp"

namespace {

// Must cover every Screen value: slot() gives the enum's number as an index, and nothing checks it
// against the table's size.
constexpr std::size_t kScreens = 4;

std::array<ScreenNavigator::Factory, kScreens>& factories() {
    static std::array<ScreenNavigator::Factory, kScreens> registered;
    return registered;
}

std::size_t slot(ScreenNavigator::Screen screen) {
    return static_cast<std::size_t>(screen);
}

const char* nameOf(ScreenNavigator::Screen screen) {
    switch (screen) {
    case ScreenNavigator::Screen::Title:
        return "title";
    case ScreenNavigator::Screen::Help:
        return "help";
    case ScreenNavigator::Screen::StageMap:
        return "stage map";
    case ScreenNavigator::Screen::Game:
        return "game";
    }
    return "?";
}

} // namespace

void ScreenNavigator::setFactory(Screen screen, Factory factory) {
    factories()[slot(screen)] = std::move(factory);
}

void ScreenNavigator::clearFactories() {
    factories().fill(nullptr);
}

bool ScreenNavigator::show(Screen screen) {
    const Factory& factory = factories()[slot(screen)];
    if (!factory) {
        engine::Log::print("no %s screen to show; staying on this one", nameOf(screen));
        return false;
    }
    // Built before the director is touched, so that a null scene leaves the running one in place.
    engine::RefPtr<engine::Scene> scene = factory();
    if (!scene)
        return false;
    engine::Director::getInstance()->replaceScene(
        engine::TransitionFade::create(kFadeSeconds, scene));
    return true;
}
