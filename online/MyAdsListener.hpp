#pragma once

#include "engine/AdsListener.hpp"

// Result listener installed on every configured banner plug-in: logs what the
// plug-ins report and spends the points a player earns.
class MyAdsListener : public engine::AdsListener {
public:
    void onAdsResult(int code, const char* message) override;
    void onPlayerGetPoints(engine::ProtocolAds* plugin, int points) override;
};
