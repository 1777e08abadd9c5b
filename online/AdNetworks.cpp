/*
 * Hands the plug-in manager one factory per listed name; each builds a StandInAds that carries the
 * name it was asked for, typed as the base protocol.
 */
#include "online/AdNetworks.hpp"

#include <memory>
#include <string>

#include "engine/PluginManager.hpp"
#include "engine/StandInAds.hpp"

void AdNetworks::registerStandIns() {
    auto* plugins = engine::PluginManager::getInstance();
    for (const char* name : kPluginNames) {
        plugins->registerFactory(name, [](const std::string& pluginName) {
            return std::unique_ptr<engine::PluginProtocol>(
                std::make_unique<engine::StandInAds>(pluginName));
        });
    }
}
