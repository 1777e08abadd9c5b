#pragma once

#include <memory>
#include <string>

#include "desktop/window/DisplayBackend.hpp"

// Finds the SDL display: linked into the program (the tests and benchmarks
// are), or else in the module "tellumbo-sdl.so" beside the program, which is
// loaded on the first call and kept. The module brings SDL and its image and
// font libraries with it, so a run that never opens a window or draws a
// picture never loads them.
class SdlLoader {
public:
    static constexpr const char* moduleName = "tellumbo-sdl.so";

    // The SDL display for `options`, or null with the reason in `error`.
    static std::unique_ptr<DisplayBackend> createDisplay(const DisplayBackend::Options& options,
                                                         std::string& error);
};
