#pragma once

#include <string>
#include <vector>

#include "engine/ProtocolAds.hpp"

namespace engine {

// The desktop's ads plug-in: shows nothing itself, records its configuration
// and whether an ad is up (with what parameters and position) so the window
// backend can draw a stand-in banner and tests can look.
class StandInAds : public ProtocolAds {
public:
    using ProtocolAds::ProtocolAds;

    void configDeveloperInfo(const TAdsInfo& info) override;
    void showAds(const TAdsInfo& info, int position) override;
    void hideAds(const TAdsInfo& info) override;
    void spendPoints(int points) override;

    [[nodiscard]] const TAdsInfo& getDeveloperInfo() const { return m_config; }
    [[nodiscard]] bool isShowing() const { return m_showing; }
    [[nodiscard]] const TAdsInfo& getShownInfo() const { return m_shown; }
    [[nodiscard]] int getPosition() const { return m_position; }
    [[nodiscard]] int getPointsSpent() const { return m_points; }

private:
    TAdsInfo m_config;
    TAdsInfo m_shown;
    bool m_showing = false;
    int m_position = -1;
    int m_points = 0;
};

} // namespace engine
