#pragma once

#include "engine/AdsListener.hpp"

// Result listener of the full-screen ad plug-in: logs its results only.
class AdlantisAdsListener : public engine::AdsListener {
public:
    void onAdsResult(int code, const char* message) override;
    // The full-screen plug-in grants no points; nothing to do.
    void onPlayerGetPoints(engine::ProtocolAds* plugin, int points) override;
};
