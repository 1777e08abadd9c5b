#pragma once

#include <string>

namespace engine {

class ProtocolAds;

// Receives what an ads plug-in reports.
class AdsListener {
public:
    virtual ~AdsListener() = default;
    virtual void onAdsResult(int code, const char* message) = 0;
    virtual void onPlayerGetPoints(ProtocolAds* plugin, int points) = 0;
};

} // namespace engine
