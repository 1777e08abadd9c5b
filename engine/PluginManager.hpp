#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/PluginProtocol.hpp"

namespace engine {

// Loads plug-ins by name; each name is loaded once and the manager owns it for
// the life of the process (or until destroyInstance). A name loads what the
// factory registered under it makes: the platform registers the plug-ins it
// has (where there are none of a kind, a stand-in such as StandInAds, which
// records what it is asked). A name without a factory loads nothing (null,
// logged).
class PluginManager {
public:
    using Factory = std::function<std::unique_ptr<PluginProtocol>(const std::string& name)>;

    static PluginManager* getInstance();
    static void destroyInstance();

    PluginProtocol* loadPlugin(const std::string& name);
    void unloadPlugin(const std::string& name);
    // Adds or replaces the factory for a name.
    void registerFactory(const std::string& name, Factory factory);
    // Asked for every banner slot in every frame: found without making a text.
    [[nodiscard]] PluginProtocol* getLoadedPlugin(std::string_view name) const;

private:
    PluginManager() = default;
    std::map<std::string, Factory> m_factories;
    std::map<std::string, std::unique_ptr<PluginProtocol>, std::less<>> m_loaded;
};

} // namespace engine
