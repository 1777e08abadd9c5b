/*
 * Creates the SDL display through a factory function that is either linked into the program or
 * found in a module beside it. The linked one wins, and the module is opened only when the weak
 * symbol is null.
 */
#include "desktop/window/SdlLoader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

// Defined by SdlDisplay.cpp; present only where that is linked in.
extern "C" __attribute__((weak)) void
tellumbo_create_sdl_display(const DisplayBackend::Options* options,
                            std::unique_ptr<DisplayBackend>* display);

namespace {

using Factory = void (*)(const DisplayBackend::Options*, std::unique_ptr<DisplayBackend>*);

// Keeps the trailing slash: "/opt/game/run" gives "/opt/game/". Empty if the link cannot be read,
// which leaves dlopen a bare name to search for.
std::string programDirectory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    // readlink writes no terminating zero, so the length must be passed.
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

Factory loadFactory(std::string& error) {
    static Factory factory = nullptr;
    static std::string failure;
    // Either outcome is final: a failed load is not retried, and later calls repeat its reason.
    if (factory || !failure.empty()) {
        error = failure;
        return factory;
    }
    const std::string module = programDirectory() + SdlLoader::moduleName;
    // Never closed: SDL keeps threads and handlers of its own once started.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        failure = why ? why : "cannot load " + module;
        error = failure;
        return nullptr;
    }
    factory = reinterpret_cast<Factory>(dlsym(handle, "tellumbo_create_sdl_display"));
    if (!factory) {
        failure = module + " has no display";
        error = failure;
    }
    return factory;
}

} // namespace

std::unique_ptr<DisplayBackend> SdlLoader::createDisplay(const DisplayBackend::Options& options,
                                                         std::string& error) {
    // The weak symbol's address is null when nothing linked in defines it.
    Factory factory = tellumbo_create_sdl_display;
    if (!factory)
        factory = loadFactory(error);
    std::unique_ptr<DisplayBackend> display;
    if (factory)
        factory(&options, &display);
    return display;
}
