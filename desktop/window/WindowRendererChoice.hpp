#pragma once

#include <string>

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
};
