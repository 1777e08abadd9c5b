#pragma once

#include <map>
#include <string>

#include "engine/PluginProtocol.hpp"

namespace engine {

class AdsListener;

using TAdsInfo = std::map<std::string, std::string>;

// An ads plug-in: configured with a text map, shows or hides an ad with a
// text map at a position code, reports to a listener, spends points.
// Every call is an `ads` trace event (op config/show/hide, plugin, params).
class ProtocolAds : public PluginProtocol {
public:
    // Position codes.
    enum AdsPos {
        kPosCenter = 0,
        kPosTop,
        kPosTopLeft,
        kPosTopRight,
        kPosBottom, // 4: bottom centre
        kPosBottomLeft,
        kPosBottomRight,
    };

    using PluginProtocol::PluginProtocol;

    virtual void configDeveloperInfo(const TAdsInfo& info);
    virtual void showAds(const TAdsInfo& info, int position);
    virtual void hideAds(const TAdsInfo& info);
    virtual void spendPoints(int points);
    void setAdsListener(AdsListener* listener) { m_listener = listener; }
    [[nodiscard]] AdsListener* getAdsListener() const { return m_listener; }

private:
    AdsListener* m_listener = nullptr;
};

} // namespace engine
