#pragma once

#include <string>
#include <vector>

// Which renderer draws into a window: the OpenGL ES one where the context
// the window got runs on a real GPU, SDL's renderer where it runs on the
// CPU (Mesa's llvmpipe and its kin cost more than SDL's own software
// renderer, which copies rows straight into the window's framebuffer). Asked
// for by name (--renderer gles), the ES renderer draws on any context.
class WindowRendererChoice {
public:
    struct Decision {
        bool gles = false;
        std::string reason; // for the log line that says what draws
    };

    // `glRenderer`: the GL_RENDERER string of the context made, empty when
    // none could be made.
    [[nodiscard]] static Decision decide(bool glesRequested, const std::string& glRenderer);
    // Whether a GL_RENDERER string names a renderer that runs on the CPU.
    [[nodiscard]] static bool isSoftware(const std::string& glRenderer);
    // Whether EGL's devices, by their extension strings, are all Mesa's
    // software device: then any context would run on the CPU, and none need
    // be made to find that out (making one loads the driver, which for
    // llvmpipe brings LLVM, a library that stays loaded once it has been).
    // False when there are none: nothing is known then.
    [[nodiscard]] static bool onlySoftwareDevices(const std::vector<std::string>& extensions);
};
