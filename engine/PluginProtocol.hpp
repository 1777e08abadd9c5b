#pragma once

#include <string>

namespace engine {

// Any plug-in of the plug-in framework.
class PluginProtocol {
public:
    explicit PluginProtocol(std::string name) : m_name(std::move(name)) {}
    virtual ~PluginProtocol() = default;
    [[nodiscard]] const std::string& getPluginName() const { return m_name; }

private:
    std::string m_name;
};

} // namespace engine
