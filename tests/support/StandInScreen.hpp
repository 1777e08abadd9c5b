#pragma once

#include <string>
#include <utility>

#include "engine/RefPtr.hpp"
#include "engine/Scene.hpp"
#include "screen/ScreenNavigator.hpp"

// A screen from a layer above the one under test: an empty scene that
// answers the real screen's name, so that a test of a lower layer sees where
// the navigator went without linking the screen itself.
class StandInScreen : public engine::Scene {
public:
    explicit StandInScreen(std::string name) : m_name(std::move(name)) {}

    [[nodiscard]] std::string getScreenName() const override { return m_name; }

    static ScreenNavigator::Factory factory(std::string name) {
        return [name = std::move(name)]() -> engine::RefPtr<engine::Scene> {
            return engine::makeRef<StandInScreen>(name);
        };
    }

private:
    std::string m_name;
};
