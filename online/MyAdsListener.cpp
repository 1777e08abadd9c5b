/*
 * Turns plug-in callbacks into log lines, then spends reported points through the same plug-in.
 */
#include "online/MyAdsListener.hpp"

#include "engine/Log.hpp"
#include "engine/ProtocolAds.hpp"

void MyAdsListener::onAdsResult(int code, const char* message) {
    // Null is replaced because %s needs a valid string.
    engine::Log::print("OnAdsResult, code : %d, msg : %s", code, message != nullptr ? message : "");
}

void MyAdsListener::onPlayerGetPoints(engine::ProtocolAds* plugin, int points) {
    engine::Log::print("Player get points : %d", points);
    if (plugin != nullptr) {
        plugin->spendPoints(points);
    }
}
