/*
 * Decides from strings alone, with no GL or EGL call, whether the OpenGL ES renderer draws the
 * window, and gives a reason with either answer.
 */
#include "desktop/window/WindowRendererChoice.hpp"

bool WindowRendererChoice::isSoftware(const std::string& glRenderer) {
    for (const char* software : {"llvmpipe", "softpipe", "Software", "SWR"})
        if (glRenderer.find(software) != std::string::npos)
            return true;
    return false;
}

bool WindowRendererChoice::onlySoftwareDevices(const std::vector<std::string>& extensions) {
    if (extensions.empty())
        return false;
    for (const std::string& list : extensions) {
        // Whole names only: the list is separated by spaces.
        const std::string padded = " " + list + " ";
        // The added spaces let the first and last names match too, while a longer name that merely
        // begins the same does not.
        if (padded.find(" EGL_MESA_device_software ") == std::string::npos)
            return false;
    }
    return true;
}

WindowRendererChoice::Decision WindowRendererChoice::decide(bool glesRequested,
                                                            const std::string& glRenderer) {
    if (glRenderer.empty())
        return {false, "no OpenGL ES 2 context"};
    // Tested before isSoftware, so a request wins even on llvmpipe, but not without a context.
    if (glesRequested)
        return {true, glRenderer + ", as asked"};
    if (isSoftware(glRenderer))
        return {false, "OpenGL is " + glRenderer};
    return {true, glRenderer};
}
