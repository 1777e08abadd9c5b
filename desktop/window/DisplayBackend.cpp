/*
 * Chooses the headless display when asked to; otherwise tries the SDL one and, when that yields no
 * display, logs the reason and falls back to headless.
 */
#include "desktop/window/DisplayBackend.hpp"

#include "desktop/window/HeadlessDisplay.hpp"
#include "desktop/window/SdlLoader.hpp"
#include "engine/Log.hpp"

std::unique_ptr<DisplayBackend> DisplayBackend::create(const Options& options) {
    if (options.headless)
        return std::make_unique<HeadlessDisplay>(options);
    std::string error;
    if (auto display = SdlLoader::createDisplay(options, error))
        return display;
    engine::Log::print("no window (%s): running headless", error.c_str());
    return std::make_unique<HeadlessDisplay>(options);
}
