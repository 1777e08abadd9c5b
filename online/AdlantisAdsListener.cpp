/*
 * Writes ad results to the log, with empty text in place of a null message, which "%s" cannot
 * take.
 */
#include "online/AdlantisAdsListener.hpp"

#include "engine/Log.hpp"

void AdlantisAdsListener::onAdsResult(int code, const char* message) {
    engine::Log::print("OnAdsResult, code : %d, msg : %s", code, message != nullptr ? message : "");
}

void AdlantisAdsListener::onPlayerGetPoints(engine::ProtocolAds* /*plugin*/, int /*points*/) {}
