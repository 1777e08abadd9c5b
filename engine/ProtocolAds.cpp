/*
 * Gives an ads plug-in its base behaviour: configuring, showing and hiding only emit a trace
 * event, and spending points only writes a log line. The listener is not called from here. A
 * subclass that overrides one of these loses its record unless it calls the base method too.
 */
#include "engine/ProtocolAds.hpp"

#include "engine/Log.hpp"
#include "engine/Trace.hpp"

namespace engine {

namespace {

nlohmann::ordered_json paramsOf(const TAdsInfo& info) {
    // Made an object explicitly, so that empty info is traced as {} and not as null.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    for (const auto& [key, value] : info) {
        params[key] = value;
    }
    return params;
}

} // namespace

void ProtocolAds::configDeveloperInfo(const TAdsInfo& info) {
    // Tested first, so the map is not copied into JSON when tracing is off.
    if (Trace::isEnabled()) {
        Trace::emit("ads",
                    {{"op", "config"}, {"plugin", getPluginName()}, {"params", paramsOf(info)}});
    }
}

void ProtocolAds::showAds(const TAdsInfo& info, int position) {
    if (Trace::isEnabled()) {
        Trace::emit("ads", {{"op", "show"},
                            {"plugin", getPluginName()},
                            {"params", paramsOf(info)},
                            {"position", position}});
    }
}

void ProtocolAds::hideAds(const TAdsInfo& info) {
    if (Trace::isEnabled()) {
        Trace::emit("ads",
                    {{"op", "hide"}, {"plugin", getPluginName()}, {"params", paramsOf(info)}});
    }
}

void ProtocolAds::spendPoints(int points) {
    Log::print("%s: spend %d points", getPluginName().c_str(), points);
}

} // namespace engine
