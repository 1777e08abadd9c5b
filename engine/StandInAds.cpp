/*
 * Each override passes its call to ProtocolAds first and then records it in members; hiding clears
 * only the showing flag, so the last shown info and position stay readable, while points add up.
 */
#include "engine/StandInAds.hpp"

namespace engine {

void StandInAds::configDeveloperInfo(const TAdsInfo& info) {
    ProtocolAds::configDeveloperInfo(info);
    m_config = info;
}

void StandInAds::showAds(const TAdsInfo& info, int position) {
    ProtocolAds::showAds(info, position);
    m_shown = info;
    m_position = position;
    m_showing = true;
}

void StandInAds::hideAds(const TAdsInfo& info) {
    ProtocolAds::hideAds(info);
    m_showing = false;
}

void StandInAds::spendPoints(int points) {
    ProtocolAds::spendPoints(points);
    m_points += points;
}

} // namespace engine
