#pragma once

#include <optional>
#include <string>
#include <vector>

// The devices EGL offers, as their extension strings, asked without making a
// display or a context (EGL_EXT_device_enumeration): no driver is loaded.
class EglDevices {
public:
    // One extension list a device; nullopt when EGL cannot enumerate them.
    [[nodiscard]] static std::optional<std::vector<std::string>> extensions();
};
