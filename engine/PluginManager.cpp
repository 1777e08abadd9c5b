/*
 * Keeps at most one live plug-in per name: a load returns the one already there, or else asks the
 * name's factory and stores the result. Factories and loaded plug-ins sit in separate maps, so a
 * factory must be registered before the load that needs it, and it outlives an unload.
 */
#include "engine/PluginManager.hpp"

#include "engine/Log.hpp"

namespace engine {

namespace {

std::unique_ptr<PluginManager> g_instance;

} // namespace

PluginManager* PluginManager::getInstance() {
    if (!g_instance) {
        g_instance.reset(new PluginManager());
    }
    return g_instance.get();
}

void PluginManager::destroyInstance() {
    g_instance.reset();
}

PluginProtocol* PluginManager::loadPlugin(const std::string& name) {
    if (PluginProtocol* loaded = getLoadedPlugin(name)) {
        return loaded;
    }
    const auto factory = m_factories.find(name);
    std::unique_ptr<PluginProtocol> plugin;
    if (factory != m_factories.end() && factory->second) {
        plugin = factory->second(name);
    }
    // Reached with no factory, an empty one or one that returned null. Nothing is stored, so a
    // later load tries again.
    if (!plugin) {
        Log::print("plugin not found: %s", name.c_str());
        return nullptr;
    }
    PluginProtocol* result = plugin.get();
    m_loaded[name] = std::move(plugin);
    return result;
}

void PluginManager::unloadPlugin(const std::string& name) {
    // Destroys the plug-in, so pointers handed out earlier dangle.
    m_loaded.erase(name);
}

void PluginManager::registerFactory(const std::string& name, Factory factory) {
    m_factories[name] = std::move(factory);
}

PluginProtocol* PluginManager::getLoadedPlugin(std::string_view name) const {
    const auto found = m_loaded.find(name);
    return found != m_loaded.end() ? found->second.get() : nullptr;
}

} // namespace engine
