/*
 * Lists the extension strings of EGL's devices through client extensions looked up at run time,
 * giving up with nullopt as soon as one step is unavailable.
 */
#include "desktop/window/EglDevices.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>

std::optional<std::vector<std::string>> EglDevices::extensions() {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions)
        return std::nullopt;
    // The added spaces let whole names match at either end of the list, and keep longer names with
    // the same beginning from matching.
    const std::string client = std::string(" ") + clientExtensions + " ";
    if (client.find(" EGL_EXT_device_enumeration ") == std::string::npos &&
        client.find(" EGL_EXT_device_base ") == std::string::npos)
        return std::nullopt;
    auto* queryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto* queryDeviceString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
        eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDevices || !queryDeviceString)
        return std::nullopt;
    std::array<EGLDeviceEXT, 16> devices{};
    EGLint count = 0;
    if (!queryDevices(static_cast<EGLint>(devices.size()), devices.data(), &count) || count < 0)
        return std::nullopt;
    std::vector<std::string> lists;
    for (EGLint k = 0; k < count && k < static_cast<EGLint>(devices.size()); ++k) {
        // A device without a string still gets an empty entry, so the list's length remains the
        // number of devices read, at most 16.
        const char* list = queryDeviceString(devices[static_cast<std::size_t>(k)], EGL_EXTENSIONS);
        lists.emplace_back(list ? list : "");
    }
    return lists;
}
