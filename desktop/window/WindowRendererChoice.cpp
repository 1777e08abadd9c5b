#include "desktop/window/WindowRendererChoice.hpp"

bool WindowRendererChoice::isSoftware(const std::string& glRenderer) {
    for (const char* software : {"llvmpipe", "softpipe", "Software", "SWR"})
        if (glRenderer.find(software) != std::string::npos)
            return true;
    return false;
}

WindowRendererChoice::Decision WindowRendererChoice::decide(bool glesRequested,
                                                            const std::string& glRenderer) {
    if (glRenderer.empty())
        return {false, "no OpenGL ES 2 context"};
    if (glesRequested)
        return {true, glRenderer + ", as asked"};
    if (isSoftware(glRenderer))
        return {false, "OpenGL is " + glRenderer};
    return {true, glRenderer};
}
