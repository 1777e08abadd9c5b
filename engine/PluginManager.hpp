#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/PluginProtocol.hpp"

namespace engine {

// Loads plug-ins by name; each name is loaded once and the manager owns it for
// the life of the process. On the desktop the banner and interstitial names
// ("AdsAdmob", "AdsNend", "AdsImobile", "AdsWingit", "AdsAmoad", "AdsAdstir",
// "AdsAdlantisInterstitial") are built-in stand-ins (StandInAds) that record
// what they are asked; an unknown name loads nothing (null, logged).
class PluginManager {
public:
    using Factory = std::function<std::unique_ptr<PluginProtocol>(const std::string& name)>;

    static PluginManager* getInstance();
    static void destroyInstance();

    PluginProtocol* loadPlugin(const std::string& name);
    void unloadPlugin(const std::string& name);
    // Adds or replaces the factory for a name (tests, other platforms).
    void registerFactory(const std::string& name, Factory factory);
    // Asked for every banner slot in every frame: found without making a text.
    [[nodiscard]] PluginProtocol* getLoadedPlugin(std::string_view name) const;

private:
    PluginManager();
    std::map<std::string, Factory> m_factories;
    std::map<std::string, std::unique_ptr<PluginProtocol>, std::less<>> m_loaded;
};

} // namespace engine
